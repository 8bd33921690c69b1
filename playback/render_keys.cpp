/*
 * Cuts a sequence's timeline at the edges of its visible clips and transitions, and gives each
 * stretch that shows something a SHA-1 key. trackCuts gathers the sorted cut points,
 * renderSegments walks neighbouring pairs of them, and stretchContent hashes what lies on the
 * tracks at the first frame of a pair. One ClipHasher lives for the whole call, so a clip that
 * spans several stretches is written out and hashed once. The segments come out sorted and without
 * overlap, which findRenderSegment needs for its bisection. The plugins text is the one piece of
 * state that outlasts a call.
 */
#include "playback/render_keys.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <set>

#include "model/io/clip_json.h"
#include "model/io/clip_parts_json.h"
#include "model/io/sequence_json.h"
#include "model/project.h"
#include "model/time_base.h"
#include "render/effect_catalogue.h"

namespace kd {

namespace {

// Built on first use. No lock guards the text, so it must be written before another thread can
// compute keys.
QString& pluginsText() {
  static QString text;
  return text;
}

// Borrows from the sequence, so it is valid only while the sequence stays unchanged. The range is
// half open: begin is covered, end is not.
struct KeptTransition {
  const Transition* transition;
  const Clip* from;
  const Clip* to;
  qint64 begin;
  qint64 end;
};

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The id is needed only in the project-wide list written for compound clips. The size is stored as
// a double, which is exact up to 2^53 bytes.
QJsonArray mediaIdentity(const MediaItem& media, bool withId) {
  QJsonArray array;
  if (withId) array.append(media.id);
  array.append(media.path);
  array.append(media.fingerprint);
  array.append(double(media.fileSize));
  array.append(media.missing);
  return array;
}

// The files the clip's video effects read by path, with size and modification time: an edited LUT
// changes the key although its path stays the same.
QJsonArray effectFiles(const Clip& clip) {
  QJsonArray files;
  const EffectCatalogue& catalogue = effectCatalogue();
  for (const EffectInstance& effect : clip.effects) {
    const EffectDefinition* definition = findEffect(catalogue, effect.type);
    if (!definition) continue;
    for (const EffectParameter& parameter : definition->parameters) {
      if (parameter.kind != EffectParameter::File) continue;
      const auto it = effect.strings.find(parameter.id);
      if (it == effect.strings.end() || it->second.isEmpty()) continue;
      const QFileInfo info(it->second);
      // A file that does not exist is written as size -1 and time 0, so it differs from an empty
      // file, and the key changes once the file appears.
      files.append(QJsonArray{it->second, double(info.exists() ? info.size() : -1),
                              double(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0)});
    }
  }
  return files;
}

// The memo is keyed by the clip's address, so the project and sequence must stay alive and
// unmodified as long as the hasher is used. Keep it local to one call.
class ClipHasher {
 public:
  ClipHasher(const Project& project, const Sequence& sequence) : project_(project), sequence_(sequence) {}

  QByteArray digest(const Clip& clip) {
    const auto found = memo_.constFind(&clip);
    if (found != memo_.constEnd()) return found.value();
    QJsonObject object = clipJsonBytes(clip, QString());
    // Starting from the whole written clip and taking fields out means that a field newly added to
    // the clip's JSON enters the key by default. Only fields that cannot change the picture belong
    // in this list.
    for (const char* key : {"id", "name", "linkId", "volume", "audio", "audioEffects"}) {
      object.remove(QLatin1String(key));
    }
    if (const MediaItem* media = project_.findMedia(clip.mediaId)) object.insert(QStringLiteral("source"), mediaIdentity(*media, false));
    if (clip.kind == ClipKind::Compound) {
      if (const Sequence* nested = sequence_.findCompoundConst(clip.compound)) {
        object.insert(QStringLiteral("contents"), sequenceJsonBytes(*nested, QString()));
      }
      // The whole project's media list goes in, with ids, rather than just the items the nested
      // sequence uses. A change to one media item therefore gives new keys to all stretches that
      // show a compound clip.
      QJsonArray library;
      for (const MediaItem& media : project_.media) library.append(mediaIdentity(media, true));
      object.insert(QStringLiteral("media"), library);
    }
    const QJsonArray files = effectFiles(clip);
    if (!files.isEmpty()) object.insert(QStringLiteral("files"), files);
    const QByteArray hash = QCryptographicHash::hash(compact(object), QCryptographicHash::Sha1);
    memo_.insert(&clip, hash);
    return hash;
  }

