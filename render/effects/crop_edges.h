#pragma once

// The crop row's pixel routine: clears the edges of a picture, with optional soft edges.
//
// Threads: any thread, no state. A hard crop only fills memory and runs on the calling thread;
// soft edges run in row bands on the effects pool.

#include <QImage>

namespace kd {

// Clears the fractions left, right, top and bottom (of the width and the height, clamped to 0..1,
// NaN as 0) from the picture's edges. feather > 0 makes each edge a linear ramp that many pixels
// wide, centred on the line, every channel of a pixel in it scaled by the smaller of its column's
// and its row's factor and truncated. The picture becomes premultiplied ARGB32 first.
void cropEdges(QImage& picture, double left, double right, double top, double bottom, double feather);

}  // namespace kd
