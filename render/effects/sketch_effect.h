#pragma once

// The pencil sketch look of the looks part: the luma's edges as pencil lines on tinted paper,
// shaded by the luma, in the float colour pass (float_look_lanes.h). Converts the picture to
// premultiplied ARGB32 first, leaves fully transparent pixels alone and keeps every colour byte
// within its alpha. Row bands; any thread; no state; nothing fails.

#include <QImage>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/look_planes.h"

namespace kd {

// The pencil lines of a luma plane by the resolution rule (with the factor): each Sobel magnitude
// s becomes float(min(s * weight, 1.0)) in double, the same floats as sobelPlaneByResolutionRule
// with that step, a row at a time.
Plane sketchLinePlane(const Plane& luma, int width, int height, double scale, double weight);
// The lines of row y, into out (without the factor).
void sketchLineRow(const Plane& luma, int width, int height, int y, double weight, float* out);

void applySketch(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
