#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image_fixtures.h"
#include "render/image_mix.h"
#include "render/pixel_math.h"
#include "render/vignette.h"

namespace kd {
namespace {

using test::makeImage;
using test::pixelAt;
using test::uniformImage;

TEST(ImageMix, MixFactorRounding) {
  const QImage black = uniformImage(8, 8, 0xFF000000u);
  const QImage white = uniformImage(4, 4, 0xFFFFFFFFu);  // scaled to the first's size
  struct Case {
    double factor;
    quint32 expected;
  };
  const Case cases[] = {{0.001, 0xFF000000u}, {0.0, 0xFF000000u},   {-3.0, 0xFF000000u}, {0.5, 0xFF7F7F7Fu},
                        {0.25, 0xFF3F3F3Fu},  {0.999, 0xFFFFFFFFu}, {7.0, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    const QImage mixed = mixImages(black, white, c.factor);
    ASSERT_EQ(mixed.size(), QSize(8, 8));
    EXPECT_EQ(mixed.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(pixelAt(mixed, 7, 7), c.expected) << c.factor;
  }
  // Channels mix separately, alpha included.
  const QImage a = uniformImage(2, 2, 0x80402000u);
  const QImage b = uniformImage(2, 2, 0xFF00FF10u);
  EXPECT_EQ(pixelAt(mixImages(a, b, 0.5), 0, 0), 0xBF208F08u);
}

TEST(ImageMix, MissingPictures) {
  EXPECT_TRUE(mixImages(QImage(), uniformImage(2, 2, 0xFFFFFFFFu), 0.5).isNull());
  EXPECT_TRUE(blendTransitionFrames(QImage(), uniformImage(2, 2, 0u), {0.5f}, false).isNull());
  // A missing second picture fades to transparent instead of reading an empty image.
  EXPECT_EQ(pixelAt(mixImages(uniformImage(3, 3, 0xFFFFFFFFu), QImage(), 0.5), 1, 1), 0x7F7F7F7Fu);
  EXPECT_EQ(pixelAt(blendTransitionFrames(uniformImage(3, 3, 0xFFFFFFFFu), QImage(), {1.0f}, true), 1, 1),
            0u);
}

TEST(ImageMix, TransitionWeightsPerRowAndColumn) {
  const QImage black = uniformImage(5, 5, 0xFF000000u);
  const QImage white = uniformImage(5, 5, 0xFFFFFFFFu);
  const std::vector<float> weights = {0.0f, 0.5f, 1.0f};
  // Weights 0, 128, 256 and the last repeated for rows (or columns) 3 and 4.
  const quint32 expected[5] = {0xFF000000u, 0xFF7F7F7Fu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const QImage rows = blendTransitionFrames(black, white, weights, false);
  const QImage columns = blendTransitionFrames(black, white, weights, true);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pixelAt(rows, 4 - i, i), expected[i]) << "row " << i;
    EXPECT_EQ(pixelAt(columns, i, 4 - i), expected[i]) << "column " << i;
  }
  // Out-of-range and NaN weights are clamped.
  const QImage clamped = blendTransitionFrames(black, white, {-2.0f, 9.0f, std::nanf("")}, false);
  EXPECT_EQ(pixelAt(clamped, 0, 0), 0xFF000000u);
  EXPECT_EQ(pixelAt(clamped, 0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(pixelAt(clamped, 0, 2), 0xFF000000u);
  // Without weights the outgoing picture is kept.
  EXPECT_EQ(blendTransitionFrames(black, white, {}, true), black);
  EXPECT_EQ(blendTransitionFrames(black, white, {}, false), black);
}

// Each pixel blended by the formula alone, whatever its weight: what the copied runs must equal.
QImage plainWeightedBlend(const QImage& a, const QImage& b, const std::vector<float>& weights, bool perColumn) {
  QImage out(a.size(), QImage::Format_ARGB32_Premultiplied);
  const int count = static_cast<int>(weights.size());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const float v = weights[std::size_t(std::min(perColumn ? x : y, count - 1))];
      const quint32 k = quint32(std::clamp<long>(std::isnan(v) ? 0 : std::lround(std::clamp(256.0f * v, -1.0f, 257.0f)), 0, 256));
      const quint32 pa = pixelAt(a, x, y), pb = pixelAt(b, x, y);
      const quint32 rb = (((pa & 0x00FF00FFu) * (256 - k) + (pb & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
      const quint32 ag = (((pa >> 8) & 0x00FF00FFu) * (256 - k) + ((pb >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u;
      reinterpret_cast<quint32*>(out.scanLine(y))[x] = ag | rb;
    }
  return out;
}

TEST(ImageMix, TransitionWeightsMatchThePlainBlend) {
  // Runs of 0 and 1 (copies), ramps between, lone columns, and fewer weights than columns.
  const std::vector<std::vector<float>> tables = {
      {0.0f},
      {1.0f},
      {0.0f, 0.0f, 0.3f, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f},
      {1.0f, 0.999f, 0.998f, 0.5f, 0.002f, 0.001f, 0.0f},
      {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f,
       1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f,
       0.0f, 1.0f, 0.0f, 0.25f},
  };
  for (const QSize size : {QSize(37, 23), QSize(1, 5), QSize(64, 70), QSize(5, 1)}) {
    const QImage a = test::randomPremultiplied(size.width(), size.height(), 3);
    const QImage b = test::randomPremultiplied(size.width(), size.height(), 4);
    for (std::size_t t = 0; t < tables.size(); ++t) {
      // A smooth wipe's weights over every column and row, too.
      for (const bool perColumn : {true, false}) {
        std::vector<float> ramp(std::size_t(perColumn ? size.width() : size.height()));
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::clamp((0.6f * ramp.size() - i) / 5.0f, 0.0f, 1.0f);
        for (const auto& weights : {tables[t], ramp})
          EXPECT_EQ(blendTransitionFrames(a, b, weights, perColumn), plainWeightedBlend(a, b, weights, perColumn))
              << size.width() << "x" << size.height() << " table " << t << (perColumn ? " columns" : " rows");
      }
    }
  }
}

TEST(Vignette, DarkensAndLightensTowardsTheCorners) {
  QImage same = test::randomPremultiplied(90, 70, 2);
  const QImage before = same.copy();
  applyVignette(same, 0.0, 0.3, 0.5);
  EXPECT_EQ(same, before);

  QImage dark = uniformImage(100, 80, 0xFFC8C8C8u);
  applyVignette(dark, 1.0, 0.0, 1.0);
  EXPECT_EQ(pixelAt(dark, 50, 40), 0xFFC8C8C8u);  // the centre: distance 0
  EXPECT_EQ(pixelAt(dark, 0, 0), 0xFF000000u);    // the corner: full amount
  EXPECT_LT(pixelAt(dark, 25, 20) & 0xFF, 0xC8u);

  QImage light = uniformImage(100, 80, 0x80202020u);
  applyVignette(light, -1.0, 0.0, 1.0);
  EXPECT_EQ(pixelAt(light, 0, 0), 0x80808080u);  // white within the pixel's coverage
  EXPECT_TRUE(test::isValidPremultiplied(light));

  // Softness 0 is the hardest edge, 0.01.
  QImage hard = uniformImage(64, 64, 0xFFFFFFFFu);
  QImage hundredth = hard.copy();
  applyVignette(hard, 0.7, 0.5, 0.0);
  applyVignette(hundredth, 0.7, 0.5, 0.01);
  EXPECT_EQ(hard, hundredth);
}

// The vignette as first written, the falloff worked out for every pixel.
void plainVignette(QImage& image, double amount, double size, double softness) {
  const int width = image.width();
  const double cx = width * 0.5, cy = image.height() * 0.5;
  const double diagonal = std::sqrt(cx * cx + cy * cy);
  const double s0 = std::clamp(size, 0.0, 1.0), soft = std::clamp(softness, 0.01, 1.0);
  const double amt = std::clamp(amount, -1.0, 1.0);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    const double dy = y - cy;
    for (int x = 0; x < width; ++x) {
      const double dx = x - cx;
      const double t = (std::sqrt(dx * dx + dy * dy) / diagonal - s0) / soft;
      const double s = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t));
      const quint32 p = row[x];
      const int a = pixelAlpha(p);
      const double k = amt >= 0.0 ? 1.0 - amt * s : 1.0;
      const double lift = amt >= 0.0 ? 0.0 : (a / 255.0) * (-amt * s * 255.0);
      const auto channel = [&](int c) { return std::min(a, static_cast<int>(c * k + lift)); };
      row[x] = makePixel(a, channel(pixelRed(p)), channel(pixelGreen(p)), channel(pixelBlue(p)));
    }
  }
}

// The falloff read from the quarter table, four pixels at a time in double lanes, gives the bytes of
// working it out at every pixel one by one, on odd and even sizes (centres on and between pixels),
// opaque and translucent pictures.
TEST(Vignette, QuarterTableGivesThePlainBytes) {
  const std::vector<QImage> pictures = {
      test::randomPremultiplied(97, 61, 3), test::randomPremultiplied(100, 80, 4, true),
      test::randomPremultiplied(1, 1, 5),   test::randomPremultiplied(3, 7, 6),
      test::randomPremultiplied(64, 63, 8), test::randomPremultiplied(211, 140, 9)};
  const double settings[][3] = {{0.7, 0.3, 0.5}, {-0.6, 0.2, 0.8}, {1.0, 0.0, 1.0}, {-1.0, 0.0, 0.01},
                                {0.35, 1.0, 0.3}, {-0.25, 0.55, 0.0}};
  for (const QImage& picture : pictures) {
    for (const auto& s : settings) {
      QImage fast = picture.copy(), plain = picture.copy();
      applyVignette(fast, s[0], s[1], s[2]);
      plainVignette(plain, s[0], s[1], s[2]);
      EXPECT_TRUE(fast == plain) << picture.width() << "x" << picture.height() << " amount " << s[0] << " size "
                                 << s[1] << " softness " << s[2];
    }
  }
}

}  // namespace
}  // namespace kd
