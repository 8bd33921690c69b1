// The kinds the renderer draws with pixel kernels: wipe, iris, blur, glitch, pixelate and burn.

#include <gtest/gtest.h>

#include <QThread>

#include <set>

#include "model/transition.h"
#include "render/transitions/burn_transition.h"
#include "render/transitions/kernel_transitions.h"
#include "render/transitions/transition_renderer.h"
#include "transition_invariants.h"

namespace kd {
namespace {

using test::samePixels;
using test::texturedPicture;

constexpr quint32 kRed = 0xffff0000u;
constexpr quint32 kBlue = 0xff0000ffu;

QImage uniform(QSize size, quint32 pixel) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(pixel);
  return image;
}

quint32 at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

Transition kind(const QString& type, std::map<QString, double> params = {}) {
  Transition t;
  t.type = type;
  t.params = std::move(params);
  return t;
}

TEST(KernelTransitions, WipeEdgeAndDirection) {
  const QImage red = uniform(QSize(100, 40), kRed);
  const QImage blue = uniform(QSize(100, 40), kBlue);
  // Softness 0 is a hard edge: T exactly where x + 0.5 < E = 100 p.
  const QImage hard = renderTransition(red, blue, kind("wipe", {{"softness", 0.0}}), 0, 0.5);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(at(hard, x, 20), x < 50 ? kBlue : kRed) << x;
  // Direction 1 starts at the right.
  const QImage fromRight = renderTransition(red, blue, kind("wipe", {{"softness", 0.0}, {"direction", 1.0}}), 0, 0.1);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(at(fromRight, x, 3), x >= 90 ? kBlue : kRed) << x;
  // Direction 2 runs down the rows; the soft ramp blends in between.
  const QImage down = renderTransition(red, blue, kind("wipe", {{"softness", 0.5}, {"direction", 2.0}}), 0, 0.5);
  EXPECT_EQ(at(down, 50, 0), kBlue);
  EXPECT_EQ(at(down, 50, 39), kRed);
  EXPECT_NE(at(down, 50, 20), kRed);
  EXPECT_NE(at(down, 50, 20), kBlue);
  // p = 0 and p = 1 for any softness, out-of-range softness clamped.
  for (double softness : {0.0, 0.3, 1.0, 7.0, -2.0}) {
    EXPECT_TRUE(samePixels(renderTransition(red, blue, kind("wipe", {{"softness", softness}}), 0, 0.0), red));
    EXPECT_TRUE(samePixels(renderTransition(red, blue, kind("wipe", {{"softness", softness}}), 0, 1.0), blue));
  }
}

// The iris used to end with its corners at about 60 % of T, and the next clip jumped in.
TEST(KernelTransitions, IrisCoversThePictureAtTheEnd) {
  for (QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
    const QImage from = uniform(size, kRed);
    const QImage to = uniform(size, kBlue);
    for (double p : {1.0, 29.5 / 30.0})
      EXPECT_TRUE(samePixels(renderTransition(from, to, kind("iris"), 0, p), to)) << size.width() << " p " << p;
  }
  // At p = 0 only the pixels within 0.92 of the centre show T: the middle four of an even picture.
  const QImage small = renderTransition(uniform(QSize(8, 6), kRed), uniform(QSize(8, 6), kBlue), kind("iris"), 0, 0.0);
  int blue = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) blue += at(small, x, y) == kBlue;
  EXPECT_EQ(blue, 4);
  EXPECT_EQ(at(small, 3, 2), kBlue);
  EXPECT_EQ(at(small, 4, 3), kBlue);
}

TEST(KernelTransitions, GlitchTearsTAfterTheCut) {
  const QImage red = uniform(QSize(200, 120), kRed);
  const QImage blue = uniform(QSize(200, 120), kBlue);
  const QImage mid = renderTransition(red, blue, kind("glitch"), 0, 0.5);
  for (int y = 0; y < 120; y += 7)
    for (int x = 0; x < 200; x += 13) ASSERT_EQ(at(mid, x, y), kBlue) << x << "," << y;
  // On a textured picture the strips shift and fringe at full strength.
  const QImage textured = texturedPicture(200, 120, 1);
  EXPECT_FALSE(samePixels(renderTransition(red, textured, kind("glitch"), 0, 0.5), textured));
}

TEST(KernelTransitions, PixelateCells) {
  const QImage source = texturedPicture(50, 30, 0);
  EXPECT_TRUE(samePixels(pixelateImage(source, 1.4), source));
  EXPECT_TRUE(samePixels(pixelateImage(source, 1.0), source));

  // 3 x 1000 with block 10: one column of cells, 100 rows of them, each the rounded mean.
  const QImage tall = test::texturedPicture(3, 1000, 1);
  const QImage cells = pixelateImage(tall, 10.0);
  ASSERT_EQ(cells.size(), tall.size());
  int runs = 0;
  for (int y = 0; y < 1000; ++y) {
    EXPECT_EQ(at(cells, 0, y), at(cells, 2, y));
    if (y == 0 || at(cells, 0, y) != at(cells, 0, y - 1)) ++runs;
  }
  EXPECT_LE(runs, 100);
  EXPECT_GE(runs, 90);  // neighbouring cells may happen to share a mean
  for (int y = 0; y < 1000; y += 10)
    for (int k = 1; k < 10; ++k) ASSERT_EQ(at(cells, 1, y + k), at(cells, 1, y)) << y;

  // A cell's value is the mean of its pixels, rounded per channel.
  const QImage two = [] {
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, 0xff000000u);
    image.setPixel(1, 0, 0xff030201u);
    return image;
  }();
  EXPECT_EQ(at(pixelateImage(two, 2.0), 0, 0), 0xff020101u);
}

