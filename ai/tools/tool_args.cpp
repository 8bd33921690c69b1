/*
 * Turns loosely typed JSON arguments into checked values, and clips, tracks and settings back into
 * JSON. Clip lookup and id shortening are two halves of one rule: both start at 8 characters, so a
 * shortened id from an answer can be handed back as the "clip" argument while it stays unique.
 * Time conversions all go through framesPerSecond, and the const and non-const lookups share one
 * template each. The functions keep no state between calls; only ShortClipIds holds data, a list
 * of ids copied when it is built.
 */
#include "ai/tools/tool_args.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/sequence.h"
#include "render/effect_catalogue.h"

namespace kd::ai {
namespace {

// Doubles hold whole numbers exactly up to 2^53, about 9e15, so the limit is exact in both types
// and fits qint64 with much room to spare.
constexpr double kFrameLimit = 1e15;
constexpr double kNumberLimit = 1000000.0;

// Converting NaN or an out-of-range double to an integer is undefined in C++. std::clamp lets NaN
// through, hence the separate test before it.
qint64 clampFrames(double frames) {
  if (std::isnan(frames)) return static_cast<qint64>(-kFrameLimit);
  return static_cast<qint64>(std::clamp(frames, -kFrameLimit, kFrameLimit));
}

// Every clip on a video or audio track, video tracks first, each track's clips in order.
template <typename SequenceT, typename Fn>
void forEachClip(SequenceT& sequence, Fn&& fn) {
  for (auto* tracks : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (auto& track : *tracks) {
      for (auto& clip : track.clips) fn(clip, track);
    }
  }
}

// Looks for the exact id first and for a prefix second. Test the returned pointer, not the track:
// a missing argument leaves *trackOut as it was, while a failed lookup sets it to null.
template <typename SequenceT, typename ClipT, typename TrackT>
ClipT* findClipArgImpl(SequenceT& sequence, const QJsonObject& arguments, TrackT** trackOut,
                       ToolResult* errorOut) {
  const QJsonValue value = arguments.value(QStringLiteral("clip"));
  const QString text = value.isString() ? value.toString() : QString();
  if (text.isEmpty()) {
    if (errorOut) *errorOut = ToolResult::error(QStringLiteral("clip is missing: the id of a clip, as list_clips gives it."));
    return nullptr;
  }
  TrackT* exactTrack = nullptr;
  // An exact match wins even when the same text also begins another clip's id, and it works for
  // ids shorter than 8 characters.
  if (ClipT* exact = sequence.findClipAndTrack(text, &exactTrack)) {
    if (trackOut) *trackOut = exactTrack;
    return exact;
  }
  int matches = 0;
  ClipT* found = nullptr;
  TrackT* foundTrack = nullptr;
  // A shorter text leaves matches at 0 and so gets the "no clip" answer, even if some id begins
  // with it.
  if (text.size() >= 8) {
    forEachClip(sequence, [&](ClipT& clip, TrackT& track) {
      if (clip.id.startsWith(text)) {
        ++matches;
        found = &clip;
        foundTrack = &track;
      }
    });
  }
  if (matches == 1) {
    if (trackOut) *trackOut = foundTrack;
    return found;
  }
  if (trackOut) *trackOut = nullptr;
  if (errorOut) {
    *errorOut = ToolResult::error(
        matches == 0
            ? QStringLiteral("There is no clip with the id \"%1\" (any more). Call list_clips for the ids as they are now.").arg(text)
            : QStringLiteral("More than one clip has an id that begins \"%1\". Call list_clips for the ids as they are now.").arg(text));
  }
  return nullptr;
}

template <typename SequenceT, typename TrackT>
TrackT* findTrackByNameImpl(SequenceT& sequence, const QString& name) {
  for (auto* tracks : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (auto& track : *tracks) {
      if (track.name.compare(name, Qt::CaseInsensitive) == 0) return &track;
    }
  }
  return nullptr;
}

}  // namespace

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

// A zero denominator gives 0 instead of a division by zero; frameSeconds then answers 0. A rate of
// 30000/1001 gives about 29.97.
double framesPerSecond(const FrameRate& rate) {
  return rate.den == 0 ? 0.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

double frameSeconds(qint64 frame, const FrameRate& rate) {
  const double fps = framesPerSecond(rate);
  return fps > 0 ? round3(static_cast<double>(frame) / fps) : 0.0;
}

qint64 secondsToFrames(double seconds, const FrameRate& rate) {
  return clampFrames(std::round(framesPerSecond(rate) * seconds));
}

qint64 frameShowingAt(double seconds, const FrameRate& rate) {
  // The small addend absorbs floating-point error: a product of 2.9999999999 that stands for frame
  // 3 would otherwise fall to frame 2.
  return clampFrames(std::floor(framesPerSecond(rate) * seconds + 0.000001));
}

qint64 lengthFrames(double seconds, const FrameRate& rate, qint64 least) {
  const double frames = std::round(seconds * framesPerSecond(rate));
  // Written as a negation so that NaN also ends here. With least 1, 0.01 seconds at 25 fps is 0.25
  // frames, rounds to 0 and comes back as 1.
  if (!(frames >= static_cast<double>(least))) return least;
  if (frames > kFrameLimit) return static_cast<qint64>(kFrameLimit);
  return static_cast<qint64>(frames);
}

QString numberText(double value) { return QString::number(value, 'g', 6); }

QString textArg(const QJsonObject& arguments, const char* key) {
  const QJsonValue value = arguments.value(QLatin1String(key));
  return value.isString() ? value.toString().trimmed() : QString();
}

double numberArg(const QJsonObject& arguments, const char* key, bool* valid, double fallback) {
  const QJsonValue value = arguments.value(QLatin1String(key));
  // *valid stays untouched here, so one flag can collect the outcome of several calls. A caller
  // that needs the number passes a fallback its own range check refuses, as addTitle does with -1.
  if (value.isUndefined() || value.isNull()) return fallback;
  // Only JSON numbers count: the string "5" is not converted and clears *valid.
  if (value.isDouble() && std::abs(value.toDouble()) <= kNumberLimit) return value.toDouble();
  if (valid) *valid = false;
  return fallback;
}

const Clip* findClipArg(const Sequence& sequence, const QJsonObject& arguments, const Track** trackOut,
                        ToolResult* errorOut) {
  return findClipArgImpl<const Sequence, const Clip, const Track>(sequence, arguments, trackOut, errorOut);
}

Clip* findClipArg(Sequence& sequence, const QJsonObject& arguments, Track** trackOut, ToolResult* errorOut) {
  return findClipArgImpl<Sequence, Clip, Track>(sequence, arguments, trackOut, errorOut);
}

QString undoName(const QString& what) { return tr("AI: %1").arg(what); }

// Tries longer and longer prefixes and scans the clips for each length, which suits a single
// answer; ShortClipIds is for lists. If another id shares the first 8 characters but not the
// ninth, the result has 9.
QString shortClipId(const Sequence& sequence, const QString& clipId) {
  if (clipId.size() <= 8) return clipId;
  for (qsizetype n = 8; n < clipId.size(); ++n) {
    const QStringView prefix = QStringView(clipId).left(n);
    bool taken = false;
    forEachClip(sequence, [&](const Clip& clip, const Track&) {
      if (!taken && clip.id != clipId && clip.id.startsWith(prefix)) taken = true;
    });
    if (!taken) return prefix.toString();
  }
  return clipId;
}

// The ids are a copy, so build a new object after an edit. Duplicates must go because of() steps
// over just one entry equal to the id it is asked about.
ShortClipIds::ShortClipIds(const Sequence& sequence) {
  forEachClip(sequence, [this](const Clip& clip, const Track&) { sorted_.push_back(clip.id); });
  std::sort(sorted_.begin(), sorted_.end());
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
}

QString ShortClipIds::of(const QString& clipId) const {
  if (clipId.size() <= 8) return clipId;
  // The ids that share the longest beginning with clipId are its neighbours in sorted order; a
  // prefix one longer than that beginning is taken by no other id.
  auto common = [&clipId](const QString& other) {
    qsizetype n = 0;
    const qsizetype end = std::min(clipId.size(), other.size());
    while (n < end && clipId.at(n) == other.at(n)) ++n;
    return n;
  };
  // lower_bound lands on the id itself, or on the place where it would stand, so an id that is not
  // in the list is handled too.
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), clipId);
  qsizetype longest = 0;
  if (at != sorted_.begin()) longest = std::max(longest, common(*std::prev(at)));
  auto next = at;
  // Compared with itself the id would share its full length, and no shortening would ever happen.
  if (next != sorted_.end() && *next == clipId) ++next;
  if (next != sorted_.end()) longest = std::max(longest, common(*next));
  // Neighbours sharing 9 characters need a prefix of 10; neighbours sharing 3 still get the
  // minimum of 8.
  const qsizetype length = std::max<qsizetype>(8, longest + 1);
  return length < clipId.size() ? clipId.left(length) : clipId;
}

