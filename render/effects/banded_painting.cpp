/*
 * Splits one painting job into row bands that write to the same pixels through separate painters.
 */
#include "render/effects/banded_painting.h"

#include "render/row_bands.h"

namespace kd {

void paintInRowBands(QImage& picture, const std::function<void(QPainter&)>& paint) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const int w = picture.width(), h = picture.height();
  // Taken once before the bands start, because bits() may detach the picture; the bands then wrap
  // this one buffer without copying.
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runPaintingInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    QImage target(bits, w, h, stride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    if (begin > 0 || end < h) painter.setClipRect(QRect(0, begin, w, end - begin));
    paint(painter);
  });
}

}  // namespace kd
