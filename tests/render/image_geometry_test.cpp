#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "image_fixtures.h"
#include "render/equirectangular_view.h"
#include "render/image_geometry.h"

namespace kd {
namespace {

using test::makeImage;
using test::pixelAt;
using test::uniformImage;

TEST(ImageGeometry, Halving) {
  // Source pixel value 10 * x + y in every channel.
  const auto ramp = [](int w, int h) {
    return makeImage(w, h, [](int x, int y) {
      const quint32 v = quint32(10 * x + y);
      return v << 24 | v << 16 | v << 8 | v;
    });
  };
  const QImage halved = halveImage(ramp(4, 4));
  ASSERT_EQ(halved.size(), QSize(2, 2));
  // (0 + 10 + 1 + 11 + 2) >> 2 = 6; (20 + 30 + 21 + 31 + 2) >> 2 = 26.
  EXPECT_EQ(pixelAt(halved, 0, 0), 0x06060606u);
  EXPECT_EQ(pixelAt(halved, 1, 0), 0x1A1A1A1Au);
  EXPECT_EQ(pixelAt(halved, 1, 1), 0x1C1C1C1Cu);

  struct SizeCase {
    QSize in, out;
  };
  const SizeCase sizes[] = {
      {{5, 5}, {2, 2}}, {{3, 3}, {1, 1}}, {{1, 1}, {1, 1}}, {{1920, 1080}, {960, 540}}, {{7, 2}, {3, 1}}};
  for (const SizeCase& c : sizes)
    EXPECT_EQ(halveImage(ramp(c.in.width(), c.in.height())).size(), c.out) << c.in.width();
  // A 3 x 3 source keeps the top-left block; the odd column and row are dropped.
  EXPECT_EQ(pixelAt(halveImage(ramp(3, 3)), 0, 0), 0x06060606u);
  // A 1 x 1 source: every index clamps to the one pixel.
  EXPECT_EQ(pixelAt(halveImage(uniformImage(1, 1, 0x80402010u)), 0, 0), 0x80402010u);
  EXPECT_TRUE(halveImage(QImage()).isNull());
}

TEST(ImageGeometry, Resizing) {
  const QImage stretched = resizedImage(uniformImage(3, 2, 0xFF336699u), QSize(40, 10));
  ASSERT_EQ(stretched.size(), QSize(40, 10));
  EXPECT_EQ(stretched.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(pixelAt(stretched, 39, 9), 0xFF336699u);
  const QImage blank = resizedImage(QImage(), QSize(4, 4));
  EXPECT_EQ(pixelAt(blank, 3, 3), 0u);
  EXPECT_TRUE(resizedImage(uniformImage(2, 2, 0u), QSize(0, 5)).isNull());
}

// The one painter's smooth stretch, as the resize drew it before it used bands.
QImage onePainterResized(const QImage& source, QSize size) {
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&result);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, size.width(), size.height()), source, QRectF(0, 0, source.width(), source.height()));
  return result;
}

// Growth by powers of two goes through the bands, the rest through the one painter: noisy and
// translucent pictures, odd sizes, growth by one, two, four and eight, and mixed growth.
TEST(ImageGeometry, ResizingGivesTheOnePaintersBytes) {
  const struct {
    QSize from, to;
  } cases[] = {{{480, 270}, {1920, 1080}}, {{960, 540}, {1920, 1080}}, {{361, 203}, {722, 406}},
               {{97, 61}, {776, 488}},     {{97, 61}, {97, 61}},       {{250, 141}, {1001, 563}},
               {{181, 101}, {722, 406}},   {{120, 67}, {240, 268}},    {{3, 200}, {12, 400}}};
  for (int processors : test::kBandProcessorCounts) {
    const test::ProcessorLimit limit(processors);
    for (const auto& c : cases) {
      for (bool opaque : {true, false}) {
        const QImage source = test::randomPremultiplied(c.from.width(), c.from.height(), 7, opaque);
        EXPECT_EQ(resizedImage(source, c.to), onePainterResized(source, c.to))
            << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x" << c.to.height()
            << " opaque " << opaque << " processors " << processors;
      }
    }
  }
}

