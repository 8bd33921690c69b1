#pragma once

// The emboss look of the looks part: a relief of the luma's diagonal slope in stone grey, mixed
// into the picture in the float colour pass (float_look_lanes.h). Converts the picture to
// premultiplied ARGB32 first, leaves fully transparent pixels alone and keeps every colour byte
// within its alpha. Row bands; any thread; no state; nothing fails.

#include <QImage>

#include <algorithm>
#include <cstddef>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/look_planes.h"

namespace kd {

// The relief of (x, y): (L(x+1, y+1) - L(x-1, y-1)) * depth * 4 with coordinates clamped to the
// plane, in double, then as float clamped to -0.5..0.5.
inline float reliefAt(const Plane& p, int width, int height, int x, int y, double depth) {
  const float below = p[size_t(std::min(x + 1, width - 1)) + size_t(std::min(y + 1, height - 1)) * size_t(width)];
  const float above = p[size_t(std::max(x - 1, 0)) + size_t(std::max(y - 1, 0)) * size_t(width)];
  return std::clamp(float((below - above) * depth * 4.0), -0.5f, 0.5f);
}

// reliefAt for every pixel of row y, into out.
void reliefRow(const Plane& luma, int width, int height, int y, double depth, float* out);
// The relief plane of a luma plane by the resolution rule (with the factor), a row at a time: the
// same floats as reliefAt at every pixel.
Plane reliefPlane(const Plane& luma, int width, int height, double scale, double depth);

void applyEmboss(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
