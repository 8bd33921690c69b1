#pragma once

// Small integer helpers of the model's arithmetic: floor division and saturating conversions, so that
// out-of-range values from files never reach undefined behaviour. Internal to kd_model.

#include <cmath>
#include <limits>

#include <QtGlobal>

namespace kd::detail {

// __extension__ keeps -Wpedantic quiet about the GCC/Clang 128-bit type.
__extension__ typedef __int128 Int128;

inline constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
inline constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();

// Rounds towards minus infinity; d > 0.
inline Int128 floorDiv(Int128 n, Int128 d) {
  Int128 q = n / d;
  if ((n % d != 0) && (n < 0)) --q;
  return q;
}

inline qint64 saturate(Int128 v) {
  if (v > Int128(kInt64Max)) return kInt64Max;
  if (v < Int128(kInt64Min)) return kInt64Min;
  return qint64(v);
}

// llround that saturates instead of being undefined for values outside int64; NaN gives 0.
inline qint64 roundToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kInt64Max;
  if (v <= -9223372036854775808.0) return kInt64Min;
  return std::llround(v);
}

inline qint64 addSaturated(qint64 a, qint64 b) {
  return saturate(Int128(a) + Int128(b));
}

}  // namespace kd::detail
