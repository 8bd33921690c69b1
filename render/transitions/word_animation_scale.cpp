#include "render/transitions/word_animation_scale.h"

#include <cmath>

namespace kd {

namespace {

constexpr double kPi = 3.14159265;

// Rises to a peak and settles a little below it, so the word stays slightly larger while spoken.
double popScale(double seconds) {
  const double t = seconds / 0.12;
  if (t < 0.0) return 1.0;
  if (t > 1.0) return 1.096;
  return 1.0 + (1.0 - 0.4 * t) * 0.16 * std::sin(t * kPi / 2.0);
}

// The back ease-out carried onto 0.55..1; the clamp below 0 is the formula's own value at 0.
double springScale(double seconds) {
  const double s = 4.0 * seconds;
  if (s < 0.0) return 0.5500000000000002;
  if (s > 1.0) return 1.0;
  const double u = s - 1.0;
  return 0.55 + 0.45 * (1.0 + 2.70158 * u * u * u + 1.70158 * u * u);
}

}  // namespace

double wordAnimationScale(const QString& animation, double seconds) {
  if (animation == QLatin1String("pop")) return popScale(seconds);
  if (animation == QLatin1String("bounce") || animation == QLatin1String("single")) return springScale(seconds);
  return 1.0;
}

}  // namespace kd
