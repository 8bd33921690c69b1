#pragma once

// Saturating conversions and sums for frame and microsecond arithmetic of the edit operations, so that
// extreme requests (a drag far off the timeline, a wild tool argument) never reach undefined
// behaviour. Pure, header only; internal to kd_model_ops.

#include <cmath>
#include <limits>

#include <QtGlobal>

namespace kd::ops::detail {

inline constexpr qint64 kFramesMax = std::numeric_limits<qint64>::max();
inline constexpr qint64 kFramesMin = std::numeric_limits<qint64>::min();

// Cuts toward zero; NaN gives 0, values outside int64 saturate.
inline qint64 truncToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kFramesMax;
  if (v <= -9223372036854775808.0) return kFramesMin;
  return static_cast<qint64>(std::trunc(v));
}

// llround that saturates; NaN gives 0.
inline qint64 roundToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kFramesMax;
  if (v <= -9223372036854775808.0) return kFramesMin;
  return std::llround(v);
}

inline qint64 addSat(qint64 a, qint64 b) {
  qint64 r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kFramesMax : kFramesMin;
  return r;
}

inline qint64 subSat(qint64 a, qint64 b) {
  qint64 r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kFramesMax : kFramesMin;
  return r;
}

// Microseconds per timeline frame at a usable rate.
inline double microsPerFrame(int num, int den) {
  return static_cast<double>(den) * 1000000.0 / num;
}

}  // namespace kd::ops::detail
