#include "model/ops/frame_rate_change.h"

#include <algorithm>
#include <cmath>

#include "model/time_base.h"

namespace kd {

namespace {

// Positions far outside any real timeline are held at +-2^61, small enough that adding two of them
// stays defined.
constexpr double kPositionLimit = 2305843009213693952.0;

// Rounds halves away from zero; NaN gives 0.
qint64 roundHeld(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<qint64>(std::round(std::clamp(v, -kPositionLimit, kPositionLimit)));
}

// round(x * r) for a converted position.
qint64 scaled(qint64 x, double r) {
  return roundHeld(static_cast<double>(x) * r);
}

void convertKeyframes(Clip& clip, qint64 oldStart, qint64 newStart, double r) {
  for (auto& [paramId, track] : clip.keyframes) {
    KeyframeTrack moved;
    // Keys go in one by one in their order, so of two keys that land on one frame the later wins.
    for (Keyframe key : track.keys) {
      key.frame = scaled(oldStart + key.frame, r) - newStart;
      moved.set(key);
    }
    track = std::move(moved);
  }
}

void convertClip(Clip& clip, const FrameRate& oldRate, const FrameRate& newRate, double r,
                 qint64& runningEnd) {
  const qint64 oldStart = clip.start;
  const qint64 oldSourceIn = clip.sourceInUs;
  const qint64 earliestSource = clip.sourceRange(oldRate).start;

  const qint64 newStart = scaled(oldStart, r);
  const qint64 newEnd = scaled(oldStart + clip.duration, r);
  const qint64 newDuration = std::max<qint64>(1, newEnd - newStart);
  for (SpeedRampPoint& p : clip.speedRamp) p.frame *= r;

  if (clip.reverse) {
    // Measured with the new timing but the old in-point: how far back the last frame now reaches.
    Clip probe = clip;
    probe.start = newStart;
    probe.duration = newDuration;
    const double t = probe.sourceTimeAtExact(static_cast<double>(newStart + newDuration - 1), newRate);
    clip.sourceInUs = earliestSource + roundHeld(static_cast<double>(oldSourceIn) - t);
  }

  clip.audio.fadeIn = std::max<qint64>(0, scaled(clip.audio.fadeIn, r));
  clip.audio.fadeOut = std::max<qint64>(0, scaled(clip.audio.fadeOut, r));
  if (clip.animationRepeat > 0) clip.animationRepeat = std::max<qint64>(1, scaled(clip.animationRepeat, r));
  clip.timeAtStart = scaled(clip.timeAtStart, r);
  for (EffectInstance& effect : clip.effects) effect.timeAtStart = scaled(effect.timeAtStart, r);
  convertKeyframes(clip, oldStart, newStart, r);

  clip.duration = newDuration;
  clip.start = std::max(newStart, runningEnd);
  runningEnd = clip.start + clip.duration;
}

void convertSubtitles(SubtitleTrack& track, double r) {
  qint64 runningEnd = 0;
  for (SubtitleItem& item : track.items) {
    const qint64 oldStart = item.start;
    const qint64 newStart = scaled(oldStart, r);
    for (qint64& word : item.words) word = std::max<qint64>(0, scaled(oldStart + word, r) - newStart);
    qint64 newEnd = std::max(scaled(item.end, r), newStart + 1);
    item.start = newStart;
    if (item.start < runningEnd) {
      const qint64 length = newEnd - item.start;
      item.start = runningEnd;
      newEnd = item.start + length;
    }
    item.end = newEnd;
    runningEnd = item.end;
  }
}

}  // namespace

bool changeFrameRate(Sequence& seq, const FrameRate& rate) {
  if (rate.num < 1 || rate.den < 1) return false;
  // A rate the project reader refuses would make the saved project unreadable.
  if (!rate.isUsable()) return false;
  const FrameRate old = seq.frameRate;
  if (old.num < 1 || old.den < 1) return false;
  if (sameRate(old, rate)) return false;

  const double r = (static_cast<double>(rate.num) / rate.den) / (static_cast<double>(old.num) / old.den);

  for (auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (Track& track : *list) {
      qint64 runningEnd = 0;
      for (Clip& clip : track.clips) convertClip(clip, old, rate, r, runningEnd);
      for (Transition& t : track.transitions) t.duration = std::max<qint64>(2, scaled(t.duration, r));
    }
  }
  for (Marker& marker : seq.markers) marker.frame = scaled(marker.frame, r);
  if (seq.inPoint >= 0) seq.inPoint = scaled(seq.inPoint, r);
  if (seq.outPoint >= 0) seq.outPoint = scaled(seq.outPoint, r);
  for (SubtitleTrack& track : seq.subtitleTracks) convertSubtitles(track, r);
  for (Sequence& nested : seq.compounds) changeFrameRate(nested, rate);

  seq.frameRate = rate;
  return true;
}

}  // namespace kd
