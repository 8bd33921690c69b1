/*
 * Works out how far one edge of a clip and its linked partners may move, then moves it. Each clip
 * gives a range of deltas from its neighbours, narrowed by the source it has left, and the request
 * is pulled toward 0 until it suits them all. The changing function takes its amount from the
 * read-only one first and applies it to the same set of clips, so partners move alike.
 */
#include "model/ops/trim.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/int_math.h"
#include "model/ops/linked_clips.h"
#include "model/time_base.h"

namespace kd::ops {

namespace {

using detail::kInt64Max;
using detail::truncToInt64;

// Smallest and largest delta one clip accepts, both included, in timeline frames from the edge's
// present place.
struct EdgeRange {
  qint64 lo = 0;
  qint64 hi = 0;
};

// How far the edge may move for this one clip: neighbours, frame 0 and the one-frame minimum.
EdgeRange neighbourRange(const Track& track, std::size_t index, bool atEnd) {
  const Clip& clip = track.clips[index];
  qint64 prevEnd = 0;
  qint64 nextStart = kInt64Max;
  bool hasNext = false;
  // Compares with the whole list, so the order of the clips does not matter here; a clip that
  // overlaps this one counts as neither neighbour.
  for (std::size_t i = 0; i < track.clips.size(); ++i) {
    if (i == index) continue;
    const Clip& other = track.clips[i];
    if (other.end() <= clip.start) prevEnd = std::max(prevEnd, other.end());
    if (other.start >= clip.end()) {
      nextStart = std::min(nextStart, other.start);
      hasNext = true;
    }
  }
  // A clip at 100..150 with neighbours ending at 90 and starting at 160 gives -10..49 for the
  // start edge and -49..10 for the end edge.
  if (!atEnd) return {prevEnd - clip.start, clip.duration - 1};
  return {1 - clip.duration, hasNext ? nextStart - clip.end() : kInt64Max};
}

// Narrows the range by the source the clip can still reach; sourceLength > 0 and speed > 0.
void applySourceLimit(EdgeRange& range, const Clip& clip, bool atEnd, const FrameRate& rate,
                      qint64 sourceLength) {
  const double speed = clip.speed;
  const double in = static_cast<double>(clip.sourceInUs);
  const double length = static_cast<double>(sourceLength);
  auto frameAt = [&rate](double us) { return frameAtMicroseconds(rate, truncToInt64(us)); };

  if (clip.speedRamp.empty()) {
    if (!atEnd) {
      const double oneFrame = static_cast<double>(framesToMicroseconds(rate, 1));
      // In reverse the start edge grows toward the end of the source, and the frame already shown
      // there uses one frame's worth at this speed, hence the subtraction. Forward at 25 fps, an
      // in-point of 800000 us at speed 2 leaves 400000 us, so 10 frames.
      const qint64 room = clip.reverse ? frameAt(std::max(length - in - oneFrame * speed, 0.0) / speed)
                                       : frameAt(std::max(in, 0.0) / speed);
      range.lo = std::max(range.lo, -std::max<qint64>(room, 0));
    } else {
      // The longest duration the source can fill from the in-point; the spare is what exceeds the
      // present duration. In reverse the frame at the in-point counts too, hence the + 1.
      const qint64 reach = clip.reverse ? frameAt(in / speed) + 1 : frameAt((length - in) / speed);
      range.hi = std::min(range.hi, detail::subSat(reach, clip.duration));
    }
    return;
  }

  // With a ramp the spare source is counted in frames at the base speed and mapped through the curve.
  const double u = detail::microsPerFrame(rate.num, rate.den) * speed;
  if (!atEnd) {
    const double before = clip.reverse ? (length - in) / u - rampSpeedAt(clip, 0.0) : in / u;
    const double x = before > 0 ? -before : -0.0;
    const double position = rampPositionForSource(clip, x);
    // The position is negative before the start. The small constant keeps 9.9999999 frames, short
    // of 10 only by rounding, from being floored to 9.
    range.lo = std::max(range.lo, -truncToInt64(std::floor(0.000001 - position)));
  } else {
    const double after = clip.reverse ? in / u : (length - in) / u;
    const double position = rampPositionForSource(clip, std::max(after, 0.0));
    const qint64 reach = (clip.reverse ? 1 : 0) + truncToInt64(std::floor(position + 0.000001));
    range.hi = std::min(range.hi, detail::subSat(reach, clip.duration));
  }
}

QSet<QString> trimSet(const Sequence& sequence, const QString& clipId, bool withLinked) {
  const QSet<QString> one{clipId};
  return withLinked ? clipsWithIds(sequence, one) : one;
}

}  // namespace

qint64 clampTrimDelta(const Sequence& sequence, const QString& clipId, bool atEnd, qint64 delta,
                      const MediaLengthLookup& lookup, bool withLinked, QString* error) {
  if (!sequence.findClip(clipId)) {
    if (error) *error = tr("The clip no longer exists.");
    return 0;
  }
  const QSet<QString> set = trimSet(sequence, clipId, withLinked);
  qint64 result = delta;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (std::size_t i = 0; i < track.clips.size(); ++i) {
        const Clip& clip = track.clips[i];
        if (!set.contains(clip.id)) continue;
        // One locked member stops the whole trim, since moving only the others would put the group
        // out of step.
        if (track.locked) return 0;
        const qint64 sourceLength = lookup ? lookup(sourceKey(clip)) : 0;
        EdgeRange range = neighbourRange(track, i, atEnd);
        if (sourceLength > 0 && clip.speed > 0)
          applySourceLimit(range, clip, atEnd, sequence.frameRate, sourceLength);
        if (range.lo > range.hi) {
          result = 0;
          continue;
        }
        // Every clip may only bring the amount closer to 0, so the final one suits all of them.
        const qint64 allowed =
            std::clamp(result, std::min<qint64>(range.lo, 0), std::max<qint64>(range.hi, 0));
        // For a request of +20, a clip that allows 12 and then a partner that allows 8 bring the
        // result to 12, then 8.
        result = delta < 0 ? std::max(result, allowed) : std::min(result, allowed);
      }
    }
  }
  return result;
}

qint64 trimClips(Sequence& sequence, const QString& clipId, bool atEnd, qint64 delta,
                 const MediaLengthLookup& lookup, bool withLinked, QString* error) {
  const qint64 applied = clampTrimDelta(sequence, clipId, atEnd, delta, lookup, withLinked, error);
  if (applied == 0) return 0;
  const QSet<QString> set = trimSet(sequence, clipId, withLinked);
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *list) {
      bool changed = false;
      for (Clip& clip : track.clips) {
        if (!set.contains(clip.id)) continue;
        changed = true;
        if (atEnd) {
          clip.duration += applied;
          clip.shiftSpeedRamp(0.0);
        } else {
          clip.trimStartBy(applied, sequence.frameRate);
          // Stills and titles have no source time to follow the edge.
          if (lookup && lookup(sourceKey(clip)) == 0) clip.sourceInUs = 0;
        }
      }
      if (changed) track.sortClips();
    }
  }
  return applied;
}

}  // namespace kd::ops
