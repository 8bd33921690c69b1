/*
 * doubledPaintedPart trims the layer to paintedBounds plus a margin, then lets several threads
 * take bands from a shared counter. Each thread scales its own strip and copies only the band's
 * own rows into the result, so no two write the same row and no lock is needed.
 * doubleBytesSaturating stands apart and changes its image in place.
 */
#include "render/titles/layer_doubling.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/core/paint_threads.h"

namespace kd {

namespace {

// Source rows a band doubles, and the rows of its neighbours it reads besides them.
constexpr int kBandRows = 32;
constexpr int kOverlap = 2;

bool rowIsClear(const quint32* row, int width) {
  for (int x = 0; x < width; ++x)
    if (row[x] != 0) return false;
  return true;
}

}  // namespace

QRect paintedBounds(const QImage& image) {
  const int w = image.width(), h = image.height();
  int top = 0, bottom = h - 1;
  const auto row = [&](int y) { return reinterpret_cast<const quint32*>(image.constScanLine(y)); };
  while (top < h && rowIsClear(row(top), w)) ++top;
  // Must come before the search from below, which has no limit of its own and relies on a painted
  // row to stop it.
  if (top == h) return {};
  while (rowIsClear(row(bottom), w)) --bottom;
  // Each row is searched only as far as the edges found so far, since only a pixel beyond them can
  // widen the box.
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const quint32* r = row(y);
    int x = 0;
    while (x < left && r[x] == 0) ++x;
    left = std::min(left, x);
    int e = w - 1;
    while (e > right && r[e] == 0) --e;
    right = std::max(right, e);
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

DoubledPart doubledPaintedPart(const QImage& layer) {
  const QRect painted = paintedBounds(layer);
  if (painted.isEmpty()) return {};
  // The margin keeps the soft edge that smoothing spreads past the painted pixels, cut off at the
  // layer's border.
  const QRect part = painted.adjusted(-kOverlap, -kOverlap, kOverlap, kOverlap).intersected(layer.rect());
  DoubledPart result;
  result.at = 2 * part.topLeft();
  result.image = QImage(2 * part.size(), QImage::Format_ARGB32_Premultiplied);
  const int bands = (part.height() + kBandRows - 1) / kBandRows;
  std::atomic<int> next{0};
  runOnPaintThreads(std::min(bands, QThread::idealThreadCount()), [&] {
    // next++ hands each band to exactly one thread, however many run.
    for (int band = next++; band < bands; band = next++) {
      const int begin = part.top() + band * kBandRows;
      const int end = std::min(begin + kBandRows, part.bottom() + 1);
      const int from = std::max(begin - kOverlap, part.top());
      const int to = std::min(end + kOverlap, part.bottom() + 1);
      const QImage strip = layer.copy(QRect(part.left(), from, part.width(), to - from));
      const QImage doubled =
          strip.scaled(2 * strip.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      // With part.top() = 10, band 1 has begin 42 and from 40: doubled row 84 is row 4 of the
      // strip and row 64 of the result. The overlap rows are left out, as their outer neighbours
      // were missing when scaled.
      for (int y = 2 * begin; y < 2 * end; ++y) {
        std::memcpy(result.image.scanLine(y - 2 * part.top()), doubled.constScanLine(y - 2 * from),
                    size_t(doubled.bytesPerLine()));
      }
    }
  });
  return result;
}

void doubleBytesSaturating(QImage& image) {
  const int bytes = image.width() * 4;
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    int x = 0;
#if defined(__SSE2__)
    // Sixteen bytes at once, with an add that stops at 255; the loop below does the rest of the
    // row by the same rule, 100 to 200 and 200 to 255.
    for (; x + 16 <= bytes; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_adds_epu8(v, v));
    }
#endif
    for (; x < bytes; ++x) row[x] = uchar(std::min(2 * int(row[x]), 255));
  }
}

}  // namespace kd
