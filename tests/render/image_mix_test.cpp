#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "render/image_mix.h"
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

}  // namespace
}  // namespace kd
