#pragma once

// Operations that move pixels rather than change their colour. Results and images are
// QImage::Format_ARGB32_Premultiplied; loops run in row bands on the shared effects pool (the
// two samplers with 8 rows per band). None fails; any thread.

#include <QImage>
#include <QSize>
#include <QTransform>

namespace kd {

// New image of the size with the source stretched over all of it, as one painter does with
// CompositionMode_Source and SmoothPixmapTransform (in row bands on the paint threads where it grows
// by a power of two both ways, with the same bytes). A null source gives a transparent image of the
// size; an empty size gives a null image.
QImage resizedImage(const QImage& source, const QSize& size);

// resizedImage always in row bands on the paint threads, one painter a band: where a scale is not a
// power of two the bytes may differ from the one painter's in the last bit of a channel.
QImage resizedInBands(const QImage& source, const QSize& size);

// New image of half the width and height (1 when the side is 3 or less), each pixel the
// rounded mean of a 2x2 block; an odd last column or row is dropped. Null for a null source.
QImage halveImage(const QImage& source);

// Draws the source over the destination (in place) through transform (source to destination
// pixel coordinates) with bilinear sampling. shade 0..1 darkens the colour (1 is black, alpha
// kept); opacity 0..1 scales the whole pixel. Nothing when the transform is not invertible or
// not finite, the source is null or opacity <= 0.
void drawImageTransformed(QImage& destination, const QImage& source, const QTransform& transform,
                          double shade, double opacity);

// Clears the pixels outside the rectangle left..1-right, top..1-bottom (fractions of the size)
// with soft edges running feather / 2 pixels either side of each crop line.
void cropFeathered(QImage& image, double left, double right, double top, double bottom, double feather);

}  // namespace kd