QJsonObject clipRefJson(const Sequence& sequence, const Clip& clip, const Track& track) {
  return QJsonObject{
      {QStringLiteral("id"), shortClipId(sequence, clip.id)},
      {QStringLiteral("track"), track.name},
      {QStringLiteral("start"), frameSeconds(clip.start, sequence.frameRate)},
      {QStringLiteral("end"), frameSeconds(clip.start + clip.duration, sequence.frameRate)},
  };
}

// Gives an empty object when the sequence has no clip with this id.
QJsonObject clipRefJsonById(const Sequence& sequence, const QString& clipId) {
  const Track* track = nullptr;
  const Clip* clip = sequence.findClipAndTrack(clipId, &track);
  return clip && track ? clipRefJson(sequence, *clip, *track) : QJsonObject();
}

QJsonObject effectSettingsJson(const EffectDefinition& definition, const EffectInstance& instance) {
  QJsonObject settings;
  for (const EffectParameter& parameter : definition.parameters) {
    if (parameter.kind == EffectParameter::File) continue;
    const auto stored = instance.params.find(parameter.id);
    // A parameter the instance does not store is reported with its default, so the answer covers
    // more than the changed settings.
    const double value = stored != instance.params.end() ? stored->second : parameter.defaultValue;
    if (parameter.kind == 1) {
      settings.insert(parameter.label, value != 0.0);
    } else if (parameter.kind == EffectParameter::Choice) {
      const auto index = static_cast<qsizetype>(value);
      // The index comes from a stored double, so it is checked against the list; one outside it
      // gives an empty string.
      settings.insert(parameter.label,
                      index >= 0 && index < parameter.choices.size() ? parameter.choices.at(index) : QString());
    } else {
      // Stored values are scaled to the displayed unit: with a displayScale of 100, a stored 0.5
      // is reported as 50.
      settings.insert(parameter.label, round3(value * parameter.displayScale));
    }
  }
  return settings;
}

Track* findTrackByName(Sequence& sequence, const QString& name) {
  return findTrackByNameImpl<Sequence, Track>(sequence, name);
}

const Track* findTrackByName(const Sequence& sequence, const QString& name) {
  return findTrackByNameImpl<const Sequence, const Track>(sequence, name);
}

QString trackNameList(const Sequence& sequence) {
  QStringList names;
  // Video tracks are stored from the bottom up, so they are walked backwards to name the top one
  // first.
  for (auto it = sequence.videoTracks.rbegin(); it != sequence.videoTracks.rend(); ++it) names << it->name;
  for (const Track& track : sequence.audioTracks) names << track.name;
  return names.join(QStringLiteral(", "));
}

}  // namespace kd::ai