 private:
  const Project& project_;
  const Sequence& sequence_;
  QHash<const Clip*, QByteArray> memo_;
};

// Judges one clip by itself. Layer count and transitions are weighed in stretchContent.
bool clipIsHeavy(const Clip& clip) {
  if (clip.kind == ClipKind::Adjustment || clip.kind == ClipKind::Element || clip.kind == ClipKind::Compound) return true;
  if (!clip.effects.empty() || !clip.masks.empty() || !clip.speedRamp.empty() || !clip.blendMode.isEmpty()) return true;
  return clip.cutout.enabled;
}

// 1 puts the transition before the cut, 2 after it, and other values, or none, centre it.
int alignOf(const Transition& transition) {
  const auto it = transition.params.find(QStringLiteral("align"));
  return it == transition.params.end() ? 0 : int(it->second);
}

}  // namespace

void setRenderKeyPluginsText(const QString& text) { pluginsText() = text; }

namespace {

// The visible tracks, each with its transitions and their ranges, and every cut point between.
struct TrackCuts {
  std::vector<const Track*> tracks;
  // Runs parallel to tracks: entry i belongs to tracks[i].
  std::vector<std::vector<KeptTransition>> transitions;
  // Sorted and free of duplicates, so two neighbours bound a stretch in which no clip or kept
  // transition starts or ends.
  std::set<qint64> cuts;
};

TrackCuts trackCuts(const Sequence& sequence) {
  TrackCuts result;
  for (const Track& track : sequence.videoTracks) {
    if (track.hidden) continue;
    result.tracks.push_back(&track);
    std::vector<KeptTransition> kept;
    for (const Transition& transition : track.transitions) {
      const Track* ignored = nullptr;
      const Clip* from = sequence.findClipAndTrack(transition.from, &ignored);
      const Clip* to = sequence.findClipAndTrack(transition.to, &ignored);
      // A transition that has lost one of its clips covers nothing and adds no cuts.
      if (!from || !to) continue;
      const qint64 cut = from->start + from->duration;
      const qint64 d = transition.duration;
      const int align = alignOf(transition);
      // With the cut at frame 100 and a duration of 15, centred gives 93 to 108, align 1 gives 85
      // to 100 and align 2 gives 100 to 115. The half is rounded down, so the odd frame falls
      // after the cut.
      qint64 begin = cut - d / 2;
      if (align == 1) begin = cut - d;
      if (align == 2) begin = cut;
      kept.push_back({&transition, from, to, begin, begin + d});
    }
    for (const Clip& clip : track.clips) {
      result.cuts.insert(clip.start);
      result.cuts.insert(clip.start + clip.duration);
    }
    for (const KeptTransition& t : kept) {
      // Only the cut is held at zero, so that no segment starts before the timeline. The
      // transition keeps its real begin.
      result.cuts.insert(std::max<qint64>(t.begin, 0));
      result.cuts.insert(t.end);
    }
    // Pushed even when empty, to keep the indexes in step with tracks.
    result.transitions.push_back(std::move(kept));
  }
  return result;
}

// What every key starts with: the key format, the program's version, the sequence's size and rate,
// and the plugins that can change a picture.
QByteArray keyPrefix(const Sequence& sequence) {
  // A change to this text changes all keys, and with them all rendered files stop matching.
  // Raising the leading number does so on purpose when the key's make-up changes.
  QString prefixText = QStringLiteral("%1|%2|%3x%4|%5/%6")
                           .arg(1)
                           .arg(QCoreApplication::applicationVersion())
                           .arg(sequence.width)
                           .arg(sequence.height)
                           .arg(sequence.frameRate.num)
                           .arg(sequence.frameRate.den);
  if (!pluginsText().isEmpty()) prefixText += QStringLiteral("|plugins:") + pluginsText();
  return prefixText.toUtf8();
}

// When visible stays false the stretch is a gap and gets no segment.
struct StretchContent {
  QByteArray digest;
  bool visible = false;
  bool heavy = false;
};

// What shows from frame a until the next cut, track by track: a covering transition with its two
// clips, or the enabled clip under it. Heavy when a transition, more than two layers or a heavy clip.
StretchContent stretchContent(const TrackCuts& cuts, ClipHasher& hasher, qint64 a) {
  StretchContent content;
  QCryptographicHash stretch(QCryptographicHash::Sha1);
  int count = 0;
  for (size_t i = 0; i < cuts.tracks.size(); ++i) {
    const KeptTransition* covering = nullptr;
    for (const KeptTransition& t : cuts.transitions[i]) {
      // Testing the single frame a is enough, because the edges of clips and transitions are
      // themselves cuts and nothing can change before the next one.
      if (t.begin <= a && a < t.end) {
        covering = &t;
        break;
      }
    }
    if (covering) {
      QJsonObject object = writeTransitionsJson({*covering->transition}).at(0).toObject();
      // The ids go, since the digests of the two clips stand for them below. A transition made
      // again with the same settings keeps its key.
      for (const char* key : {"id", "from", "to"}) object.remove(QLatin1String(key));
      // The track index makes stacking count: the same clips in another track order give another
      // digest. The letters T and C keep a transition apart from a plain clip.
      stretch.addData(QStringLiteral("T%1%2").arg(i).arg(covering->begin).toLatin1());
      stretch.addData(compact(object));
      stretch.addData(hasher.digest(*covering->from));
      stretch.addData(hasher.digest(*covering->to));
      count += 2;
      content.visible = true;
      content.heavy = true;
      // The transition stands for the whole track here, so the clip under it is not added again.
      continue;
    }
    for (const Clip& clip : cuts.tracks[i]->clips) {
      if (clip.start <= a && a < clip.start + clip.duration) {
        if (clip.enabled) {
          stretch.addData(QStringLiteral("C%1").arg(i).toLatin1());
          stretch.addData(hasher.digest(clip));
          ++count;
          content.visible = true;
          if (!content.heavy) content.heavy = clipIsHeavy(clip);
        }
        // The first clip found at the frame ends the search, even a disabled one, which adds
        // nothing.
        break;
      }
    }
  }
  content.digest = stretch.result();
  content.heavy = content.heavy || count > 2;
  return content;
}

}  // namespace

std::vector<RenderSegment> renderSegments(const Project& project, const Sequence& sequence) {
  const TrackCuts cuts = trackCuts(sequence);
  std::vector<RenderSegment> segments;
  if (cuts.cuts.size() < 2) return segments;
  const QByteArray prefix = keyPrefix(sequence);
  // No segment is longer than five seconds.
  const qint64 maxLength = 5 * qint64(roundedFps(sequence.frameRate));
  ClipHasher hasher(project, sequence);
  for (auto it = cuts.cuts.begin(), next = std::next(it); next != cuts.cuts.end(); ++it, ++next) {
    const qint64 a = *it;
    const qint64 b = *next;
    const StretchContent content = stretchContent(cuts, hasher, a);
    if (!content.visible) continue;
    // The pieces share one digest and differ in key by their range. With a limit of 150 frames, a
    // stretch from 0 to 400 becomes 0-150, 150-300 and 300-400.
    for (qint64 s = a; s < b;) {
      const qint64 e = std::min(s + maxLength, b);
      QCryptographicHash key(QCryptographicHash::Sha1);
      key.addData(prefix);
      // The range is part of the key, so the same picture at another place on the timeline gets
      // another key.
      key.addData(QByteArray(QByteArray::number(s) + '-' + QByteArray::number(e)));
      key.addData(content.digest);
      segments.push_back({s, e, content.heavy, key.result().toHex()});
      s = e;
    }
  }
  return segments;
}

const RenderSegment* findRenderSegment(const std::vector<RenderSegment>& segments, qint64 frame) {
  // Finds the first segment that ends after the frame, then checks that it has already begun. With
  // segments 0-150 and 200-300, frame 149 gives the first, while frame 150 lands on the second,
  // which starts later, so the result is null.
  const auto it = std::upper_bound(segments.begin(), segments.end(), frame,
                                   [](qint64 f, const RenderSegment& segment) { return f < segment.end; });
  if (it == segments.end() || it->start > frame) return nullptr;
  return &*it;
}

}  // namespace kd
