#pragma once

// Cheaper stand-ins for the libm calls in the per-pixel loops of the warp and glow kinds. Each stays
// far below one 8-bit step where its result feeds a colour or a sample position (errors below), so a
// pixel can change only by the rounding of a value that lies on a step. Inline, no state; any thread.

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

// atan2(y, x) in (-pi, pi], absolute error under 1e-11 rad. The ratio is reduced to the nearest of
// the angles 0, pi/8 and pi/4, then a 7-term series of atan within pi/16 of it.
inline double atan2(double y, double x) {
  constexpr double kPi = std::numbers::pi;
  const double ax = std::abs(x), ay = std::abs(y);
  if (ax == 0.0 && ay == 0.0) return std::atan2(y, x);
  const bool swap = ay > ax;
  const double t = swap ? ax / ay : ay / ax;  // 0..1
  constexpr double kTanEighth = 0.41421356237309503, kTanSixteenth = 0.19891236737965800;
  double centre = 0.0, c = 0.0;
  if (t > 0.66817863791929891) {  // tan(3 pi / 16)
    centre = kPi / 4;
    c = 1.0;
  } else if (t > kTanSixteenth) {
    centre = kPi / 8;
    c = kTanEighth;
  }
  const double u = c == 0.0 ? t : (t - c) / (1.0 + t * c);
  const double u2 = u * u;
  const double series =
      u * (1.0 - u2 * (1.0 / 3 - u2 * (1.0 / 5 - u2 * (1.0 / 7 - u2 * (1.0 / 9 - u2 * (1.0 / 11 - u2 * (1.0 / 13)))))));
  double a = centre + series;
  if (swap) a = kPi / 2 - a;
  if (x < 0.0) a = kPi - a;
  return y < 0.0 ? -a : a;
}

}  // namespace kd::fast
