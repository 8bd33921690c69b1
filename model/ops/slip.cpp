/*
 * Works in two passes over the video and audio tracks. The first only reads: it narrows the
 * requested shift to what the tightest clip of the linked group can take, and gives up before
 * anything has been written. The second moves the source in-point of those same clips by the
 * agreed number of frames, each at its own speed.
 */
#include "model/ops/slip.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/int_math.h"
#include "model/ops/linked_clips.h"

namespace kd::ops {

namespace {

// Source microseconds one timeline frame of the clip covers; a freeze frame counts as speed 1.
double sourcePerFrame(const Clip& clip, const FrameRate& rate) {
  const double perFrame = detail::microsPerFrame(rate.num, rate.den);
  // The fallback also keeps a speed of 0 from making the divisor in slipClips zero.
  return clip.speed > 0 ? perFrame * clip.speed : perFrame;
}

}  // namespace

qint64 slipClips(Sequence& sequence, const QString& clipId, qint64 delta, const MediaLengthLookup& lookup,
                 QString* error) {
  if (!sequence.findClip(clipId)) {
    if (error) *error = tr("The clip no longer exists.");
    return 0;
  }
  const QSet<QString> set = clipsWithIds(sequence, {clipId});
  const FrameRate& rate = sequence.frameRate;
  qint64 result = delta;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) {
        if (!set.contains(clip.id)) continue;
        if (!lookup) return 0;
        const qint64 sourceLength = lookup(sourceKey(clip));
        if (track.locked || sourceLength <= 0) return 0;
        const SourceSpan span = clip.sourceRange(rate);
        const double t = sourcePerFrame(clip, rate);
        const double s = static_cast<double>(span.start);
        const double n = static_cast<double>(span.length);
        // Whole frames of source before the in-point: 200000 us at 80000 us per frame gives 2. The
        // small addend keeps a quotient a hair under a whole number from losing a frame.
        const qint64 back = std::max<qint64>(0, detail::truncToInt64(std::floor(s / t + 0.000001)));
        const qint64 forward = std::max<qint64>(
            0, detail::truncToInt64(std::floor((static_cast<double>(sourceLength) - s - n) / t + 0.000001)));
        // Since -back <= 0 <= forward, the result can shrink to 0 but never change sign.
        result = result < -back ? -back : std::min(result, forward);
      }
    }
  }
  if (result == 0) return 0;
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *list) {
      for (Clip& clip : track.clips) {
        if (!set.contains(clip.id)) continue;
        const double shift = sourcePerFrame(clip, rate) * static_cast<double>(result);
        clip.sourceInUs = detail::addSat(clip.sourceInUs, detail::roundToInt64(shift));
      }
    }
  }
  return result;
}

}  // namespace kd::ops
