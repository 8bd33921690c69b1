#include "model/ops/compound_clips.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/ops/linked_clips.h"

namespace kd::ops {

namespace {

QString lockedMessage(const Track& track) {
  return tr("Track %1 is locked.").arg(track.name);
}

// Settings of a compound clip that the clips put back in its place do not receive.
bool hasOwnSettings(const Clip& clip) {
  const ClipAudio& a = clip.audio;
  return !clip.transform.isIdentity() || !clip.effects.empty() || !clip.audioEffects.empty() ||
         !clip.masks.empty() || !clip.keyframes.empty() || clip.volume != 1.0 || !clip.blendMode.isEmpty() ||
         a.gainDb != 0 || a.pan != 0 || a.fadeIn != 0 || a.fadeOut != 0 || a.duckDb != 0;
}

// The contents come back at their own timing, so a compound clip that plays them at another pace
// would show something else once broken apart.
bool changesTiming(const Clip& clip) {
  return clip.speed != 1.0 || clip.reverse || !clip.speedRamp.empty();
}

void renameCompound(Sequence& sequence, const QString& from, const QString& to) {
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *list) {
      for (Clip& clip : track.clips) {
        if (clip.kind == ClipKind::Compound && clip.compound == from) clip.compound = to;
      }
    }
  }
}

}  // namespace

void dropUnreferencedCompounds(Sequence& sequence) {
  QSet<QString> named;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) {
        if (clip.kind == ClipKind::Compound) named.insert(clip.compound);
      }
    }
  }
  std::erase_if(sequence.compounds, [&named](const Sequence& nested) { return !named.contains(nested.id); });
}

namespace {

// The nested sequence: the chosen clips on one track per track they came from, in order, moved to
// start at frame 0, with the transitions between two chosen clips and the compounds they name.
Sequence nestedSequenceOf(const Sequence& sequence, const QSet<QString>& chosen, const std::vector<int> (&involved)[2],
                          qint64 from, const QString& name) {
  Sequence nested;
  nested.id = newId();
  nested.name = name;
  nested.width = sequence.width;
  nested.height = sequence.height;
  nested.frameRate = sequence.frameRate;
  nested.sampleRate = sequence.sampleRate;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& tracks = tracksOfKind(sequence, kind);
    for (std::size_t j = 0; j < involved[kind].size(); ++j) {
      const Track& source = tracks[static_cast<std::size_t>(involved[kind][j])];
      Track track(kind, static_cast<int>(j));
      track.muted = source.muted;
      track.hidden = source.hidden;
      track.volume = source.volume;
      track.pan = source.pan;
      for (const Clip& clip : source.clips) {
        if (!chosen.contains(clip.id)) continue;
        Clip copy = clip;
        copy.start -= from;
        track.clips.push_back(std::move(copy));
      }
      for (const Transition& t : source.transitions) {
        if (chosen.contains(t.from) && chosen.contains(t.to)) track.transitions.push_back(t);
      }
      track.sortClips();
      tracksOfKind(nested, kind).push_back(std::move(track));
    }
  }
  if (nested.videoTracks.empty()) nested.videoTracks.emplace_back(TrackKind::Video, 0);
  if (nested.audioTracks.empty()) nested.audioTracks.emplace_back(TrackKind::Audio, 0);

  // Compound clips that moved inside take their nested sequences along.
  for (const auto* list : {&nested.videoTracks, &nested.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) {
        if (clip.kind != ClipKind::Compound || nested.findCompound(clip.compound)) continue;
        if (const Sequence* inner = sequence.findCompound(clip.compound)) nested.compounds.push_back(*inner);
      }
    }
  }
  return nested;
}

// One compound clip per kind that had chosen clips, on a free track from the first one they used,
// the picture and sound pieces linked.
MakeCompoundResult placeCompoundClips(Sequence& sequence, const Sequence& nested, const std::vector<int> (&involved)[2],
                                      qint64 from, qint64 to, const QString& name) {
  MakeCompoundResult result;
  result.sequenceId = nested.id;
  for (int kind = 0; kind < 2; ++kind) {
    if (involved[kind].empty()) continue;
    const int index = sequence.freeTracksFor(kind, involved[kind].front(), 1, from, to);
    Clip clip;
    clip.id = newId();
    clip.kind = ClipKind::Compound;
    clip.compound = nested.id;
    clip.name = name;
    clip.start = from;
    clip.duration = to - from;
    (kind == 0 ? result.videoClipId : result.audioClipId) = clip.id;
    Track& track = tracksOfKind(sequence, kind)[static_cast<std::size_t>(index)];
    track.clips.push_back(std::move(clip));
    track.sortClips();
  }
  if (!result.videoClipId.isEmpty() && !result.audioClipId.isEmpty()) {
    const QString link = newId();
    sequence.findClip(result.videoClipId)->linkId = link;
    sequence.findClip(result.audioClipId)->linkId = link;
  }
  return result;
}

}  // namespace

