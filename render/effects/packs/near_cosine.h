#pragma once

// The cosine of four floats at once, within about 3e-7 of std::cos(float): for the float passes
// that check their bytes against a rounding step and redo a pixel with std::cos where the
// difference could matter (forEachStraightPixelInLanesChecked). Header only; any thread.

#include <cmath>

#include "render/effects/pixel_lanes.h"

namespace kd {

// Arguments from this size on (and NaN or infinities) take std::cos lane by lane: the reduction
// below keeps its accuracy well past it.
inline constexpr float kNearCosineReach = 1.0e5f;

// A margin for forEachStraightPixelInLanesChecked that the cosine's error, scaled up to a byte,
// stays far inside for factors on it up to a few.
inline constexpr float kNearCosineMargin = 2e-3f;

Q_ALWAYS_INLINE Lanes4f nearCosines(Lanes4f x) {
  typedef double Lanes4d __attribute__((vector_size(32)));
  typedef std::int64_t Lanes4l __attribute__((vector_size(32)));
  const Lanes4f size = x < 0.0f ? -x : x;
  const Lanes4i inside = size < kNearCosineReach;  // false for NaN
  if ((inside[0] & inside[1] & inside[2] & inside[3]) == 0)
    return eachLane(x, [](float v) { return std::cos(v); });
  // x = n pi/2 + r with |r| <= pi/4, reduced in double, where n pi/2 is near enough for n < 2^17.
  const Lanes4d wide = __builtin_convertvector(x, Lanes4d);
  const Lanes4d magic = {6755399441055744.0, 6755399441055744.0, 6755399441055744.0, 6755399441055744.0};
  const Lanes4d n = (wide * 0.63661977236758134 + magic) - magic;
  const Lanes4f r = __builtin_convertvector(wide - n * 1.5707963267948966, Lanes4f);
  const Lanes4i quarter = __builtin_convertvector(__builtin_convertvector(n, Lanes4l), Lanes4i) & 3;
  const Lanes4f z = r * r;
  const Lanes4f sine = r + r * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
  const Lanes4f cosine =
      1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
  const Lanes4f even = (quarter & 1) == 0 ? cosine : sine;
  return (quarter == 1) | (quarter == 2) ? -even : even;
}

}  // namespace kd
