// Mapping between a clip's timeline frames and its source time under speed, reverse and speed ramps.

#include <algorithm>
#include <cmath>

#include "model/clip.h"
#include "model/int_math.h"
#include "model/time_base.h"

namespace kd {

using detail::roundToInt64;

namespace {

// Left unrounded, so an error does not build up over long clips: 30000/1001 fps gives 33366.67 µs
// a frame. rate.num must not be 0.
double microsPerFrame(const FrameRate& rate) {
  return static_cast<double>(rate.den) * 1000000.0 / rate.num;
}

double signedSpeed(const Clip& clip) {
  return clip.reverse ? -clip.speed : clip.speed;
}

}  // namespace

// Without a ramp the offset starts from whole microseconds. At 25 fps, speed 2 and sourceInUs
// 2000000, local frame 10 is 400000 µs into the clip and maps to 2800000, or to 1200000 in
// reverse.
qint64 Clip::sourceTimeAt(qint64 frame, const FrameRate& rate) const {
  const qint64 local = frame - start;
  const double offset = speedRamp.empty()
                            ? static_cast<double>(framesToMicroseconds(rate, local))
                            : rampSourceOffset(*this, static_cast<double>(local)) * microsPerFrame(rate);
  return detail::addSat(sourceInUs, roundToInt64(offset * signedSpeed(*this)));
}

double Clip::sourceTimeAtExact(double position, const FrameRate& rate) const {
  const double local = position - static_cast<double>(start);
  const double x = speedRamp.empty() ? local : rampSourceOffset(*this, local);
  return static_cast<double>(sourceInUs) + x * microsPerFrame(rate) * signedSpeed(*this);
}

// Undoes sourceTimeAtExact step by step, dividing by the signed speed, so speed must not be 0. The
// result is not clamped to the clip.
double Clip::frameAtSourceTime(const FrameRate& rate, double sourceUs) const {
  const double x = (sourceUs - static_cast<double>(sourceInUs)) / (signedSpeed(*this) * microsPerFrame(rate));
  return static_cast<double>(start) + (speedRamp.empty() ? x : rampPositionForSource(*this, x));
}

double Clip::sourceOffsetUs(const FrameRate& rate, double localFrames) const {
  const double x = speedRamp.empty() ? localFrames : rampSourceOffset(*this, localFrames);
  return x * microsPerFrame(rate) * signedSpeed(*this);
}

SourceSpan Clip::sourceRange(const FrameRate& rate) const {
  SourceSpan span;
  span.start = sourceInUs;
  if (speedRamp.empty()) {
    span.length = roundToInt64(static_cast<double>(framesToMicroseconds(rate, duration)) * speed);
    // A reversed clip shows its lowest source time on its last frame, duration - 1. At 25 fps,
    // speed 1, 10 frames and sourceInUs 1000000, the span starts at 640000 with length 400000, so
    // it also covers the frame that begins at sourceInUs.
    if (reverse)
      span.start =
          sourceInUs - roundToInt64(static_cast<double>(framesToMicroseconds(rate, duration - 1)) * speed);
  } else {
    span.length = roundToInt64(std::abs(sourceOffsetUs(rate, static_cast<double>(duration))));
    if (reverse)
      span.start =
          sourceInUs - roundToInt64(std::abs(sourceOffsetUs(rate, static_cast<double>(duration - 1))));
  }
  return span;
}

void Clip::trimStartBy(qint64 delta, const FrameRate& rate) {
  // The source change is measured on the ramp as it was before the trim.
  const qint64 change =
      speedRamp.empty()
          ? roundToInt64(static_cast<double>(framesToMicroseconds(rate, delta)) * signedSpeed(*this))
          : roundToInt64(sourceOffsetUs(rate, static_cast<double>(delta)));
  sourceInUs = std::max<qint64>(0, detail::addSat(sourceInUs, change));
  shiftAnimation(delta);
  start += delta;
  duration -= delta;
  // Has to follow the duration change, because the ramp's tail is cut against the shortened clip.
  shiftSpeedRamp(static_cast<double>(delta));
}

// Relies on points sorted by frame. With duration 50, points shifted to -20, 0, 30, 60 and 80 end
// up as 0, 30 and 60.
void Clip::shiftSpeedRamp(double offset) {
  if (speedRamp.empty()) return;
  for (SpeedRampPoint& p : speedRamp) p.frame -= offset;
  // One point may stay before frame 0 and one at or after the end, so the curve over the clip is kept.
  std::size_t dropFront = 0;
  while (speedRamp.size() - dropFront >= 2 && speedRamp[dropFront + 1].frame <= 0) ++dropFront;
  speedRamp.erase(speedRamp.begin(), speedRamp.begin() + static_cast<std::ptrdiff_t>(dropFront));
  while (speedRamp.size() >= 2 && speedRamp[speedRamp.size() - 2].frame >= static_cast<double>(duration)) {
    speedRamp.pop_back();
  }
}

}  // namespace kd
