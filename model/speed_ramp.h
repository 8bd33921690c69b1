#pragma once

// Speed ramp curves: a clip's playback rate varying along the clip. Between points the rate follows a
// smoothstep curve; the source consumed is its exact integral. Pure functions, allocate nothing.

#include <vector>

namespace kd {

struct Clip;

// One point: clip-local frame (may be fractional) and a rate factor on the clip's speed (0.1..10).
struct SpeedRampPoint {
  double frame = 0.0;
  double speed = 1.0;

  bool operator==(const SpeedRampPoint&) const = default;
};

// Ramp rate at a clip-local frame (1 without points; the clip's own speed is not applied).
double rampSpeedAt(const Clip& clip, double frame);
double rampSpeedAt(const std::vector<SpeedRampPoint>& points, double frame);
// Area under the curve from the first point's frame to `frame`. Needs at least one point.
double rampIntegral(const std::vector<SpeedRampPoint>& points, double frame);
// Source consumed from the clip's first frame to `frame`, in frames at rate 1 (frame itself without
// points).
double rampSourceOffset(const Clip& clip, double frame);
// The clip-local frame at which rampSourceOffset reaches `offset` (64 halvings).
double rampPositionForSource(const Clip& clip, double offset);

}  // namespace kd
