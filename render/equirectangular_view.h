#pragma once

// Reprojection of a 360-degree equirectangular picture into a flat perspective view. Any
// thread; the loop runs in row bands (8 rows per band) on the shared effects pool.

#include <QImage>
#include <QSize>

namespace kd {

// The view of the given size looking at turn (longitude), tilt (latitude) and roll, with the
// horizontal field of view fov, all in degrees (fov limited to 1..179). A null source gives a
// transparent image of the size; an empty size gives a null image.
QImage equirectangularView(const QImage& source, const QSize& size, double turn, double tilt, double roll,
                           double fov);

}  // namespace kd
