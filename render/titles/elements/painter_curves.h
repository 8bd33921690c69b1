#pragma once

// The curves element painters animate with (all of x in seconds-derived progress, clamped first).

#include <QColor>

#include <algorithm>
#include <cmath>

namespace kd::element_curves {

inline double clamp01(double x) {
  return std::clamp(std::isfinite(x) ? x : 0.0, 0.0, 1.0);
}
// Cubic ease-out.
inline double easeOut(double x) {
  return 1 - std::pow(1 - clamp01(x), 3);
}
// Back-out with overshoot 1.70158: 0 at 0, about 1.1 on the way, 1 at 1.
inline double backOut(double x) {
  const double c = clamp01(x) - 1;
  return 1 + 2.70158 * c * c * c + 1.70158 * c * c;
}
// Cubic ease-in-out.
inline double easeInOut(double x) {
  const double c = clamp01(x);
  return c < 0.5 ? 4 * c * c * c : 1 - std::pow(2 - 2 * c, 3) / 2;
}
inline QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(std::clamp(alpha, 0, 255));
  return colour;
}
inline QColor withAlphaF(QColor colour, double alpha) {
  colour.setAlphaF(float(clamp01(alpha)));
  return colour;
}

}  // namespace kd::element_curves