TEST(ImageGeometry, CropWithFeather) {
  const QImage source = uniformImage(20, 10, 0xFFFFFFFFu);
  QImage none = source.copy();
  cropFeathered(none, 0, 0, 0, 0, 0);
  EXPECT_EQ(none, source);

  // Left 0.5 without feather: columns whose centre lies left of W / 2 are cleared, for even
  // and odd widths.
  for (int w : {20, 9}) {
    QImage half = uniformImage(w, 3, 0xFFFFFFFFu);
    cropFeathered(half, 0.5, 0, 0, 0, 0);
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(pixelAt(half, x, 1), x + 0.5 < w / 2.0 ? 0u : 0xFFFFFFFFu) << w << ":" << x;
  }

  // Feather 4 around the line at x = 10: factor (x + 0.5 - 10) / 4 + 0.5, truncated channels.
  QImage soft = source.copy();
  cropFeathered(soft, 0.5, 0, 0, 0, 4.0);
  EXPECT_EQ(pixelAt(soft, 7, 5), 0u);            // x 7.5: factor -0.125
  EXPECT_EQ(pixelAt(soft, 8, 5), 0x1F1F1F1Fu);   // 0.125
  EXPECT_EQ(pixelAt(soft, 10, 5), 0x9F9F9F9Fu);  // 0.625
  EXPECT_EQ(pixelAt(soft, 12, 5), 0xFFFFFFFFu);  // 1.125

  // Bottom and top crop together with out-of-range fractions clamped.
  QImage rows = uniformImage(4, 10, 0xFF00FF00u);
  cropFeathered(rows, -1, 2, 0.2, 0.3, std::numeric_limits<double>::quiet_NaN());
  for (int y = 0; y < 10; ++y) EXPECT_EQ(pixelAt(rows, 0, y), 0u) << y;  // right 2 -> everything cleared
  QImage band = uniformImage(4, 10, 0xFF00FF00u);
  cropFeathered(band, 0, 0, 0.2, 0.3, 0);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(pixelAt(band, 2, y), y >= 2 && y <= 6 ? 0xFF00FF00u : 0u) << y;
}

// The crop by its definition: every pixel scaled by the smaller of its column's and its row's
// factor, channels truncated, pixels at factor 1 or more left alone.
QImage plainCrop(QImage image, double left, double right, double top, double bottom, double feather) {
  const int w = image.width(), h = image.height();
  const double lx = std::clamp(left, 0.0, 1.0) * w, rx = w * (1.0 - std::clamp(right, 0.0, 1.0));
  const double ty = std::clamp(top, 0.0, 1.0) * h, by = h * (1.0 - std::clamp(bottom, 0.0, 1.0));
  const double f = feather > 0.0 ? feather : 0.0;
  const auto factor = [f](double p, double lo, double hi) {
    if (f == 0.0) return (lo <= p && p <= hi) ? 1.0 : 0.0;
    return std::min(std::clamp((hi - p) / f + 0.5, 0.0, 1.0), std::clamp((p - lo) / f + 0.5, 0.0, 1.0));
  };
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const double k = std::min(factor(x + 0.5, lx, rx), factor(y + 0.5, ty, by));
      if (k >= 1.0) continue;
      const quint32 p = row[x];
      row[x] = quint32(int((p >> 24) * k)) << 24 | quint32(int(((p >> 16) & 0xFF) * k)) << 16 |
               quint32(int(((p >> 8) & 0xFF) * k)) << 8 | quint32(int((p & 0xFF) * k));
    }
  }
  return image;
}

