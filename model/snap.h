#pragma once

// Snapping a frame to the nearest of a sorted list of points.

#include <vector>

#include <QtGlobal>

namespace kd {

// The nearest point within maxDistance (on equal distance the later point), else the frame itself.
// *snapped (when given) tells whether a point was taken. Binary search; allocates nothing.
qint64 snapFrame(qint64 frame, const std::vector<qint64>& sortedPoints, qint64 maxDistance,
                 bool* snapped = nullptr);

}  // namespace kd