std::optional<MakeCompoundResult> makeCompound(Sequence& sequence, const QSet<QString>& clipIds,
                                               const QString& name, QString* error) {
  auto refuse = [error](const QString& message) -> std::optional<MakeCompoundResult> {
    if (error) *error = message;
    return std::nullopt;
  };
  const QSet<QString> chosen = clipsWithIds(sequence, clipIds);

  // The tracks of each kind that hold chosen clips, and the frames the clips span.
  std::vector<int> involved[2];
  qint64 from = std::numeric_limits<qint64>::max();
  qint64 to = std::numeric_limits<qint64>::min();
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& tracks = tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const Track& track = tracks[i];
      for (const Clip& clip : track.clips) {
        if (!chosen.contains(clip.id)) continue;
        if (track.locked) return refuse(lockedMessage(track));
        if (involved[kind].empty() || involved[kind].back() != static_cast<int>(i))
          involved[kind].push_back(static_cast<int>(i));
        from = std::min(from, clip.start);
        to = std::max(to, clip.end());
      }
    }
  }
  if (involved[0].empty() && involved[1].empty()) return refuse(tr("Select the clips to combine first."));

  Sequence nested = nestedSequenceOf(sequence, chosen, involved, from, name);
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *list) {
      erase_if(track.clips, [&chosen](const Clip& clip) { return chosen.contains(clip.id); });
    }
  }
  dropUnreferencedCompounds(sequence);
  MakeCompoundResult result = placeCompoundClips(sequence, nested, involved, from, to, name);
  sequence.compounds.push_back(std::move(nested));
  return result;
}

namespace {

// What breaking apart takes away: the clip and the clips linked to it that show the same contents, the
// first track of each kind they lie on, and whether any of them held settings of its own or retimes.
struct Removal {
  QSet<QString> ids;
  int anchor[2] = {-1, -1};
  bool dropped = false;
  bool retimed = false;
  QString lockedRefusal;  // non-empty when one of them lies on a locked track
};

Removal removalOf(const Sequence& sequence, const QString& clipId, const QString& nestedId) {
  Removal removal;
  for (const QString& id : clipsWithIds(sequence, {clipId})) {
    const Clip* c = sequence.findClip(id);
    if (c && c->kind == ClipKind::Compound && c->compound == nestedId) removal.ids.insert(id);
  }
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& tracks = tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      for (const Clip& clip : tracks[i].clips) {
        if (!removal.ids.contains(clip.id)) continue;
        if (tracks[i].locked) {
          removal.lockedRefusal = lockedMessage(tracks[i]);
          return removal;
        }
        if (removal.anchor[kind] < 0) removal.anchor[kind] = static_cast<int>(i);
        removal.dropped = removal.dropped || hasOwnSettings(clip);
        removal.retimed = removal.retimed || changesTiming(clip);
      }
    }
  }
  return removal;
}

// The track's transitions between two of its clips, under their new clip ids and with ids of their own.
void renewTransitions(Track& track, const QHash<QString, QString>& newClipIds) {
  const auto onTrack = [&track](const QString& id) {
    return std::any_of(track.clips.begin(), track.clips.end(), [&](const Clip& c) { return c.id == id; });
  };
  std::vector<Transition> kept;
  for (const Transition& t : track.transitions) {
    const QString newFrom = newClipIds.value(t.from);
    const QString newTo = newClipIds.value(t.to);
    if (!onTrack(newFrom) || !onTrack(newTo)) continue;
    Transition moved = t;
    moved.id = newId();
    moved.from = newFrom;
    moved.to = newTo;
    kept.push_back(std::move(moved));
  }
  track.transitions = std::move(kept);
}

// The contents, cut to the shown range [in, in + duration) and moved to start, with new ids.
Sequence contentsInPlace(const Sequence& contents, qint64 in, qint64 duration, qint64 start) {
  Sequence copy = contents;
  const qint64 end = in + duration;
  const qint64 last = std::max(copy.duration(), end);
  QHash<QString, QString> newClipIds;
  QHash<QString, QString> newLinkIds;
  for (auto* list : {&copy.videoTracks, &copy.audioTracks}) {
    for (Track& track : *list) {
      if (in > 0) track.clearRange(0, in, copy.frameRate, {});
      track.clearRange(end, last + 1, copy.frameRate, {});
      for (Clip& clip : track.clips) {
        clip.start += start - in;
        const QString id = newId();
        newClipIds.insert(clip.id, id);
        clip.id = id;
        if (!clip.linkId.isEmpty()) {
          auto link = newLinkIds.find(clip.linkId);
          if (link == newLinkIds.end()) link = newLinkIds.insert(clip.linkId, newId());
          clip.linkId = *link;
        }
      }
      renewTransitions(track, newClipIds);
    }
  }
  return copy;
}

