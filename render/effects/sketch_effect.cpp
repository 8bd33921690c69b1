#include "render/effects/sketch_effect.h"

#include <algorithm>
#include <cstring>

#include "render/effects/effect_inputs.h"
#include "render/effects/float_look_lanes.h"
#include "render/effects/look_colour_effects.h"
#include "render/effects/look_planes.h"
#include "render/effects/opaque_lanes.h"
#include "render/effects/plane_look.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Paper shaded by the luma and darkened by the line at the pixel, read from the two planes (one
// value or eight): within 0..1 whatever the pixel's colour.
struct SketchLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = true;
  const float* luma;   // the luma of the row
  const float* edges;  // the lines of the row
  float shade;         // the shading times 0.6
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T>, int x, int) const {
    T l, e;
    std::memcpy(&l, luma + x, sizeof l);
    std::memcpy(&e, edges + x, sizeof e);
    const T v = unitClamped((1.0f - (1.0f - l) * shade) * (1.0f - e));
    return {0.97f * v, 0.96f * v, 0.93f * v};
  }
};

#if defined(__x86_64__)
// The lines of the first count magnitudes (count a multiple of 4), four doubles a register.
__attribute__((target("avx2"))) void weightedFours(float* line, int count, double weight) {
  const __m256d w = _mm256_set1_pd(weight), one = _mm256_set1_pd(1.0);
  for (int x = 0; x < count; x += 4) {
    const __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(line + x)), w);
    _mm_storeu_ps(line + x, _mm256_cvtpd_ps(_mm256_min_pd(v, one)));  // never a NaN
  }
}
#endif

}  // namespace

void sketchLineRow(const Plane& p, int pw, int ph, int y, double weight, float* out) {
  sobelRow(p, pw, ph, y, out);
  int x = 0;
#if defined(__x86_64__)
  if (hasAvx2()) {
    x = pw / 4 * 4;
    weightedFours(out, x, weight);
  }
#endif
  for (; x < pw; ++x) out[x] = float(std::min(out[x] * weight, 1.0));
}

Plane sketchLinePlane(const Plane& luma, int width, int height, double scale, double weight) {
  return planeByRuleInRows(luma, width, height, scale, true, [weight](const Plane& p, int pw, int ph, int y, float* out) {
    sketchLineRow(p, pw, ph, y, weight, out);
  });
}

void applySketch(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double weight = 3.0 * clampedValue(values, "strength", 0.0, 3.0);
  const double shading = clampedValue(values, "shading", 0.0, 1.0);
  const int w = picture.width();
  const Plane luma = lumaPlane(picture);
  const float shade = float(shading * 0.6);
  runPlaneLook(
      picture, 1.0f, luma, lookScale(context),
      [weight](const Plane& p, int pw, int ph, int y, float* out) { sketchLineRow(p, pw, ph, y, weight, out); },
      [&](const float* lines, int y) { return SketchLook{luma.data() + size_t(y) * size_t(w), lines, shade}; });
}

}  // namespace kd
