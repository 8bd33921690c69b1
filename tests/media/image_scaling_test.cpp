// The sharp scaler against a plain double-precision Lanczos of three lobes with the same edge rule:
// enlargements and reductions of a noisy picture with see-through parts, down to a single pixel.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "media/image_scaling.h"

namespace kd {
namespace {

// At zero the quotient would be 0/0, so its limit 1 is returned; from three onwards the window is
// zero. Between them the value can be negative, about -0.135 at 1.5, which is why results can
// leave the range 0 to 255.
double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

// Per output position the normalised weight of every source index.
std::vector<std::vector<double>> weights(int from, int to) {
  // When reducing, the kernel widens by the reduction factor so that every source pixel
  // contributes: 80 to 23 gives a stretch of about 3.48 and a reach of about 10.4 pixels to each
  // side. Enlarging keeps the stretch at 1.
  const double scale = double(to) / from, stretch = std::max(1.0, 1 / scale);
  std::vector<std::vector<double>> all(size_t(to), std::vector<double>(size_t(from), 0.0));
  for (int x = 0; x < to; ++x) {
    // Pixel centres lie at half positions. From 1 to 5 pixels, output 0 has its centre at 0.5 / 5
    // - 0.5 = -0.4, and its taps run from -4 to 3.
    const double centre = (x + 0.5) / scale - 0.5;
    double sum = 0;
    for (int i = int(std::floor(centre - 3 * stretch)); i <= int(std::ceil(centre + 3 * stretch)); ++i) {
      const double w = lanczos3((i - centre) / stretch);
      // This is the edge rule: a tap outside the picture reads the nearest border pixel. Several
      // taps can land on one index, so the weights are added up and not assigned.
      all[size_t(x)][size_t(std::clamp(i, 0, from - 1))] += w;
      sum += w;
    }
    // Dividing by the sum makes the weights of each output position add up to 1, which keeps a
    // flat colour unchanged.
    for (double& w : all[size_t(x)]) w /= sum;
  }
  return all;
}

// Works in two passes, first across each source row and then down the columns. The middle picture
// has the new width and the old height and stays in doubles, so rounding happens once, at the end.
QImage reference(const QImage& source, QSize size) {
  const auto across = weights(source.width(), size.width()), down = weights(source.height(), size.height());
  std::vector<double> middle(size_t(source.height()) * size_t(size.width()) * 4, 0.0);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      for (int i = 0; i < source.width(); ++i) {
        // The raw words are premultiplied, so colour is weighted by its alpha and see-through
        // pixels do not bleed into their neighbours.
        const QRgb p = reinterpret_cast<const QRgb*>(source.constScanLine(y))[i];
        const double w = across[size_t(x)][size_t(i)];
        const int channels[4] = {qBlue(p), qGreen(p), qRed(p), qAlpha(p)};
        for (int c = 0; c < 4; ++c) middle[(size_t(y) * size_t(size.width()) + size_t(x)) * 4 + size_t(c)] += w * channels[c];
      }
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      int v[4];
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int j = 0; j < source.height(); ++j)
          sum += down[size_t(y)][size_t(j)] * middle[(size_t(j) * size_t(size.width()) + size_t(x)) * 4 + size_t(c)];
        v[c] = std::clamp(int(std::lround(sum)), 0, 255);
      }
      // Ringing can push a colour above its alpha, which a premultiplied pixel must not have. This
      // needs the final alpha, the last channel computed above, hence the separate loop.
      for (int c = 0; c < 3; ++c) v[c] = std::min(v[c], v[3]);
      out.setPixel(x, y, qRgba(v[2], v[1], v[0], v[3]));
    }
  return out;
}

// Noise over opaque and see-through halves, with a hard edge between them: the lobes ring there.
QImage noisyPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int alpha = x < width / 2 ? 255 : int(random() % 256);
      // The modulus alpha + 1 keeps each colour at or below alpha, as premultiplied pixels
      // require; with alpha 0 it yields 0.
      const auto channel = [&] { return int(random() % unsigned(alpha + 1)); };
      image.setPixel(x, y, qRgba(channel(), channel(), channel(), alpha));
    }
  return image;
}

TEST(SharpScaling, MatchesAPlainLanczosWithinALevel) {
  const struct {
    QSize from, to;
  } cases[] = {
      {{61, 37}, {130, 81}},  // enlarged, as a reframed clip is
      {{80, 45}, {23, 14}},   // reduced: the filter widens
      {{40, 30}, {41, 90}},   // barely wider, much taller
      {{1, 1}, {5, 3}},       // a single pixel: every tap falls past an edge
      {{3, 1}, {64, 2}},
      {{50, 2}, {1, 1}},
  };
  for (const auto& c : cases) {
    const QImage source = noisyPicture(c.from.width(), c.from.height());
    const QImage scaled = scaleImageSharp(source, c.to);
    ASSERT_EQ(scaled.size(), c.to);
    ASSERT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage expected = reference(source, c.to);
    // The largest difference over all channels is collected and checked once per case, so a
    // mismatch gives one message with both sizes and not one for each pixel.
    int worst = 0;
    for (int y = 0; y < c.to.height(); ++y)
      for (int x = 0; x < c.to.width(); ++x) {
        const QRgb a = scaled.pixel(x, y), b = expected.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        ASSERT_LE(qRed(a), qAlpha(a));
        ASSERT_LE(qGreen(a), qAlpha(a));
        ASSERT_LE(qBlue(a), qAlpha(a));
      }
    EXPECT_LE(worst, 1) << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x" << c.to.height();
  }
}

TEST(SharpScaling, AFlatColourStaysExactAtEverySize) {
  QImage picture(640, 360, QImage::Format_ARGB32_Premultiplied);
  for (const QColor colour : {QColor(40, 120, 200), QColor(255, 255, 255), QColor(0, 0, 0, 0)}) {
    picture.fill(colour);
    const QRgb expected = qPremultiply(colour.rgba());
    for (int i = 0; i < 12; ++i) {
      // Even steps reduce, from 100x50 up to 170x80; odd steps enlarge, from 790x450 up to
      // 1690x950.
      const QSize size = i % 2 == 0 ? QSize(100 + 7 * i, 50 + 3 * i) : QSize(700 + 90 * i, 400 + 50 * i);
      const QImage scaled = scaleImageSharp(picture, size);
      ASSERT_EQ(scaled.size(), size) << i;
      // The corners depend on taps beyond the border and the centre does not, so both paths are
      // checked for exact equality.
      for (const QPoint p : {QPoint(0, 0), QPoint(size.width() / 2, size.height() / 2),
                             QPoint(size.width() - 1, size.height() - 1)})
        EXPECT_EQ(scaled.pixel(p), expected) << i;
    }
  }
}

}  // namespace
}  // namespace kd
