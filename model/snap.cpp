/*
 * Finds the first point at or after the frame by binary search; only that point and the one before
 * it can be nearest. The points must be in ascending order, and an empty list returns the frame
 * unchanged.
 */
#include "model/snap.h"

#include <algorithm>

#include "model/int_math.h"

namespace kd {

namespace {
// Distances as 128-bit values so that points far apart cannot overflow.
detail::Int128 distance(qint64 a, qint64 b) {
  const detail::Int128 d = detail::Int128(a) - b;
  return d < 0 ? -d : d;
}
}  // namespace

qint64 snapFrame(qint64 frame, const std::vector<qint64>& sortedPoints, qint64 maxDistance, bool* snapped) {
  if (snapped) *snapped = false;
  const auto atOrAfter = std::lower_bound(sortedPoints.begin(), sortedPoints.end(), frame);
  const bool hasAfter = atOrAfter != sortedPoints.end();
  const bool hasBefore = atOrAfter != sortedPoints.begin();
  const detail::Int128 limit = maxDistance;
  const bool afterCounts = hasAfter && distance(*atOrAfter, frame) <= limit;
  const bool beforeCounts = hasBefore && distance(*(atOrAfter - 1), frame) <= limit;

  bool useBefore = false;
  // A tie fails the strict test: with points 10 and 20 and a limit of 5, frame 15 goes to 20.
  if (beforeCounts)
    useBefore = !afterCounts || distance(*(atOrAfter - 1), frame) < distance(*atOrAfter, frame);
  if (useBefore) {
    if (snapped) *snapped = true;
    return *(atOrAfter - 1);
  }
  if (afterCounts) {
    if (snapped) *snapped = true;
    return *atOrAfter;
  }
  return frame;
}

}  // namespace kd
