#pragma once

// A soft layer of a title (its shadow or glow, made at half size) stretched back to twice its size
// as QImage::scaled with Qt::SmoothTransformation stretches the whole of it, but only round the
// part that is not transparent, in row bands on threads of Qt's global pool. Doubling is the same
// at every even offset: a doubled pixel depends only on its source pixel and the ones next to it,
// so a band cut out with two more rows on each side doubles as the whole picture does, and where
// every source pixel round it is transparent the doubled pixel is transparent too. Any thread.

#include <QImage>
#include <QPoint>
#include <QRect>

namespace kd {

struct DoubledPart {
  QImage image;  // ARGB32 premultiplied; null when the whole layer is transparent
  QPoint at;     // its top-left corner in the doubled layer
};

// The smallest rectangle outside which every pixel of `image` (32 bits a pixel) is 0; empty when
// all are.
QRect paintedBounds(const QImage& image);

// The part of layer.scaled(2 w, 2 h, smooth) that is not transparent (with a little transparent
// edge): the rest of the doubled layer is 0. `layer` is ARGB32 premultiplied.
DoubledPart doubledPaintedPart(const QImage& layer);

// Every byte of `image` (32 bits a pixel) doubled, at most 255: a glow added twice, added once.
void doubleBytesSaturating(QImage& image);

}  // namespace kd