// Cleared and kept runs are filled or skipped whole: the same bytes as the definition on noisy
// translucent pictures, with and without soft edges, edges that meet, and one band or several.
TEST(ImageGeometry, CropGivesThePlainBytesInAnyBands) {
  struct Case {
    int w, h;
    double left, right, top, bottom, feather;
  };
  const Case cases[] = {{97, 70, 0.1, 0.1, 0.1, 0.1, 0},    {97, 70, 0.1, 0.2, 0.15, 0.05, 6},
                        {64, 96, 0.5, 0.5, 0.0, 0.0, 0},     {64, 96, 0.45, 0.45, 0.4, 0.4, 20},
                        {33, 130, 0.0, 0.0, 0.3, 0.0, 2.5},  {33, 130, 0.02, 0.0, 0.0, 0.7, 300},
                        {1, 80, 0.3, 0.3, 0.1, 0.1, 1},      {120, 2, 0.25, 0.0, 0.0, 0.0, 0}};
  for (int processors : test::kBandProcessorCounts) {
    const test::ProcessorLimit limit(processors);
    for (const Case& c : cases) {
      for (bool opaque : {true, false}) {
        const QImage source = test::randomPremultiplied(c.w, c.h, unsigned(c.w * 31 + c.h), opaque);
        QImage cropped = source.copy();
        cropFeathered(cropped, c.left, c.right, c.top, c.bottom, c.feather);
        EXPECT_EQ(cropped, plainCrop(source, c.left, c.right, c.top, c.bottom, c.feather))
            << c.w << "x" << c.h << " feather " << c.feather << " processors " << processors;
      }
    }
  }
}

TEST(ImageGeometry, DrawTransformed) {
  const QImage source = makeImage(4, 4, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0x80008000u; });
  QImage plain = uniformImage(8, 8, 0xFF0000FFu);
  drawImageTransformed(plain, source, QTransform::fromTranslate(2, 2), 0.0, 1.0);
  EXPECT_EQ(pixelAt(plain, 2, 2), 0xFFFF0000u);  // opaque source replaces
  // Half-transparent green over blue: 0x80 + (0xFF * 128 >> 8) alpha, blue 255 * 128 >> 8.
  EXPECT_EQ(pixelAt(plain, 5, 5), 0xFF00807Fu);
  EXPECT_EQ(pixelAt(plain, 1, 1), 0xFF0000FFu);  // outside the source
  EXPECT_EQ(pixelAt(plain, 6, 6), 0xFF0000FFu);

  QImage shaded = uniformImage(8, 8, 0u);
  drawImageTransformed(shaded, source, QTransform::fromTranslate(2, 2), 1.0, 1.0);
  EXPECT_EQ(pixelAt(shaded, 2, 2), 0xFF000000u);  // black, coverage kept
  QImage faded = uniformImage(8, 8, 0u);
  drawImageTransformed(faded, source, QTransform::fromTranslate(2, 2), 0.0, 0.5);
  EXPECT_EQ(pixelAt(faded, 2, 2), 0x7F7F0000u);  // every channel times 128 >> 8

  // Nothing is drawn for transforms that throw the source away or cannot be inverted.
  const QTransform away[] = {QTransform::fromTranslate(1e12, -1e12), QTransform::fromScale(0, 1),
                             QTransform(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 0)};
  for (const QTransform& t : away) {
    QImage untouched = uniformImage(8, 8, 0xFF0000FFu);
    drawImageTransformed(untouched, source, t, 0.0, 1.0);
    EXPECT_EQ(untouched, uniformImage(8, 8, 0xFF0000FFu)) << t.m11() << " " << t.dx();
  }
  QImage zero = uniformImage(8, 8, 0xFF0000FFu);
  drawImageTransformed(zero, source, QTransform(), 0.0, 0.0);
  EXPECT_EQ(zero, uniformImage(8, 8, 0xFF0000FFu));

  // Half-pixel offsets blend neighbouring texels bilinearly.
  QImage between = uniformImage(8, 1, 0u);
  const QImage twoColumns = makeImage(2, 1, [](int x, int) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
  drawImageTransformed(between, twoColumns, QTransform::fromTranslate(3.5, 0), 0.0, 1.0);
  EXPECT_EQ(pixelAt(between, 4, 0), 0xFF7F7F7Fu);
}

