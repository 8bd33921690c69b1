#include "render/effects/sketch_effect.h"

#include <algorithm>
#include <cstring>

#include "render/effects/effect_inputs.h"
#include "render/effects/float_look_lanes.h"
#include "render/effects/look_colour_effects.h"
#include "render/effects/look_planes.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Paper shaded by the luma and darkened by the line at the pixel, read from the two planes (one
// value or eight): within 0..1 whatever the pixel's colour.
struct SketchLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = true;
  const float* luma;
  const float* edges;
  int width;
  float shade;  // the shading times 0.6
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T>, int x, int y) const {
    const size_t at = size_t(x) + size_t(y) * size_t(width);
    T l, e;
    std::memcpy(&l, luma + at, sizeof l);
    std::memcpy(&e, edges + at, sizeof e);
    const T v = unitClamped((1.0f - (1.0f - l) * shade) * (1.0f - e));
    return {0.97f * v, 0.96f * v, 0.93f * v};
  }
};

}  // namespace

void applySketch(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double weight = 3.0 * clampedValue(values, "strength", 0.0, 3.0);
  const double shading = clampedValue(values, "shading", 0.0, 1.0);
  const int w = picture.width(), h = picture.height();
  const Plane luma = lumaPlane(picture);
  const Plane edges = sobelPlaneByResolutionRule(
      luma, w, h, lookScale(context), true, [weight](float s) { return float(std::min(s * weight, 1.0)); });
  runFloatLook(picture, 1.0f, SketchLook{luma.data(), edges.data(), w, float(shading * 0.6)});
}

}  // namespace kd