// The nested sequences of the contents the outer list does not hold as they are. One whose id the
// outer list already holds with other contents (a copy that was edited apart) keeps what the placed
// clips showed under an id of its own.
std::vector<Sequence> carriedCompounds(Sequence& copy, const Sequence& sequence) {
  std::vector<Sequence> carried;
  for (Sequence& inner : copy.compounds) {
    const Sequence* existing = sequence.findCompound(inner.id);
    if (existing && *existing == inner) continue;
    if (existing) {
      const QString fresh = newId();
      renameCompound(copy, inner.id, fresh);
      inner.id = fresh;
    }
    carried.push_back(inner);
  }
  return carried;
}

// Puts each track of the contents on the first free, unlocked track at or below its place from the
// anchor on (adding tracks as needed); the ids of the clips placed.
QStringList placeContents(Sequence& work, const Sequence& copy, const int anchor[2]) {
  QStringList placed;
  for (int kind = 0; kind < 2; ++kind) {
    const int a = anchor[kind];
    if (a < 0) continue;
    std::vector<Track>& targets = tracksOfKind(work, kind);
    const std::vector<Track>& sources = tracksOfKind(copy, kind);
    int t = a;
    for (std::size_t j = 0; j < sources.size(); ++j) {
      const Track& source = sources[j];
      t = std::max(t, a + static_cast<int>(j));
      if (source.clips.empty()) continue;
      auto busy = [&](int index) {
        if (targets[static_cast<std::size_t>(index)].locked) return true;
        return std::any_of(source.clips.begin(), source.clips.end(),
                           [&](const Clip& c) { return !isTrackFree(targets, index, c.start, c.duration); });
      };
      while (t < static_cast<int>(targets.size()) && busy(t)) ++t;
      while (static_cast<int>(targets.size()) <= t) work.addTrack(kind);
      Track& target = targets[static_cast<std::size_t>(t)];
      for (const Clip& clip : source.clips) {
        placed << clip.id;
        target.clips.push_back(clip);
      }
      target.transitions.insert(target.transitions.end(), source.transitions.begin(),
                                source.transitions.end());
      target.sortClips();
      ++t;
    }
  }
  return placed;
}

}  // namespace

QStringList breakApartCompound(Sequence& sequence, const QString& clipId, bool* settingsDropped,
                               QString* error) {
  auto refuse = [error](const QString& message) {
    if (error) *error = message;
    return QStringList();
  };
  const Clip* compound = sequence.findClip(clipId);
  if (!compound || compound->kind != ClipKind::Compound) return refuse(tr("That is not a compound clip."));
  const Sequence* contents = sequence.findCompound(compound->compound);
  if (!contents) return refuse(tr("The contents of this compound clip are missing."));

  const qint64 start = compound->start;
  const qint64 duration = compound->duration;
  const qint64 in = sequence.frameAtSourceIn(*compound);
  const Removal removal = removalOf(sequence, clipId, compound->compound);
  if (!removal.lockedRefusal.isEmpty()) return refuse(removal.lockedRefusal);
  if (removal.retimed) {
    return refuse(
        tr("This compound clip plays at another speed or in reverse, and its clips would come back at their "
           "own timing. Set its speed back to 100% before breaking it apart."));
  }

  Sequence copy = contentsInPlace(*contents, in, duration, start);
  std::vector<Sequence> carried = carriedCompounds(copy, sequence);

  Sequence work = sequence;
  for (auto* list : {&work.videoTracks, &work.audioTracks}) {
    for (Track& track : *list) {
      erase_if(track.clips, [&removal](const Clip& clip) { return removal.ids.contains(clip.id); });
    }
  }
  const QStringList placed = placeContents(work, copy, removal.anchor);
  if (placed.isEmpty()) return {};

  for (Sequence& inner : carried) work.compounds.push_back(std::move(inner));
  dropUnreferencedCompounds(work);
  sequence = std::move(work);
  if (settingsDropped) *settingsDropped = removal.dropped;
  return placed;
}

}  // namespace kd::ops
