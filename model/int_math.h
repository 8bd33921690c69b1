#pragma once

// The saturating integer arithmetic of the model and its edit operations: floor division, conversions
// from double and sums that saturate instead of overflowing, so that out-of-range values from files,
// drags far off the timeline or wild tool arguments never reach undefined behaviour. Pure, header only;
// for kd_model and the libraries above it.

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

// Cuts toward zero; NaN gives 0, values outside int64 saturate.
inline qint64 truncToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kInt64Max;
  if (v <= -9223372036854775808.0) return kInt64Min;
  return static_cast<qint64>(std::trunc(v));
}

inline qint64 addSat(qint64 a, qint64 b) {
  qint64 r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kInt64Max : kInt64Min;
  return r;
}

inline qint64 subSat(qint64 a, qint64 b) {
  qint64 r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kInt64Max : kInt64Min;
  return r;
}

// Microseconds per timeline frame at a usable rate.
inline double microsPerFrame(int num, int den) {
  return static_cast<double>(den) * 1000000.0 / num;
}

}  // namespace kd::detail
