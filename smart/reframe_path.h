#pragma once

// The editing half of auto reframing: the measured subject positions smoothed into a crop path,
// segment by segment between scene cuts, and written into a clip as its fill scale and position
// keyframes. Also the clip look-up through nested sequences and the carrying of transform keys into a
// part cut from a clip (Auto Highlights). Model code on an edit's working copy, GUI thread.

#include <QString>

#include <utility>
#include <vector>

#include "model/sequence.h"
#include "smart/reframe_analysis.h"

namespace kd {

// 0 slow, 1 normal, 2 fast; other values act as normal.
using FollowSpeed = int;

struct FollowConstants {
  double deadZone = 0.15;   // fraction of the window
  double speed = 1.0;       // windows per second at most
  double smoothing = 0.45;  // seconds
};
FollowConstants followConstants(FollowSpeed speed);

std::vector<double> gaussianSmooth(const std::vector<double>& values, double sigma);
std::vector<double> smoothReframeAxis(const std::vector<double>& positions, const std::vector<double>& confidences,
                                      const FollowConstants& constants, double windowFraction, double sampleRate);
// One (x, y) per sample; nothing is smoothed across a scene cut.
std::vector<std::pair<double, double>> smoothReframePath(const std::vector<ReframeSample>& samples,
                                                         const ReframeGeometry& geometry, FollowSpeed speed,
                                                         double sampleRate);
// Fill scale, then a static position or position keyframes that hold across scene cuts.
void applyReframePath(Clip& clip, const ReframeGeometry& geometry, const std::vector<ReframeSample>& samples,
                      const std::vector<std::pair<double, double>>& path);

// The clip in the sequence or, depth first, in its nested sequences; null when none has the id.
Clip* findClipDeep(Sequence& sequence, const QString& clipId);
const Clip* findClipDeep(const Sequence& sequence, const QString& clipId);

// The new clip, cut from `source` at newSourceInUs, gets its transform and transform keyframes.
void copyTransformKeys(Clip& clip, const Clip& source, qint64 newSourceInUs, const FrameRate& rate);

}  // namespace kd
