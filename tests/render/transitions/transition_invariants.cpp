/*
 * Builds deterministic test pictures and runs a transition's draw function through the checks that
 * its kinds share. The pictures come from integer formulas on position and seed, so F and T can be
 * compared byte for byte at the ends, across repeated draws and across thread counts. One result
 * drawn at the current pool size serves as the reference for the others. The thread count of the
 * effects pool is shared state, changed only for the length of a scope.
 */
#include "transition_invariants.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <cstring>
#include <vector>

#include "render/row_bands.h"

namespace kd::test {

namespace {

quint32 premultiplied(int a, int r, int g, int b) {
  // Adding 127 rounds to nearest, and no channel can exceed alpha: with a = 90, c = 255 gives
  // 23077 / 255 = 90 and c = 100 gives 35.
  const auto pm = [a](int c) { return quint32((c * a + 127) / 255); };
  return (quint32(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

// fn must return pixels that are already premultiplied, since they are stored unchanged.
QImage makePicture(int width, int height, const std::function<quint32(int, int)>& fn) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = fn(x, y);
  }
  return image;
}

// Runs draw as the body of a band on the kernel pool, so every kernel inside it runs inline on that
// thread: the path a small picture, or a transition called from another kernel, takes.
QImage drawInsideBand(const TransitionDraw& draw, const QImage& from, const QImage& to, double p) {
  QImage result;
  std::vector<RowBand> bands{{0, 1}};
  const BandFunction body = [&](int, int) { result = draw(from, to, p); };
  // The body writes to the local result by reference, so the wait has to come before the return.
  startImageKernel(bands, body).waitForFinished();
  return result;
}

// Reads the old count before setting the new one and puts it back on leaving the scope, so later
// draws see the pool as it was.
struct PoolThreads {
  explicit PoolThreads(int count) : saved(effectsThreadPool()->maxThreadCount()) {
    effectsThreadPool()->setMaxThreadCount(count);
  }
  ~PoolThreads() { effectsThreadPool()->setMaxThreadCount(saved); }
  int saved;
};

}  // namespace

QImage texturedPicture(int width, int height, int seed) {
  return makePicture(width, height, [seed](int x, int y) {
    const int r = (x * 7 + y * 3 + seed * 90) & 255;
    const int g = ((x ^ y) * 5 + seed * 40) & 255;
    const int b = (y * 11 + seed * 170 + ((x / 9) & 1) * 60) & 255;
    return premultiplied(255, r, g, b);
  });
}

// Cells of 13 x 11 pixels cycle through transparent, opaque and alpha 90 to 153. The seed shifts
// the cycle, so at (0, 0) seed 0 is transparent while seed 1 is opaque, and F and T overlap in
// differing coverage.
QImage patchyPicture(int width, int height, int seed) {
  const QImage base = texturedPicture(width, height, seed);
  return makePicture(width, height, [&](int x, int y) {
    const quint32 p = reinterpret_cast<const quint32*>(base.constScanLine(y))[x];
    const int cell = ((x / 13) + (y / 11) + seed) % 3;
    if (cell == 0) return 0u;
    const int a = cell == 1 ? 255 : 90 + ((x * 3 + y) & 63);
    return premultiplied(a, int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255));
  });
}

bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  // Only the bytes of real pixels are compared, as scan lines may end in padding with arbitrary
  // content.
  const size_t rowBytes = size_t(a.width()) * size_t(a.depth() / 8);
  for (int y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) return false;
  }
  return true;
}

void expectTransitionInvariants(const QString& kind, const TransitionDraw& draw,
                                const TransitionPromises& promises) {
  SCOPED_TRACE(kind.toStdString());
  const QImage from = texturedPicture(192, 108, 0);
  const QImage to = texturedPicture(192, 108, 1);

  for (double p : {0.0, 0.1, 0.37, 0.5, 0.73, 1.0}) {
    const QImage out = draw(from, to, p);
    EXPECT_EQ(out.size(), from.size()) << "p " << p;
    EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied) << "p " << p;
  }
  // Kinds whose ends differ from the plain pictures switch these two checks off through their
  // promises.
  if (promises.fromAtZero) {
    EXPECT_TRUE(samePixels(draw(from, to, 0.0), from)) << "F at p = 0";
  }
  if (promises.toAtOne) {
    EXPECT_TRUE(samePixels(draw(from, to, 1.0), to)) << "T at p = 1";
  }

  for (double p : {0.37, 0.5}) {
    const QImage first = draw(from, to, p);
    EXPECT_TRUE(samePixels(draw(from, to, p), first)) << "repeat at p " << p;
    for (int threads : {1, 2, 8}) {
      const PoolThreads pool(threads);
      EXPECT_TRUE(samePixels(draw(from, to, p), first)) << threads << " pool threads at p " << p;
    }
    EXPECT_TRUE(samePixels(drawInsideBand(draw, from, to, p), first)) << "inline at p " << p;
  }

  // 48 rows give one band of 32: the kernels run inline and must draw what the banded run draws.
  const QImage shortFrom = texturedPicture(96, 48, 0);
  const QImage shortTo = texturedPicture(96, 48, 1);
  const QImage shortOut = draw(shortFrom, shortTo, 0.42);
  EXPECT_EQ(shortOut.size(), shortFrom.size());
  EXPECT_TRUE(samePixels(drawInsideBand(draw, shortFrom, shortTo, 0.42), shortOut)) << "48 rows";

  const QImage patchyFrom = patchyPicture(192, 108, 0);
  const QImage patchyTo = patchyPicture(192, 108, 1);
  for (double p : {0.0, 0.2, 0.5, 0.8, 1.0}) {
    const QImage out = draw(patchyFrom, patchyTo, p);
    bool valid = true;
    for (int y = 0; y < out.height() && valid; ++y) {
      const auto* row = reinterpret_cast<const quint32*>(out.constScanLine(y));
      for (int x = 0; x < out.width(); ++x) {
        const quint32 px = row[x];
        const quint32 a = px >> 24;
        // In premultiplied form a channel above its alpha is invalid; 0x80ff0000 fails, as red 255
        // exceeds alpha 128.
        if (((px >> 16) & 255) > a || ((px >> 8) & 255) > a || (px & 255) > a) {
          valid = false;
          break;
        }
      }
    }
    EXPECT_TRUE(valid) << "invalid premultiplied pixel at p " << p;
  }
}

}  // namespace kd::test
