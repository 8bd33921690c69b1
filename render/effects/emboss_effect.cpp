#include "render/effects/emboss_effect.h"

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

// The grey of the relief, 0.5 plus the pixel's relief within 0..1, on every channel: one value read
// from the relief of the pixel's row, or eight.
struct EmbossLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = true;
  const float* row;  // the relief of the row
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T>, int x, int) const {
    T r;
    std::memcpy(&r, row + x, sizeof r);
    const T grey = unitClamped(r + 0.5f);
    return {grey, grey, grey};
  }
};

#if defined(__x86_64__)
__attribute__((target("avx2"))) void reliefInnerFours(const float* below, const float* above, int count,
                                                      double depth, float* out) {
  const __m256d d = _mm256_set1_pd(depth), four = _mm256_set1_pd(4.0);
  const __m128 lo = _mm_set1_ps(-0.5f), hi = _mm_set1_ps(0.5f);
  for (int x = 1; x + 3 <= count; x += 4) {
    const __m128 slope = _mm_sub_ps(_mm_loadu_ps(below + x + 1), _mm_loadu_ps(above + x - 1));
    const __m128 v = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(slope), d), four));
    _mm_storeu_ps(out + x, _mm_min_ps(_mm_max_ps(v, lo), hi));  // v is never a NaN
  }
}
#endif

// reliefAt for the pixels 1..width-2 of a row, below the row under it and above the row over it:
// four doubles a register with AVX2, each lane through the one-pixel form's operations in order.
void reliefInner(const float* below, const float* above, int width, double depth, float* out) {
  const int count = width - 2;  // pixels 1..width-2
  int x = 1;
#if defined(__x86_64__)
  if (hasAvx2()) {
    reliefInnerFours(below, above, count, depth, out);
    x = 1 + count / 4 * 4;
  }
#endif
  for (; x <= width - 2; ++x) out[x] = std::clamp(float((below[x + 1] - above[x - 1]) * depth * 4.0), -0.5f, 0.5f);
}

}  // namespace

void reliefRow(const Plane& p, int pw, int ph, int y, double depth, float* out) {
  out[0] = reliefAt(p, pw, ph, 0, y, depth);
  if (pw < 2) return;
  reliefInner(p.data() + size_t(std::min(y + 1, ph - 1)) * size_t(pw), p.data() + size_t(std::max(y - 1, 0)) * size_t(pw),
              pw, depth, out);
  out[pw - 1] = reliefAt(p, pw, ph, pw - 1, y, depth);
}

Plane reliefPlane(const Plane& luma, int width, int height, double scale, double depth) {
  return planeByRuleInRows(luma, width, height, scale, true, [depth](const Plane& p, int pw, int ph, int y, float* out) {
    reliefRow(p, pw, ph, y, depth, out);
  });
}

void applyEmboss(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double depth = clampedValue(values, "depth", 0.0, 4.0);
  const double mix = clampedValue(values, "mix", 0.0, 1.0);
  if (mix <= 0.0) return;
  runPlaneLook(
      picture, float(mix), lumaPlane(picture), lookScale(context),
      [depth](const Plane& p, int pw, int ph, int y, float* out) { reliefRow(p, pw, ph, y, depth, out); },
      [](const float* relief, int) { return EmbossLook{relief}; });
}

}  // namespace kd
