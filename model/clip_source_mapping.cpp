// Where a clip shows a source time, how long its source lets it last, and placing it at a time.

#include <algorithm>
#include <cmath>

#include "model/clip.h"
#include "model/int_math.h"
#include "model/time_base.h"

namespace kd {

namespace {
constexpr qint64 kUnlimitedFrames = 0x1fffffffffffffffLL;

double exactFrameUs(const FrameRate& rate) { return double(rate.den) * 1000000.0 / double(rate.num); }
}  // namespace

SourceFrame Clip::frameShowingSource(qint64 sourceUs, const FrameRate& rate) const {
  const double s = reverse ? -speed : speed;
  if (s == 0.0 || kind != ClipKind::Media || rate.num <= 0 || rate.den <= 0) return {};
  const double d = double(sourceUs) - double(sourceInUs);
  // The exact frame length, not the rounded one: the rounded length drifts over long clips.
  const double offset = d / (s * exactFrameUs(rate));
  const double c = speedRamp.empty() ? offset : rampPositionForSource(*this, offset);
  if (!std::isfinite(c) || c < -0.000001 || c >= double(duration)) return {};
  return {true, double(start) + std::max(c, 0.0)};
}

qint64 Clip::maxDurationForSource(qint64 sourceLengthUs, const FrameRate& rate) const {
  if (sourceLengthUs <= 0 || !(speed > 0) || kind != ClipKind::Media || rate.num <= 0 || rate.den <= 0)
    return kUnlimitedFrames;
  const qint64 available = std::max<qint64>(0, reverse ? sourceInUs : detail::subSat(sourceLengthUs, sourceInUs));
  qint64 frames = 0;
  if (speedRamp.empty()) {
    frames = frameAtMicroseconds(rate, detail::truncToInt64(double(available) / speed));
  } else {
    const double position = rampPositionForSource(*this, double(available) / (exactFrameUs(rate) * speed));
    frames = detail::truncToInt64(std::floor(position + 0.000001));
  }
  return reverse ? frames + 1 : frames;
}

void Clip::placeAtTime(qint64 timeUs, const FrameRate& rate) {
  const qint64 length = framesToMicroseconds(rate, duration);
  qint64 frame = frameAtMicroseconds(rate, timeUs);
  if (framesToMicroseconds(rate, frame) < timeUs) {
    const qint64 next = framesToMicroseconds(rate, frame + 1);
    if (next - timeUs > 0) {
      ++frame;
      // The picture still meets its time: the skipped stretch is left out of the source.
      if (!reverse && speed > 0) sourceInUs += detail::truncToInt64(double(next - timeUs) * speed);
    }
  }
  start = frame;
  duration = std::max<qint64>(1, frameAtMicroseconds(rate, detail::addSat(timeUs, length)) - frame);
}

}  // namespace kd
