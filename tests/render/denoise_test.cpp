#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "image_fixtures.h"
#include "render/denoise.h"

namespace kd {
namespace {

using test::makeImage;
using test::pixelAt;
using test::uniformImage;

double luma(quint32 p) {
  return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

QImage noisyGrey(int w, int h, int level, int spread, unsigned seed) {
  std::mt19937 rng(seed);
  return makeImage(w, h, [&](int, int) {
    const quint32 v = quint32(std::clamp(level + int(rng() % (2 * spread + 1)) - spread, 0, 255));
    return 0xFF000000u | v << 16 | v << 8 | v;
  });
}

double variance(const QImage& image) {
  double sum = 0, squares = 0;
  const int n = image.width() * image.height();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double v = qGreen(pixelAt(image, x, y));
      sum += v;
      squares += v * v;
    }
  }
  return squares / n - (sum / n) * (sum / n);
}

TEST(Denoise, NoStrengthOnlyConverts) {
  QImage rgb(30, 20, QImage::Format_RGB32);
  rgb.fill(0xFF345678u);
  denoiseImage(rgb, 0.0, -3.0, 4.0);
  EXPECT_EQ(rgb.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(pixelAt(rgb, 5, 5), 0xFF345678u);
}

TEST(Denoise, UniformPicturesAndHardEdgesSurvive) {
  for (quint32 colour : {0xFFC83214u, 0x80402010u, 0xFF000000u}) {
    QImage flat = uniformImage(70, 40, colour);
    denoiseImage(flat, 1.0, 1.0, 3.0);
    EXPECT_EQ(flat, uniformImage(70, 40, colour)) << std::hex << colour;
  }
  // Black next to white: the luma weight across the edge (difference 255, sigma 30) is nil.
  const QImage edge =
      makeImage(80, 66, [](int x, int y) { return (x < 40) != (y < 33) ? 0xFFFFFFFFu : 0xFF000000u; });
  QImage denoised = edge.copy();
  denoiseImage(denoised, 1.0, 0.0, 2.0);
  EXPECT_EQ(denoised, edge);
}

TEST(Denoise, SmoothsNoiseAndKeepsLumaUnderChroma) {
  QImage noisy = noisyGrey(120, 90, 128, 12, 5);
  const double before = variance(noisy);
  denoiseImage(noisy, 1.0, 0.0, 2.0);
  EXPECT_LT(variance(noisy), before / 4);

  // Colour noise only: every pixel keeps its brightness (to rounding), the colour evens out.
  std::mt19937 rng(8);
  const QImage colourful = makeImage(96, 80, [&](int, int) {
    const int r = 120 + int(rng() % 31) - 15, b = 120 + int(rng() % 31) - 15;
    return 0xFF000000u | quint32(r) << 16 | 120u << 8 | quint32(b);
  });
  QImage smoothed = colourful.copy();
  denoiseImage(smoothed, 0.0, 1.0, 2.0);
  double spreadBefore = 0, spreadAfter = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 96; ++x) {
      const quint32 a = pixelAt(colourful, x, y), b = pixelAt(smoothed, x, y);
      ASSERT_NEAR(luma(a), luma(b), 1.6) << x << "," << y;
      spreadBefore += std::abs(qRed(a) - 120);
      spreadAfter += std::abs(qRed(b) - 120);
    }
  }
  EXPECT_LT(spreadAfter, spreadBefore / 2);
}

TEST(Denoise, ClampsItsSettings) {
  const QImage noisy = noisyGrey(50, 40, 90, 30, 3);
  QImage strong = noisy.copy(), one = noisy.copy();
  denoiseImage(strong, 7.0, 9.0, 2.0);
  denoiseImage(one, 1.0, 1.0, 2.0);
  EXPECT_EQ(strong, one);
  QImage tiny = noisy.copy(), unit = noisy.copy();
  denoiseImage(tiny, 0.6, 0.3, 0.4);
  denoiseImage(unit, 0.6, 0.3, 1.0);
  EXPECT_EQ(tiny, unit);
  // A one-pixel-wide picture: every window is clamped to its single column.
  QImage column = noisyGrey(1, 50, 100, 20, 4);
  denoiseImage(column, 1.0, 1.0, 50.0);
  EXPECT_EQ(column.size(), QSize(1, 50));
  QImage soft = test::randomPremultiplied(40, 40, 6);
  denoiseImage(soft, 1.0, 1.0, std::nan(""));
  EXPECT_TRUE(test::isValidPremultiplied(soft));
  QImage none;
  denoiseImage(none, 1.0, 1.0, 2.0);
  EXPECT_TRUE(none.isNull());
}

}  // namespace
}  // namespace kd
