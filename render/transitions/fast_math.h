#pragma once

// A cheaper stand-in for std::exp in the per-pixel glow terms of the warp and glow kinds. Its error
// stays far below one 8-bit step of the light it scales, so a pixel can change only by the rounding
// of a value that lies on a step. Inline, no state; any thread.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace kd::fast {

// e^x for x <= 0 (larger x go to std::exp), relative error under 1e-9; 0 below -708. Range reduction
// to |r| <= ln 2 / 2 and a degree-8 Taylor polynomial.
inline double expNegative(double x) {
  if (!(x < 0.0)) return std::exp(x);
  if (x < -708.0) return 0.0;
  // The nearest whole power of two (truncating k - 0.5 rounds a negative k to nearest).
  const double n = static_cast<double>(static_cast<std::int64_t>(x * std::numbers::log2e - 0.5));
  const double r = (x - n * 0.6931471803691238) - n * 1.9082149292705877e-10;
  double poly = 1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720 + r * (1.0 / 5040 + r * (1.0 / 40320))))))));
  const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(n) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return poly * scale;
}

}  // namespace kd::fast
