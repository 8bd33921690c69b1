#pragma once

// The vignette: darkens (positive amount) or lightens towards white (negative amount) the
// picture towards its corners, within each pixel's coverage. In place, premultiplied ARGB32,
// row bands on the shared effects pool; never fails; any thread.

#include <QImage>

namespace kd {

// amount -1..1; size 0..1 is the untouched share of the half diagonal; softness 0.01..1 is the
// width of the transition (values outside are clamped).
void applyVignette(QImage& image, double amount, double size, double softness);

}  // namespace kd