// drawImageTransformed pixel by pixel in its first form: a division, a floor and a clamped texel
// read per tap, the channels one by one.
void plainDrawTransformed(QImage& destination, const QImage& source, const QTransform& transform, double shade,
                          double opacity) {
  const QTransform inv = transform.inverted();
  const int sw = source.width(), sh = source.height();
  const QRectF mapped = transform.mapRect(QRectF(0, 0, sw, sh)) &
                        QRectF(-2, -2, destination.width() + 4.0, destination.height() + 4.0);
  const QRect target = mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & destination.rect();
  const int shadeFactor = int(std::lround(256.0 * std::clamp(1.0 - shade, 0.0, 1.0)));
  const int opacityFactor = int(std::lround(256.0 * std::clamp(opacity, 0.0, 1.0)));
  const auto texel = [&](int x, int y, int shift) {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return 0;
    return int((pixelAt(source, x, y) >> shift) & 0xFF);
  };
  for (int y = target.top(); y <= target.bottom(); ++y) {
    auto* out = reinterpret_cast<quint32*>(destination.scanLine(y));
    for (int x = target.left(); x <= target.right(); ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const double w = inv.m13() * cx + inv.m23() * cy + inv.m33();
      if (w <= 1e-9) continue;
      const double sx = (inv.m11() * cx + inv.m21() * cy + inv.m31()) / w - 0.5;
      const double sy = (inv.m12() * cx + inv.m22() * cy + inv.m32()) / w - 0.5;
      if (!(sx > -1.0) || !(sy > -1.0) || !(sx < sw) || !(sy < sh)) continue;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const int fx = int((sx - x0) * 256.0), fy = int((sy - y0) * 256.0);
      int c[4];
      for (int k = 0; k < 4; ++k) {
        const int shift = 24 - 8 * k;
        const int topValue = (texel(x0, y0, shift) * (256 - fx) + texel(x0 + 1, y0, shift) * fx) >> 8;
        const int bottomValue = (texel(x0, y0 + 1, shift) * (256 - fx) + texel(x0 + 1, y0 + 1, shift) * fx) >> 8;
        c[k] = (topValue * (256 - fy) + bottomValue * fy) >> 8;
        if (k > 0 && shadeFactor <= 255) c[k] = (c[k] * shadeFactor) >> 8;
      }
      if (opacityFactor <= 255)
        for (int& v : c) v = (v * opacityFactor) >> 8;
      if (c[0] == 0) continue;
      quint32 px = 0;
      for (int k = 0; k < 4; ++k) {
        const int d = int((out[x] >> (24 - 8 * k)) & 0xFF);
        const int v = c[0] == 255 ? c[k] : std::min(255, c[k] + ((d * (256 - c[0])) >> 8));
        px |= quint32(v) << (24 - 8 * k);
      }
      out[x] = px;
    }
  }
}

TEST(ImageGeometry, DrawTransformedMatchesPlainForm) {
  // Turns, shears, mirrors, fractional moves and perspective (one whose horizon crosses the target),
  // on noisy translucent and opaque pictures of odd sizes, over a noisy translucent destination.
  QTransform perspective, horizon;
  ASSERT_TRUE(QTransform::quadToQuad(QPolygonF({{0, 0}, {61, 0}, {61, 37}, {0, 37}}),
                                     QPolygonF({{5.3, 2.1}, {70.6, 9.4}, {66.2, 51.7}, {1.4, 44.9}}), perspective));
  horizon.setMatrix(1.1, 0.05, 0.012, -0.2, 0.9, 0.004, 3.0, -2.5, 0.6);
  const QTransform transforms[] = {QTransform::fromTranslate(2.37, -1.61),
                                   QTransform().translate(40, 30).rotate(33.3).scale(1.27, 0.81).translate(-30, -18),
                                   QTransform().translate(70, 5).scale(-0.63, 1.4),
                                   QTransform(1, 0.3, 0.2, 1, -4.5, 0.25),
                                   QTransform::fromScale(1.0, 1.0),
                                   perspective,
                                   horizon};
  struct Look {
    double shade, opacity;
  };
  const Look looks[] = {{0.0, 1.0}, {0.35, 1.0}, {0.0, 0.6}, {1.0, 0.25}};
  for (bool opaque : {true, false}) {
    const QImage source = test::randomPremultiplied(61, 37, 11, opaque);
    const QImage ground = test::randomPremultiplied(83, 59, 5, false);
    for (const QTransform& t : transforms) {
      for (const Look& look : looks) {
        QImage expected = ground.copy(), drawn = ground.copy();
        plainDrawTransformed(expected, source, t, look.shade, look.opacity);
        drawImageTransformed(drawn, source, t, look.shade, look.opacity);
        EXPECT_EQ(drawn, expected) << "opaque " << opaque << " m11 " << t.m11() << " m13 " << t.m13() << " shade "
                                   << look.shade << " opacity " << look.opacity;
      }
    }
  }
}

