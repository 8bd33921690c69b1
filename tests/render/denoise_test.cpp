/*
 * Checks an in-place noise filter by its visible effects first and then byte for byte against a
 * slow reference written out here. Small generated pictures show what must stay (flat colours,
 * hard edges, brightness) and what must shrink (the spread of the noise). The reference runs one
 * row pass, transposes, runs the same pass again and transposes back, so its second pass reads the
 * rounded result of the first. Pictures come from fixed seeds, and each test copies its source
 * before filtering because the filter overwrites its argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image_fixtures.h"
#include "render/denoise.h"

namespace kd {
namespace {

using test::makeImage;
using test::pixelAt;
using test::uniformImage;

// The weights add up to 1, so a grey of 120 gives 120. The colour bytes are taken as stored,
// without dividing by alpha.
double luma(quint32 p) {
  return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

// Level 128 with spread 12 draws 0 to 24 and subtracts 12, giving greys from 116 to 140. The clamp
// matters only when the level lies within the spread of 0 or 255.
QImage noisyGrey(int w, int h, int level, int spread, unsigned seed) {
  std::mt19937 rng(seed);
  return makeImage(w, h, [&](int, int) {
    const quint32 v = quint32(std::clamp(level + int(rng() % (2 * spread + 1)) - spread, 0, 255));
    return 0xFF000000u | v << 16 | v << 8 | v;
  });
}

// Mean of the squares minus the square of the mean, over green alone, which is enough for greys.
// Half the pixels at 116 and half at 140 give 16528 - 16384 = 144. The picture must have at least
// one pixel.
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

// A strength of zero or below counts as off, whatever the radius, but the format still changes in
// place.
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
  // The four quadrants change colour at column 40 and at row 33, so the row pass and the column
  // pass each meet an edge.
  QImage denoised = edge.copy();
  denoiseImage(denoised, 1.0, 0.0, 2.0);
  EXPECT_EQ(denoised, edge);
}

// A quarter of the variance means the noise has lost more than half its standard deviation.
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
      // Rounding moves a channel by at most 0.5, and therefore the weighted sum by at most 0.5 in
      // each pass. Two passes can add up to 1.0, which 1.6 leaves room for.
      ASSERT_NEAR(luma(a), luma(b), 1.6) << x << "," << y;
      spreadBefore += std::abs(qRed(a) - 120);
      spreadAfter += std::abs(qRed(b) - 120);
    }
  }
  EXPECT_LT(spreadAfter, spreadBefore / 2);
}

// Strengths stop at 1 and the radius does not go below 1. For a radius that is not a number, the
// test asks only that no colour exceeds its alpha.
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


// One pass of the filter by its definition, along the rows of a premultiplied picture: every
// window clamped to the row, the taps in order, in float as the filter computes them.
QImage plainRowPass(const QImage& image, int lumaRadius, int colourRadius, double ls, double cs) {
  const auto gaussian = [](int d, double sigma) { return float(std::exp(-double(d) * d / (2.0 * sigma * sigma))); };
  // Luma strength 0.4 gives a sigma of 12, and chroma strength 0.6 gives 36 and 48. The floor of
  // 0.01 keeps the Gaussian from dividing by zero at strength zero.
  const double lumaSigma = std::max(0.01, 30.0 * ls), colourLumaSigma = 40.0 * cs + 12.0;
  const double colourSigma = std::max(0.01, 80.0 * cs);
  // Rounds halves up, so 2.5 becomes 3, and caps at hi. The negated comparison also sends a NaN to
  // 0 before the cast to int.
  const auto round = [](float v, int hi) {
    if (!(v > -0.5f)) return 0;
    const int i = int(v);
    return std::min(v - float(i) >= 0.5f ? i + 1 : i, hi);
  };
  // Results go to a copy while windows read the source, so a filtered pixel never feeds its
  // neighbours within the pass.
  QImage out = image.copy();
  const int w = image.width();
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const quint32*>(image.constScanLine(y));
    std::vector<float> r(w), g(w), b(w), l(w), cb(w), cr(w);
    std::vector<int> li(w);
    for (int x = 0; x < w; ++x) {
      r[x] = float(qRed(in[x])), g[x] = float(qGreen(in[x])), b[x] = float(qBlue(in[x]));
      l[x] = 0.299f * r[x] + 0.587f * g[x] + 0.114f * b[x];
      // The weights compare brightness in whole steps, while the averages use the unrounded
      // values.
      li[x] = int(l[x] + 0.5f);
      cb[x] = b[x] - l[x];
      cr[x] = r[x] - l[x];
    }
    for (int k = 0; k < w; ++k) {
      // With a radius of zero the pixel's own values stand in for that average, which is how
      // either half is switched off.
      float yBar = l[k], rBar = r[k], gBar = g[k], bBar = b[k];
      if (lumaRadius > 0) {
        float sum = 0, weight = 0;
        // Near an end the window gets shorter: at k = 0 with radius 2 it has three taps. The
        // centre tap weighs 1, so the division below is always defined.
        for (int t = std::max(0, k - lumaRadius); t <= std::min(w - 1, k + lumaRadius); ++t) {
          const float u = gaussian(std::abs(li[t] - li[k]), lumaSigma);
          sum += u * l[t];
          weight += u;
        }
        yBar = sum / weight;
      }
      if (colourRadius > 0) {
        float sr = 0, sg = 0, sb = 0, weight = 0;
        for (int t = std::max(0, k - colourRadius); t <= std::min(w - 1, k + colourRadius); ++t) {
          const int e = std::min(int(std::abs(cb[t] - cb[k]) + std::abs(cr[t] - cr[k]) + 0.5f), 510);
          // A tap counts fully only if it matches in both brightness and colour, so colour does
          // not bleed over an edge visible in just one of them.
          const float v = gaussian(std::abs(li[t] - li[k]), colourLumaSigma) * gaussian(e, colourSigma);
          sr += v * r[t];
          sg += v * g[t];
          sb += v * b[t];
          weight += v;
        }
        rBar = sr / weight, gBar = sg / weight, bBar = sb / weight;
      }
      // Shifts the averaged colour to the wanted brightness: if yBar is 100 and the averaged
      // colour has luma 90, all three channels gain 10.
      const float o = yBar - (0.299f * rBar + 0.587f * gBar + 0.114f * bBar);
      const int a = qAlpha(in[k]);
      // Alpha is copied and also serves as the cap for each colour, which keeps the pixel validly
      // premultiplied.
      reinterpret_cast<quint32*>(out.scanLine(y))[k] =
          quint32(a) << 24 | quint32(round(rBar + o, a)) << 16 | quint32(round(gBar + o, a)) << 8 | quint32(round(bBar + o, a));
    }
  }
  return out;
}

QImage transposed(const QImage& image) {
  return makeImage(image.height(), image.width(), [&](int x, int y) { return pixelAt(image, y, x); });
}

// The rows, then the columns through the transposed picture.
QImage plainDenoise(const QImage& image, double ls, double cs, int radius) {
  // Colour is averaged over twice the radius: radius 2 gives up to 5 luma taps and 9 colour taps.
  const int lumaRadius = ls > 0 ? radius : 0, colourRadius = cs > 0 ? 2 * radius : 0;
  return transposed(plainRowPass(transposed(plainRowPass(image, lumaRadius, colourRadius, ls, cs)), lumaRadius,
                                 colourRadius, ls, cs));
}

// The filter's lanes (eight, four and one pixel at a time) give the plain bytes on noisy opaque and
// translucent pictures of widths around the lane counts, at the preview's and full size's radii,
// with one band or several.
TEST(Denoise, GivesThePlainBytesInAnyBands) {
  struct Case {
    int w, h;
    double luma, chroma;
    int radius;
  };
  // Width 97 leaves one pixel after groups of eight, and 23 leaves seven. In the 13 x 5 picture
  // the colour radius of 8 exceeds the height, so column windows are cut at both ends. Two cases
  // have one strength at zero.
  const Case cases[] = {{96, 70, 0.4, 0.6, 1}, {97, 66, 0.4, 0.6, 2}, {23, 41, 1.0, 0.2, 1}, {64, 9, 0.0, 0.8, 3},
                        {40, 75, 0.7, 0.0, 2}, {13, 5, 0.4, 0.6, 4},  {130, 34, 0.05, 1.0, 1}};
  for (const Case& c : cases) {
    for (bool opaque : {true, false}) {
      const QImage source = test::randomPremultiplied(c.w, c.h, unsigned(c.w + c.h), opaque);
      const QImage expected = plainDenoise(source, c.luma, c.chroma, c.radius);
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        QImage denoised = source.copy();
        denoiseImage(denoised, c.luma, c.chroma, c.radius);
        EXPECT_EQ(denoised, expected) << c.w << "x" << c.h << " radius " << c.radius << " opaque " << opaque
                                      << " processors " << processors;
      }
    }
  }
}

}  // namespace
}  // namespace kd
