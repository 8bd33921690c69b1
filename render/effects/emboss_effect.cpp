#include "render/effects/emboss_effect.h"

#include <algorithm>
#include <cstring>

#include "render/effects/effect_inputs.h"
#include "render/effects/float_look_lanes.h"
#include "render/effects/look_colour_effects.h"
#include "render/effects/look_planes.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// The grey of the relief, 0.5 plus the pixel's relief within 0..1, on every channel: one value read
// from the relief plane at the pixel, or eight.
struct EmbossLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = true;
  const float* relief;
  int width;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T>, int x, int y) const {
    T r;
    std::memcpy(&r, relief + size_t(x) + size_t(y) * size_t(width), sizeof r);
    const T grey = unitClamped(r + 0.5f);
    return {grey, grey, grey};
  }
};

}  // namespace

void applyEmboss(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double depth = clampedValue(values, "depth", 0.0, 4.0);
  const double mix = clampedValue(values, "mix", 0.0, 1.0);
  if (mix <= 0.0) return;
  const int w = picture.width(), h = picture.height();
  const Plane relief = planeByResolutionRule(
      lumaPlane(picture), w, h, lookScale(context), true,
      [depth](const Plane& p, int pw, int ph, int x, int y) {
        const float below = p[size_t(std::min(x + 1, pw - 1)) + size_t(std::min(y + 1, ph - 1)) * size_t(pw)];
        const float above = p[size_t(std::max(x - 1, 0)) + size_t(std::max(y - 1, 0)) * size_t(pw)];
        return std::clamp(float((below - above) * depth * 4.0), -0.5f, 0.5f);
      });
  runFloatLook(picture, float(mix), EmbossLook{relief.data(), w});
}

}  // namespace kd
