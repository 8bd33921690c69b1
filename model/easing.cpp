/*
 * Turns easings into ids, labels and curve values. The id and label functions share one table
 * indexed by the enum's integer value. easeValue evaluates most easings by a direct formula and
 * hands Bounce to bounceOut and Bezier to CubicBezier::solve, which must first find the curve
 * parameter for a given time before it can read the height.
 */
#include "model/easing.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"

namespace kd {

namespace {

struct EasingRow {
  const char* id;
  const char* label;
};

// Row order must match the enum values: easingId and easingLabel index by them, and easingFromId
// casts the row number back.
constexpr EasingRow kEasings[] = {
    {"linear", "Linear"},    {"easeIn", "Ease in (speeds up)"}, {"easeOut", "Ease out (slows down)"},
    {"easeInOut", "Smooth"}, {"hold", "Hold (jump)"},           {"overshoot", "Overshoot"},
    {"bounce", "Bounce"},    {"bezier", "Custom curve"},
};

bool isKnown(Easing easing) {
  const int v = static_cast<int>(easing);
  return v >= 0 && v < static_cast<int>(std::size(kEasings));
}

// Four parabolas that meet at height 1, with low points 0.75, 0.9375 and 0.984375 in the later
// ones. Since n = d * d, the first reaches exactly 1 at t = 1 / d, where the second starts with
// 0.25 + 0.75.
double bounceOut(double t) {
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (t < 1.0 / d) return n * t * t;
  if (t < 2.0 / d) {
    const double u = t - 1.5 / d;
    return n * u * u + 0.75;
  }
  if (t < 2.5 / d) {
    const double u = t - 2.25 / d;
    return n * u * u + 0.9375;
  }
  const double u = t - 2.625 / d;
  return n * u * u + 0.984375;
}

}  // namespace

double CubicBezier::solve(double x) const {
  if (x < 0) return 0.0;
  if (x > 1) return 1.0;
  if (x == 0.0 || x == 1.0) return x;

  // With both x handles in 0..1 the curve never runs backwards in time, so each x has one height
  // and bisection can rely on the order. The y handles stay unclamped, so heights may leave 0..1.
  const double X1 = std::clamp(x1, 0.0, 1.0);
  const double X2 = std::clamp(x2, 0.0, 1.0);
  const double cx = 3.0 * X1;
  const double bx = 3.0 * (X2 - X1) - cx;
  // Makes the three coefficients sum to 1, so the curve ends at 1 for s = 1.
  const double ax = 1.0 - cx - bx;
  const double cy = 3.0 * y1;
  const double by = 3.0 * (y2 - y1) - cy;
  const double ay = 1.0 - cy - by;
  auto curveX = [&](double s) { return ((ax * s + bx) * s + cx) * s; };
  auto curveY = [&](double s) { return ((ay * s + by) * s + cy) * s; };
  auto slopeX = [&](double s) { return (3.0 * ax * s + 2.0 * bx) * s + cx; };

  constexpr double kEpsilon = 1e-7;
  constexpr int kNewtonErrors = 8;
  double s = x;
  for (int computed = 1; computed <= kNewtonErrors; ++computed) {
    const double e = curveX(s) - x;
    if (std::abs(e) < kEpsilon) return curveY(s);
    // The eighth error is only tested, so s moves at most seven times.
    if (computed == kNewtonErrors) break;
    const double slope = slopeX(s);
    // A nearly flat slope would make the division throw s far off.
    if (std::abs(slope) < 1e-6) break;
    s = std::clamp(s - e / slope, 0.0, 1.0);
  }

  // Newton can stall on flat stretches of the curve; bisection always converges.
  double lo = 0.0;
  double hi = 1.0;
  s = x;
  for (int halvings = 0; halvings < 60 && std::abs(curveX(s) - x) >= kEpsilon; ++halvings) {
    if (curveX(s) < x) {
      lo = s;
      s = (s + hi) / 2.0;
    } else {
      hi = s;
      s = (s + lo) / 2.0;
    }
  }
  return curveY(s);
}

QString easingId(Easing easing) {
  return QString::fromLatin1(kEasings[isKnown(easing) ? static_cast<int>(easing) : 0].id);
}

Easing easingFromId(const QString& id) {
  // Row 0 needs no test, because falling through already gives Linear.
  for (int i = 1; i < static_cast<int>(std::size(kEasings)); ++i) {
    if (id == QLatin1String(kEasings[i].id)) return static_cast<Easing>(i);
  }
  return Easing::Linear;
}

QString easingLabel(Easing easing) {
  if (!isKnown(easing)) return QString();
  return tr(kEasings[static_cast<int>(easing)].label);
}

const std::vector<Easing>& easingMenuOrder() {
  static const std::vector<Easing> order = {Easing::Linear,    Easing::EaseIn,    Easing::EaseOut,
                                            Easing::EaseInOut, Easing::Overshoot, Easing::Bounce,
                                            Easing::Hold};
  return order;
}

double easeValue(Easing easing, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (easing) {
    case Easing::Linear:
      return t;
    case Easing::EaseIn:
      return t * t * t;
    case Easing::EaseOut: {
      const double u = 1.0 - t;
      return 1.0 - u * u * u;
    }
    case Easing::EaseInOut: {
      // Both halves give 0.5 at t = 0.5, so the curve has no jump there.
      if (t < 0.5) return 4.0 * t * t * t;
      const double u = -2.0 * t + 2.0;
      return 1.0 - u * u * u / 2.0;
    }
    case Easing::Hold:
      // Holds even at t = 1, so this function never yields the jump itself.
      return 0.0;
    case Easing::Overshoot: {
      const double u = t - 1.0;
      // Starts at 0, passes 1 on the way (about 1.088 at t = 0.5) and settles at 1.
      return 1.0 + 2.70158 * u * u * u + 1.70158 * u * u;
    }
    case Easing::Bounce:
      return bounceOut(t);
    case Easing::Bezier:
      return CubicBezier{}.solve(t);
  }
  return t;
}

CubicBezier defaultBezierHandles(Easing easing) {
  switch (easing) {
    case Easing::Linear:
      // Handles at thirds of the diagonal make x and y both equal s, a straight line.
      return {1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
    case Easing::EaseIn:
      return {0.32, 0.0, 0.67, 0.0};
    case Easing::EaseOut:
      return {0.33, 1.0, 0.68, 1.0};
    case Easing::EaseInOut:
      return {0.65, 0.0, 0.35, 1.0};
    case Easing::Hold:
      // Only approximates the jump: the height is still 0.125 at x = 0.875, then climbs steeply to
      // 1.
      return {1.0, 0.0, 1.0, 0.0};
    case Easing::Overshoot:
      return {0.34, 1.56, 0.64, 1.0};
    default:
      // Bounce and Bezier land here, with the same numbers as a default CubicBezier.
      return {0.25, 0.1, 0.25, 1.0};
  }
}

CubicBezier clampBezierHandles(const CubicBezier& handles) {
  // The wider y range lets handles such as Overshoot's 1.56 through unchanged.
  return {std::clamp(handles.x1, 0.0, 1.0), std::clamp(handles.y1, -1.5, 2.5),
          std::clamp(handles.x2, 0.0, 1.0), std::clamp(handles.y2, -1.5, 2.5)};
}

}  // namespace kd
