#include "render/effects/hue_shift_effect.h"

#include <cmath>

#include "render/effects/effect_inputs.h"
#include "render/effects/float_look_lanes.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// One channel of the colour of hue p (in sixths, [0, 6)) with the largest channel and the spread
// d of the original: the largest less d times the channel's share of the wheel, clamp(min(k,
// 4 - k)) for k = n + p wrapped into [0, 6) and n = 5, 3, 1 for red, green and blue. In every
// sector it is the largest, the smallest or the rising or falling one between them.
template <class T>
Q_ALWAYS_INLINE T wheelChannel(T largest, T d, T p, float n) {
  T k = p + n;
  k = pick(k >= 6.0f, k - 6.0f, k);
  return largest - d * unitClamped(smallerOf(k, 4.0f - k));
}

// The colour turned by a fraction of a turn; a grey (d of 0) stays as it is. Between the smallest
// and the largest channel, so within 0..1 wherever the colour is.
struct HueShiftLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = true;
  float sixths;  // the turn in sixths of the circle, [0, 6)
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    const T largest = largerOf(largerOf(c.r, c.g), c.b), smallest = smallerOf(smallerOf(c.r, c.g), c.b);
    const T d = largest - smallest;
    const auto redLargest = largest == c.r, greenLargest = largest == c.g;
    // A grey divides by 1 instead of 0, and its d of 0 keeps every channel at the largest.
    const T q = pick(redLargest, c.g - c.b, pick(greenLargest, c.b - c.r, c.r - c.g)) /
                pick(d > 0.0f, d, filledWith<T>(1.0f));
    const T hue = pick(redLargest, pick(q < 0.0f, q + 6.0f, q), pick(greenLargest, q + 2.0f, q + 4.0f));
    T p = hue + sixths;
    p = pick(p >= 6.0f, p - 6.0f, p);
    return {wheelChannel(largest, d, p, 5.0f), wheelChannel(largest, d, p, 3.0f),
            wheelChannel(largest, d, p, 1.0f)};
  }
};

}  // namespace

void applyHueShift(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double turns = clampedValue(values, "degrees", -3600.0, 3600.0) / 360.0;
  // The hue turned by turns and wrapped is the hue turned by their fraction within [0, 1).
  const float sixths = float(6.0 * (turns - std::floor(turns)));
  runFloatLook(picture, 1.0f, HueShiftLook{sixths < 6.0f ? sixths : 0.0f});
}

}  // namespace kd
