#pragma once

// Speed curves described relative to a clip (position 0 its first frame, 1 its end): the eight
// built-in ramp presets, and a clip's ramp turned back into that form for the curve editor.
// kd::ops::applySpeedRamp turns such a shape into the clip's ramp points. Pure functions, GUI thread
// (the texts are translated).
//
//   "Speed Up"  (0, 1) ... (1, 3)   on a 150-frame clip  ->  ramp points (0, 1) and (150, 3)

#include <QString>
#include <vector>

#include "model/clip.h"

namespace kd::ops {

// One point of a curve relative to the clip.
struct RampShapePoint {
  double position = 0.0;  // 0 the clip's first frame, 1 its end
  double speed = 1.0;     // playback rate there

  bool operator==(const RampShapePoint&) const = default;
};

}  // namespace kd::ops

namespace kd {

// The preset numbers in the order they are offered: 0 to 7.
const std::vector<int>& speedRampPresetIds();
// Translated name and description; empty for a number outside the table.
QString speedRampPresetName(int preset);
QString speedRampPresetDescription(int preset);
// The preset's shape; empty for a number outside the table.
std::vector<ops::RampShapePoint> speedRampPresetShape(int preset);

// The clip's ramp as a relative shape: points at frame / duration, the ones before 0 and after 1
// pulled in to the curve's rate there; the flat [(0, 1), (1, 1)] for a clip without ramp points, of
// no length, or whose points all lie outside it.
std::vector<ops::RampShapePoint> rampShapeOfClip(const Clip& clip);

}  // namespace kd