TEST(ImageGeometry, EquirectangularView) {
  // Red is the source column, green the source row.
  const QImage source =
      makeImage(256, 128, [](int x, int y) { return 0xFF000000u | quint32(x) << 16 | quint32(y) << 8; });
  const QImage ahead = equirectangularView(source, QSize(65, 65), 0, 0, 0, 90);
  ASSERT_EQ(ahead.size(), QSize(65, 65));
  // The centre looks at (Ws / 2 - 0.5, Hs / 2 - 0.5): half way between columns 127 and 128.
  EXPECT_EQ(pixelAt(ahead, 32, 32), 0xFF804000u);
  const QImage right = equirectangularView(source, QSize(65, 65), 90, 0, 0, 90);
  EXPECT_EQ(qRed(pixelAt(right, 32, 32)), 192);  // longitude 90 degrees: column 191.5

  // Turned by 180 degrees the centre sits on the seam and wraps from the last column to the first.
  const QImage seam = makeImage(
      256, 128, [](int x, int) { return x == 255 ? 0xFFC80000u : (x == 0 ? 0xFF640000u : 0xFF000000u); });
  EXPECT_EQ(qRed(pixelAt(equirectangularView(seam, QSize(65, 65), 180, 0, 0, 90), 32, 32)), 150);

  // Looking straight up samples the top row alone.
  EXPECT_EQ(qGreen(pixelAt(equirectangularView(source, QSize(9, 9), 0, 90, 0, 10), 4, 4)), 0);

  const QImage narrow = equirectangularView(source, QSize(33, 21), 10, 5, 3, 1);
  EXPECT_EQ(equirectangularView(source, QSize(33, 21), 10, 5, 3, 0), narrow);
  EXPECT_EQ(equirectangularView(source, QSize(33, 21), 10, 5, 3, std::numeric_limits<double>::quiet_NaN()),
            narrow);
  EXPECT_EQ(equirectangularView(source, QSize(33, 21), 10, 5, 3, 200),
            equirectangularView(source, QSize(33, 21), 10, 5, 3, 179));

  const QImage blank = equirectangularView(QImage(), QSize(5, 5), 0, 0, 0, 90);
  EXPECT_EQ(pixelAt(blank, 2, 2), 0u);
  EXPECT_TRUE(equirectangularView(source, QSize(), 0, 0, 0, 90).isNull());
  // Non-finite angles do not reach the sampling indices.
  EXPECT_EQ(
      equirectangularView(source, QSize(5, 5), std::numeric_limits<double>::infinity(), 0, 0, 90).size(),
      QSize(5, 5));
}


