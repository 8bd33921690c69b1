#pragma once

// The easing vocabulary of keyframe segments and its curves. Pure functions, any thread; none
// allocates except the label look-ups.

#include <QString>
#include <vector>

namespace kd {

// Stored as its integer value; written to files as easingId, shown as easingLabel.
enum class Easing : int {
  Linear = 0,
  EaseIn = 1,
  EaseOut = 2,
  EaseInOut = 3,
  Hold = 4,
  Overshoot = 5,
  Bounce = 6,
  Bezier = 7,
};

// The two inner control points of a unit cubic Bezier from (0, 0) to (1, 1): x is the fraction of
// time through a segment, y the fraction of the value change. x1 and x2 are used clamped to 0..1.
struct CubicBezier {
  double x1 = 0.25;
  double y1 = 0.1;
  double x2 = 0.25;
  double y2 = 1.0;

  // Height of the curve at x (0 below 0, 1 above 1). Bounded: at most 8 Newton steps, then at most
  // 60 halvings. Allocates nothing.
  double solve(double x) const;

  bool operator==(const CubicBezier&) const = default;
};

// "linear", "easeIn", ... ; "linear" for a value outside 0..7.
QString easingId(Easing easing);
// Exact, case-sensitive; anything unknown is Linear.
Easing easingFromId(const QString& id);
// Translated label; empty for a value outside 0..7.
QString easingLabel(Easing easing);
// Linear, EaseIn, EaseOut, EaseInOut, Overshoot, Bounce, Hold (Bezier is never offered).
const std::vector<Easing>& easingMenuOrder();

// Eased fraction of time t (t clamped to 0..1 first). Bezier uses the default handles.
double easeValue(Easing easing, double t);

// Handles whose curve imitates an easing (the curve editor starts custom curves from them).
CubicBezier defaultBezierHandles(Easing easing);
// x1, x2 clamped to 0..1 and y1, y2 to -1.5..2.5; used wherever handles come from outside.
CubicBezier clampBezierHandles(const CubicBezier& handles);

}  // namespace kd
