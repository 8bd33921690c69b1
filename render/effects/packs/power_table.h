#pragma once

// x to a fixed power p (1 <= p <= 8) for x in 0..1, read from a table of std::pow(float) at 65536
// even steps with a straight line between: within about 1e-6 of std::pow, for the float passes
// that check their bytes against a rounding step and recompute with std::pow where the difference
// could matter (forEachStraightPixelInLanesChecked), and for those that take the table's power a
// pixel at a time too (sameTablePower). Immutable once built; any thread.

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "render/effects/pixel_lanes.h"

namespace kd {

class UnitPowerTable {
 public:
  static constexpr int kSteps = 65536;

  explicit UnitPowerTable(float exponent);

  float exponent() const { return exponent_; }
  // Whether the table holds to its 1e-6: for exponents 1..8. Below 1 the power's slope at 0 has no
  // bound, and a caller takes std::pow instead.
  bool close() const { return exponent_ >= 1.0f && exponent_ <= 8.0f; }

  // The table's power of x clamped to 0..1 (NaN reads as 0), lane by lane.
  Q_ALWAYS_INLINE Lanes4f operator()(Lanes4f x) const {
    x = x > 0.0f ? x : Lanes4f{};
    x = x < 1.0f ? x : splat<Lanes4f>(1.0);
    const Lanes4f t = x * float(kSteps);
    const Lanes4i i = __builtin_convertvector(t, Lanes4i);
    const Lanes4f f = t - __builtin_convertvector(i, Lanes4f);
    const float* v = values_.data();
    const Lanes4f low = {v[i[0]], v[i[1]], v[i[2]], v[i[3]]};
    const Lanes4f high = {v[i[0] + 1], v[i[1] + 1], v[i[2] + 1], v[i[3] + 1]};
    return low + (high - low) * f;
  }
  // The kSteps + 2 values the lanes read between, for a gathered form of the same operations.
  const float* values() const { return values_.data(); }
  // The same for one number: the lane form's operations on one lane, so the same bits.
  Q_ALWAYS_INLINE float operator()(float x) const {
    x = x > 0.0f ? x : 0.0f;
    x = x < 1.0f ? x : 1.0f;
    const float t = x * float(kSteps);
    const int i = static_cast<int>(t);
    const float f = t - float(i);
    const float low = values_[size_t(i)], high = values_[size_t(i) + 1];
    return low + (high - low) * f;
  }

 private:
  float exponent_;
  std::vector<float> values_;  // kSteps + 2: the last repeats 1^p, for x = 1
};

// std::pow(x, the table's exponent) for one pixel; for lanes the table's power where it holds and
// every x lies within 0..1, else std::pow on each lane. For the lane form of a checked pass.
template <class T>
Q_ALWAYS_INLINE T tablePower(T x, const UnitPowerTable& table) {
  const float y = table.exponent();
  if constexpr (std::is_same_v<T, Lanes4f>) {
    const Lanes4i inside = (x >= 0.0f) & (x <= 1.0f);
    if (table.close() && (inside[0] & inside[1] & inside[2] & inside[3]) != 0) return table(x);
  }
  return eachLane(x, [y](float v) { return std::pow(v, y); });
}

// The table's power where it holds and x lies within 0..1, else std::pow, decided for each number
// alike, one or a lane of four: a pass that takes it gives the same bits a pixel at a time as four
// at a time, without a check near the rounding steps (its bytes are within one of std::pow's).
template <class T>
Q_ALWAYS_INLINE T sameTablePower(T x, const UnitPowerTable& table) {
  const float y = table.exponent();
  if constexpr (std::is_same_v<T, Lanes4f>) {
    const Lanes4i inside = (x >= 0.0f) & (x <= 1.0f);
    if (table.close() && (inside[0] & inside[1] & inside[2] & inside[3]) != 0) return table(x);
    return Lanes4f{sameTablePower(x[0], table), sameTablePower(x[1], table), sameTablePower(x[2], table),
                   sameTablePower(x[3], table)};
  } else {
    if (table.close() && x >= 0.0f && x <= 1.0f) return table(x);
    return std::pow(x, y);
  }
}

// sameTablePower on the count numbers from x into out, eight a register where the processor runs
// AVX2 (as the wide passes take it), the rest one by one: the eight-lane form for the tests.
void sameTablePowersInEights(const float* x, float* out, int count, const UnitPowerTable& table);

// How near a rounding step a checked pass redoes four pixels when a table power reaches the bytes
// with a gain of a few units at most: the power's 1e-6 becomes a few 1e-4 of the scaled value after
// alpha and a few more roundings (sodium night and horror green stay under 2e-4 on every colour).
inline constexpr float kTablePowerMargin = 2e-3f;

// The table of the exponent, built on first use and kept for the next frames (a few exponents
// at most, the latest first). Any thread.
std::shared_ptr<const UnitPowerTable> unitPowerTable(float exponent);

}  // namespace kd
