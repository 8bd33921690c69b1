#pragma once

// The per-pixel pass of the effect rows: visits every pixel of a premultiplied ARGB32 image in
// row bands on the shared effects pool (inline from inside a band). The visitor gets the pixel by
// reference with its position and may read anything no band writes. Any thread.

#include <QImage>

#include "render/row_bands.h"

namespace kd {

template <typename Visit>
void forEachPixelInBands(QImage& image, Visit&& visit, int rowsPerBand = kRowsPerBand) {
  const int w = image.width();
  uchar* bits = image.bits();  // detaches once, before the bands start
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(image.height(), rowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      for (int x = 0; x < w; ++x) visit(line[x], x, y);
    }
  });
}

}  // namespace kd