// The view by its definition: the turned ray, its longitude and latitude, and the bilinear sample
// channel by channel in double with the seam wrapped by fmod and the poles held.
QImage plainView(const QImage& source, QSize size, double turn, double tilt, double roll, double fov) {
  constexpr double kDegree = M_PI / 180.0;
  const double t = std::tan(std::clamp(fov, 1.0, 179.0) * kDegree / 2.0);
  const double cr = std::cos(roll * kDegree), sr = std::sin(roll * kDegree), ca = std::cos(tilt * kDegree);
  const double sa = std::sin(tilt * kDegree), cu = std::cos(turn * kDegree), su = std::sin(turn * kDegree);
  const int w = size.width(), h = size.height(), ws = source.width(), hs = source.height();
  return makeImage(w, h, [&](int j, int i) {
    const double y = (1.0 - (i + 0.5) * 2.0 / h) * t * (double(h) / w), x = ((j + 0.5) * 2.0 / w - 1.0) * t;
    const double x1 = cr * x + sr * y, y1 = cr * y - sr * x, z2 = ca - sa * y1, y2 = ca * y1 + sa;
    const double bigX = cu * x1 + su * z2, bigZ = cu * z2 - su * x1;
    const double sx = (std::atan2(bigX, bigZ) / (2.0 * M_PI) + 0.5) * ws - 0.5;
    const double sy = (0.5 - std::atan2(y2, std::sqrt(bigX * bigX + bigZ * bigZ)) / M_PI) * hs - 0.5;
    const int row0 = sy < 0 ? 0 : sy > hs - 1 ? hs - 1 : int(sy);
    const int row1 = sy < 0 || sy > hs - 1 ? row0 : std::min(row0 + 1, hs - 1);
    const double fy = sy < 0 || sy > hs - 1 ? 0.0 : sy - row0;
    int col0 = int(std::fmod(std::floor(sx), double(ws)));
    if (col0 < 0) col0 += ws;
    if (col0 >= ws) col0 = 0;
    const int col1 = (col0 + 1) % ws;
    const double fx = sx - std::floor(sx);
    quint32 pixel = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const auto at = [&](int col, int row) { return double((pixelAt(source, col, row) >> shift) & 0xFF); };
      const double tv = at(col0, row0) + (at(col1, row0) - at(col0, row0)) * fx;
      const double bv = at(col0, row1) + (at(col1, row1) - at(col0, row1)) * fx;
      const double v = (bv - tv) * fy + tv;
      pixel |= quint32(!(v > -0.5) ? 0 : v >= 254.5 ? 255 : int(std::lround(v))) << shift;
    }
    return pixel;
  });
}

// The lanes give the plain bytes on noisy translucent sources for views across the seam, at the
// poles and rolled, smaller and larger than the source, with one band or several.
TEST(ImageGeometry, ViewGivesThePlainBytesInAnyBands) {
  struct Case {
    int w, h;
    double turn, tilt, roll, fov;
  };
  const Case cases[] = {{97, 61, 0, 0, 0, 90},     {64, 40, 180, 10, -20, 120}, {45, 45, -170, 85, 0, 150},
                        {130, 70, 33, -89, 45, 30}, {31, 90, 90, -30, 179, 60}};
  for (bool opaque : {true, false}) {
    const QImage source = test::randomPremultiplied(120, 60, opaque ? 3u : 4u, opaque);
    for (const Case& c : cases) {
      const QImage expected = plainView(source, QSize(c.w, c.h), c.turn, c.tilt, c.roll, c.fov);
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        EXPECT_EQ(equirectangularView(source, QSize(c.w, c.h), c.turn, c.tilt, c.roll, c.fov), expected)
            << c.w << "x" << c.h << " turn " << c.turn << " tilt " << c.tilt << " processors " << processors;
      }
    }
  }
  // Where a view looks is kept for the next frame: a kept view serves other pictures of the same size
  // and not another view of that size; views come back after others; a view too large to keep is
  // worked out in full.
  const QImage first = test::randomPremultiplied(120, 60, 5u, false);
  const QImage second = test::randomPremultiplied(120, 60, 6u, true);
  for (int round = 0; round < 2; ++round)
    for (const Case& c : {cases[1], Case{64, 40, 150, 10, -20, 120}, cases[2], cases[3], cases[1]})
      for (const QImage* source : {&first, &second})
        EXPECT_EQ(equirectangularView(*source, QSize(c.w, c.h), c.turn, c.tilt, c.roll, c.fov),
                  plainView(*source, QSize(c.w, c.h), c.turn, c.tilt, c.roll, c.fov))
            << c.w << "x" << c.h << " turn " << c.turn << " round " << round;
  const QSize large(1922, 1082);
  EXPECT_EQ(equirectangularView(second, large, 30, 10, 5, 100), plainView(second, large, 30, 10, 5, 100));
}

}  // namespace
}  // namespace kd