TEST(KernelTransitions, BurnNoiseMapSizesAndCache) {
  EXPECT_EQ(burnNoiseMapSmallSize(QSize(1920, 1080)), QSize(96, 54));
  EXPECT_EQ(burnNoiseMapSmallSize(QSize(100, 1)), QSize(96, 8));
  EXPECT_EQ(burnNoiseMapSmallSize(QSize(1080, 1920)), QSize(96, 170));

  const QImage map = burnNoiseMap(QSize(1920, 1080));
  EXPECT_EQ(map.size(), QSize(1920, 1080));
  EXPECT_EQ(map.format(), QImage::Format_Grayscale8);
  // The same size again is the thread's kept picture; another size replaces it.
  EXPECT_EQ(burnNoiseMap(QSize(1920, 1080)).cacheKey(), map.cacheKey());
  const QImage line = burnNoiseMap(QSize(100, 1));
  EXPECT_EQ(line.size(), QSize(100, 1));
  EXPECT_NE(burnNoiseMap(QSize(1920, 1080)).cacheKey(), map.cacheKey());

  // Another thread draws its own, with the same bytes: the noise depends only on the size.
  QImage other;
  QThread* thread = QThread::create([&other] { other = burnNoiseMap(QSize(1920, 1080)); });
  thread->start();
  thread->wait();
  delete thread;
  EXPECT_NE(other.cacheKey(), burnNoiseMap(QSize(1920, 1080)).cacheKey());
  EXPECT_TRUE(samePixels(other, burnNoiseMap(QSize(1920, 1080))));

  // The stretch spans the full range, and the centre burns first.
  int lo = 255, hi = 0;
  for (int y = 0; y < 1080; y += 5) {
    for (int x = 0; x < 1920; x += 5) {
      lo = std::min(lo, int(map.constScanLine(y)[x]));
      hi = std::max(hi, int(map.constScanLine(y)[x]));
    }
  }
  EXPECT_LE(lo, 8);
  EXPECT_GE(hi, 247);
  EXPECT_LT(map.constScanLine(540)[960], map.constScanLine(5)[5]);
}

// The scorch used to add red and green beyond a faint pixel's alpha: not a valid premultiplied pixel,
// which Qt's source-over then wraps to dark over a bright lower track.
TEST(KernelTransitions, BurnKeepsFaintPixelsValid) {
  const QImage faint = uniform(QSize(192, 108), 0x0a0a0a0au);
  const QImage clear = uniform(QSize(192, 108), 0u);
  bool scorched = false;
  for (double p = 0.0; p <= 1.0; p += 0.05) {
    const QImage out = renderTransition(faint, clear, kind("burn"), 0, p);
    for (int y = 0; y < out.height(); ++y) {
      for (int x = 0; x < out.width(); ++x) {
        const quint32 px = at(out, x, y);
        const quint32 a = px >> 24;
        ASSERT_LE((px >> 16) & 255, a) << p;
        ASSERT_LE((px >> 8) & 255, a) << p;
        ASSERT_LE(px & 255, a) << p;
        if (a == 10 && px != 0x0a0a0a0au) scorched = true;
      }
    }
  }
  EXPECT_TRUE(scorched);
  // Opaque pictures scorch as before: red and green rise ahead of the rim.
  const QImage grey = uniform(QSize(192, 108), 0xff404040u);
  const QImage out = renderTransition(grey, uniform(QSize(192, 108), kBlue), kind("burn"), 0, 0.3);
  std::set<quint32> seen;
  for (int y = 0; y < 108; ++y)
    for (int x = 0; x < 192; ++x) seen.insert(at(out, x, y));
  EXPECT_TRUE(seen.count(kBlue));
  EXPECT_TRUE(seen.count(0xff404040u));
  EXPECT_GT(seen.size(), 10u);
}

TEST(KernelTransitions, BlurDissolvesThroughABlur) {
  const QImage from = texturedPicture(200, 100, 0);
  const QImage to = texturedPicture(200, 100, 1);
  const QImage exact = renderTransition(from, to, kind("blur"), 0, 0.5);
  const QImage fast = renderTransition(from, to, kind("blur"), 1, 0.5);
  EXPECT_EQ(fast.size(), from.size());
  EXPECT_FALSE(samePixels(exact, renderTransition(from, to, kind("crossfade"), 0, 0.5)));
  // Both are blurs of the same mix: close, not necessarily equal.
  int worst = 0;
  for (int y = 10; y < 90; ++y) {
    for (int x = 10; x < 190; ++x) {
      const quint32 a = at(exact, x, y), b = at(fast, x, y);
      for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    }
  }
  EXPECT_LT(worst, 60);
}

}  // namespace
}  // namespace kd
