/*
 * Maps the pan onto a quarter circle, so the squares of the two gains sum to 2.
 */
#include "audio/pan_law.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kd {

void panGains(double& left, double& right, double pan) {
  const double p = std::clamp(pan, -1.0, 1.0);
  const double angle = (p + 1.0) * std::numbers::pi / 4.0;
  left = std::numbers::sqrt2 * std::cos(angle);
  right = std::numbers::sqrt2 * std::sin(angle);
}

}  // namespace kd
