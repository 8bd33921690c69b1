#pragma once

// The per-pixel passes of the effect rows: visit every pixel of a premultiplied ARGB32 image in
// row bands on the shared effects pool (inline from inside a band). The visitor gets the pixel by
// reference with its position and may read anything no band writes. Any thread.

#include <QImage>

#include <memory>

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

// Visits each row in groups of N pixels, group(first, x, y) with first pointing at pixel x of row
// y, and the pixels after the last whole group one by one, single(pixel, x, y). For passes that
// work on N pixels at once in lanes. Row bands on the shared effects pool, as forEachPixelInBands.
template <int N, typename Group, typename Single>
void forEachPixelGroupInBands(QImage& image, Group&& group, Single&& single) {
  const int w = image.width();
  uchar* bits = image.bits();  // detaches once, before the bands start
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      int x = 0;
      for (; x + N <= w; x += N) group(line + x, x, y);
      for (; x < w; ++x) single(line[x], x, y);
    }
  });
}

// Replaces every pixel by map(pixel, x, y), which depends on the pixel's value and keyAt(x, y)
// alone: a run of pixels equal in both (flat areas, bars, graphics, transparent surroundings) is
// mapped once, the same bytes as mapping each of them. keyAt returns something comparable by ==.
template <typename KeyAt, typename Map>
void mapPixelsByKeyInBands(QImage& image, KeyAt&& keyAt, Map&& map, int rowsPerBand = kRowsPerBand) {
  const int w = image.width();
  if (w <= 0) return;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(image.height(), rowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      quint32 lastIn = line[0];
      auto lastKey = keyAt(0, y);
      quint32 lastOut = map(lastIn, 0, y);
      for (int x = 0; x < w; ++x) {
        const quint32 px = line[x];
        const auto key = keyAt(x, y);
        if (px != lastIn || !(key == lastKey)) {
          lastIn = px;
          lastKey = key;
          lastOut = map(px, x, y);
        }
        line[x] = lastOut;
      }
    }
  });
}

// Source-over of premultiplied s onto d, as QPainter blends an untransformed ARGB32 image: s
// where it is opaque, d where s is clear, else s + d * (255 - alpha(s)) / 255 in Qt's rounding.
inline quint32 sourceOverPixel(quint32 s, quint32 d) {
  if (s >= 0xFF000000u) return s;
  if (s == 0) return d;
  const quint32 k = 255 - (s >> 24);
  quint32 rb = (d & 0x00FF00FFu) * k;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
  quint32 ag = ((d >> 8) & 0x00FF00FFu) * k;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
  return s + (ag | rb);
}

// double(c) / a for every byte c and alpha a >= 1, exactly as dividing gives it: the passes that
// unpremultiply read it in place of three divisions a pixel. Opaque pictures touch one row.
inline double straightChannel(int c, int a) {
  static const std::unique_ptr<double[]> table = [] {
    auto t = std::make_unique<double[]>(256 * 256);
    for (int alpha = 1; alpha < 256; ++alpha)
      for (int v = 0; v < 256; ++v) t[size_t(alpha) * 256 + size_t(v)] = double(v) / alpha;
    return t;
  }();
  return table[size_t(a) * 256 + size_t(c)];
}

// mapPixelsByKeyInBands for a map(pixel) of the pixel's value alone.
template <typename Map>
void mapPixelsInBands(QImage& image, Map&& map, int rowsPerBand = kRowsPerBand) {
  mapPixelsByKeyInBands(
      image, [](int, int) { return 0; }, [&map](quint32 px, int, int) { return map(px); }, rowsPerBand);
}

}  // namespace kd
