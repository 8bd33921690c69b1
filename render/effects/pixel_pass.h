#pragma once

// The per-pixel passes of the effect rows: visit every pixel of a premultiplied ARGB32 image in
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

// Replaces every pixel by map(pixel), a function of the pixel's value alone: a run of equal pixels
// (flat areas, bars, graphics, transparent surroundings) is mapped once, the same bytes as
// mapping each of them.
template <typename Map>
void mapPixelsInBands(QImage& image, Map&& map, int rowsPerBand = kRowsPerBand) {
  const int w = image.width();
  if (w <= 0) return;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(image.height(), rowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      quint32 lastIn = line[0], lastOut = map(lastIn);
      for (int x = 0; x < w; ++x) {
        const quint32 px = line[x];
        if (px != lastIn) {
          lastIn = px;
          lastOut = map(px);
        }
        line[x] = lastOut;
      }
    }
  });
}

}  // namespace kd
