#pragma once

// Reading a transition record's numeric settings the way every built-in kind does: an absent key
// takes its default. Inline; any thread.

#include <QString>

#include <algorithm>
#include <cmath>

#include "model/transition.h"

namespace kd {

// The value under key, or fallback when the key is absent.
inline double transitionParam(const Transition& transition, const char* key, double fallback) {
  const auto it = transition.params.find(QString::fromLatin1(key));
  return it == transition.params.end() ? fallback : it->second;
}

// "direction" rounded (0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top); other
// values are kept and mean what each kind says. A value that is not finite counts as 0, and huge
// ones are held inside the int range before rounding.
inline int transitionDirection(const Transition& transition) {
  const double v = transitionParam(transition, "direction", 0.0);
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1.0e6, 1.0e6)));
}

// The unit motion vector of the painter kinds: 0 (1, 0), 1 (-1, 0), 2 (0, 1), anything else (0, -1).
inline void directionVector(int direction, double* dx, double* dy) {
  *dx = direction == 0 ? 1.0 : direction == 1 ? -1.0 : 0.0;
  *dy = direction == 0 || direction == 1 ? 0.0 : direction == 2 ? 1.0 : -1.0;
}

// A setting clamped to lo..hi; absent gives fallback, NaN gives lo.
inline double clampedTransitionParam(const Transition& transition, const char* key, double fallback, double lo,
                                     double hi) {
  const double v = transitionParam(transition, key, fallback);
  if (std::isnan(v)) return lo;
  return std::clamp(v, lo, hi);
}

}  // namespace kd
