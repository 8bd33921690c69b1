/*
 * Evaluates a piecewise smoothstep speed curve, its area, and the inverse of that area. Outside
 * the points the nearest end speed holds. The functions walk neighbouring pairs, so points must be
 * in ascending frame order.
 */
#include "model/speed_ramp.h"

#include <cmath>

#include "model/clip.h"

namespace kd {

double rampSpeedAt(const std::vector<SpeedRampPoint>& points, double frame) {
  if (points.empty()) return 1.0;
  if (frame <= points.front().frame) return points.front().speed;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const SpeedRampPoint& a = points[i - 1];
    const SpeedRampPoint& b = points[i];
    // Skips points sharing a frame, which would divide by zero below.
    if (frame < b.frame && b.frame > a.frame) {
      const double t = (frame - a.frame) / (b.frame - a.frame);
      // From speed 1 at frame 0 to 2 at frame 10, frame 5 has t = 0.5 and gives 1.5.
      return a.speed + (b.speed - a.speed) * t * t * (3.0 - 2.0 * t);
    }
  }
  return points.back().speed;
}

double rampSpeedAt(const Clip& clip, double frame) {
  return rampSpeedAt(clip.speedRamp, frame);
}

double rampIntegral(const std::vector<SpeedRampPoint>& points, double frame) {
  if (points.empty()) return frame;
  const SpeedRampPoint& first = points.front();
  if (frame <= first.frame) return (frame - first.frame) * first.speed;
  double sum = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double a = points[i - 1].frame;
    const double b = points[i].frame;
    const double d = b - a;
    const double s0 = points[i - 1].speed;
    const double s1 = points[i].speed;
    if (d <= 0) continue;
    if (frame < b) {
      // Integral of the smoothstep blend over the part of the segment up to `frame`.
      const double u = (frame - a) / d;
      const double u3 = u * u * u;
      // For that same segment, u = 0.5 gives (0.5 + 0.09375) * 10 = 5.9375.
      return (u * s0 + (s1 - s0) * (u3 - u3 * u / 2.0)) * d + sum;
    }
    sum += d * (s0 + s1) / 2.0;
  }
  return (frame - points.back().frame) * points.back().speed + sum;
}

double rampSourceOffset(const Clip& clip, double frame) {
  if (clip.speedRamp.empty()) return frame;
  // The first point need not lie at frame 0, so the area there is subtracted to make the clip's
  // start zero.
  return rampIntegral(clip.speedRamp, frame) - rampIntegral(clip.speedRamp, 0.0);
}

double rampPositionForSource(const Clip& clip, double offset) {
  if (clip.speedRamp.empty() || offset == 0.0) return offset;
  // At rates of 0.1 or more, the wanted frame lies within offset / 0.1. The halving relies on the
  // area growing with the frame.
  const double bound = std::abs(offset) / 0.1 + 1.0;
  double lo = offset > 0 ? 0.0 : -bound;
  double hi = offset > 0 ? bound : 0.0;
  const double atZero = rampIntegral(clip.speedRamp, 0.0);
  for (int i = 0; i < 64; ++i) {
    const double m = (lo + hi) / 2.0;
    if (rampIntegral(clip.speedRamp, m) - atZero < offset) {
      lo = m;
    } else {
      hi = m;
    }
  }
  return (lo + hi) / 2.0;
}

}  // namespace kd
