#pragma once

// The painter's smooth resize of a whole picture, in row bands on the kernels' pool.

#include <QImage>
#include <QSize>

namespace kd {

// `source` drawn over a new ARGB32 premultiplied picture of `size` as one painter does with
// CompositionMode_Source and SmoothPixmapTransform, one painter a row band (the painter is
// single-threaded). Moved up by whole rows a band samples its rows as the one painter does; the
// bytes are the same wherever both scales are powers of two, and may differ in the last bit of a
// channel otherwise. Any thread.
QImage resizedInBands(const QImage& source, QSize size);

// resizedImage's bytes (image_geometry.h): in row bands where the picture grows by a power of two
// both ways, else on one painter. Any thread.
QImage smoothResized(const QImage& source, QSize size);

}  // namespace kd
