#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QPainter>

#include "image_fixtures.h"
#include "render/blur.h"
#include "render/pixel_math.h"

namespace kd {
namespace {

using test::makeImage;
using test::pixelAt;
using test::uniformImage;

// A white column (vertical) or row on black in a size x size square.
QImage line(int size, int at, bool vertical) {
  return makeImage(size, size,
                   [=](int x, int y) { return (vertical ? x : y) == at ? 0xFFFFFFFFu : 0xFF000000u; });
}

QImage impulse(int w, int h, int cx, int cy) {
  return makeImage(w, h, [cx, cy](int x, int y) { return x == cx && y == cy ? 0xFFFFFFFFu : 0xFF000000u; });
}

TEST(Blur, UniformImagesStayUniform) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1920, 1080}, {14, 14}, {1, 50}, {50, 1}, {1, 1}, {100, 100}, {33, 257}};
  const double radii[] = {0.5, 2.0, 2.9, 5.0, 11.0, 30.0, 64.0, 400.0};
  const quint32 colours[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF7F3A01u, 0x80402010u, 0x00000000u};
  for (const Size& s : sizes) {
    for (double radius : radii) {
      if (s.w * s.h > 100000 && radius != 11.0 && radius != 64.0) continue;  // keep the big frame cheap
      for (quint32 colour : colours) {
        for (bool fast : {false, true}) {
          QImage image = uniformImage(s.w, s.h, colour);
          if (fast) {
            blurImageFast(image, radius);
          } else {
            blurImage(image, radius);
          }
          ASSERT_EQ(image.size(), QSize(s.w, s.h));
          ASSERT_EQ(image, uniformImage(s.w, s.h, colour))
              << s.w << "x" << s.h << " radius " << radius << (fast ? " fast" : "") << " colour " << std::hex
              << colour;
        }
      }
    }
  }
}

TEST(Blur, SmallRadiiUseWindowThreeThreeTimes) {
  QImage untouched(9, 9, QImage::Format_RGB32);
  untouched.fill(0xFF102030u);
  blurImage(untouched, 0.4);
  EXPECT_EQ(untouched.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(pixelAt(untouched, 4, 4), 0xFF102030u);

  // Three passes of a 3-wide box spread a line exactly three pixels to each side, across rows
  // and across columns alike.
  for (double radius : {0.5, 2.8}) {
    QImage across = line(15, 7, true);
    QImage down = line(15, 7, false);
    blurImage(across, radius);
    blurImage(down, radius);
    for (int i = 0; i < 15; ++i) {
      const bool inside = std::abs(i - 7) <= 3;
      EXPECT_EQ((pixelAt(across, i, 3) & 0xFF) != 0, inside) << radius << " at column " << i;
      EXPECT_EQ((pixelAt(down, 3, i) & 0xFF) != 0, inside) << radius << " at row " << i;
      EXPECT_EQ(pixelAt(across, i, 3) >> 24, 0xFFu);
    }
    EXPECT_EQ(pixelAt(across, 4, 3), pixelAt(across, 10, 3));
    EXPECT_GT(pixelAt(across, 7, 3) & 0xFF, pixelAt(across, 6, 3) & 0xFF);
  }
  // From radius sqrt(8) the half-width is 2: the spread grows to six pixels.
  QImage wider = line(15, 7, true);
  blurImage(wider, 3.0);
  EXPECT_NE(pixelAt(wider, 13, 3) & 0xFF, 0u);
  EXPECT_EQ(pixelAt(wider, 14, 3) & 0xFF, 0u);
}

TEST(Blur, EdgesAndThinImages) {
  // A one-pixel-wide gradient: clamped indices keep the ends, the middle is smoothed.
  QImage column = makeImage(1, 64, [](int, int y) { return 0xFF000000u | quint32(y * 4); });
  blurImage(column, 20.0);
  EXPECT_TRUE(test::isValidPremultiplied(column));
  for (int y = 1; y < 64; ++y) EXPECT_GE(pixelAt(column, 0, y) & 0xFF, pixelAt(column, 0, y - 1) & 0xFF);

  // Half black, half white: the blurred edge is monotone and meets in the middle.
  QImage edge = makeImage(200, 80, [](int x, int) { return x < 100 ? 0xFF000000u : 0xFFFFFFFFu; });
  blurImage(edge, 11.0);
  for (int x = 1; x < 200; ++x) EXPECT_GE(pixelAt(edge, x, 40) & 0xFF, pixelAt(edge, x - 1, 40) & 0xFF) << x;
  EXPECT_EQ(pixelAt(edge, 0, 40), 0xFF000000u);
  EXPECT_EQ(pixelAt(edge, 199, 40), 0xFFFFFFFFu);
  EXPECT_NEAR(int(pixelAt(edge, 99, 40) & 0xFF) + int(pixelAt(edge, 100, 40) & 0xFF), 255, 12);

  QImage soft = test::randomPremultiplied(150, 90, 5);
  blurImage(soft, 7.0);
  EXPECT_TRUE(test::isValidPremultiplied(soft));
}

// Three box passes each way by their plain definition: every output channel the floor of the
// clamped window's sum over its width, rows first, then columns.
QImage plainBoxBlur(QImage image, int r) {
  const int w = image.width(), h = image.height();
  for (int pass = 0; pass < 3; ++pass) {
    for (bool rows : {true, false}) {
      const QImage source = image.copy();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          quint32 out = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            int sum = 0;
            for (int k = -r; k <= r; ++k) {
              const int sx = rows ? std::clamp(x + k, 0, w - 1) : x,
                        sy = rows ? y : std::clamp(y + k, 0, h - 1);
              sum += int((pixelAt(source, sx, sy) >> shift) & 0xFF);
            }
            out |= quint32(sum / (2 * r + 1)) << shift;
          }
          reinterpret_cast<quint32*>(image.scanLine(y))[x] = out;
        }
      }
    }
  }
  return image;
}

// The passes against the plain sums on odd sizes, thin pictures and the two sum widths (windows of
// up to 257 pixels and wider); no case here takes the downscaled path.
TEST(Blur, BoxPassesGiveThePlainSums) {
  struct Case {
    int w, h;
    double radius;
    int halfWidth;
  };
  const Case cases[] = {{37, 23, 1.0, 1},    {64, 33, 3.0, 2},     {33, 64, 5.0, 3}, {101, 7, 7.0, 4},
                        {3, 90, 9.0, 5},     {90, 1, 9.0, 5},      {1, 90, 11.0, 6}, {51, 45, 9.0, 5},
                        {20, 19, 300.0, 20}, {300, 40, 400.0, 200}};
  for (const Case& c : cases) {
    const QImage picture = test::randomPremultiplied(c.w, c.h, unsigned(c.w * 31 + c.h));
    QImage blurred = picture.copy();
    blurImage(blurred, c.radius);
    EXPECT_EQ(blurred, plainBoxBlur(picture, c.halfWidth)) << c.w << "x" << c.h << " radius " << c.radius;
  }
}

TEST(Blur, FastBlurBelowEightIsTheFullBlur) {
  QImage a = test::randomPremultiplied(300, 200, 9);
  QImage b = a.copy();
  blurImage(a, 7.9);
  blurImageFast(b, 7.9);
  EXPECT_EQ(a, b);

  // On tiny images the fast blur has nothing to halve and also falls back to the full blur.
  QImage c = test::randomPremultiplied(20, 20, 10);
  QImage d = c.copy();
  blurImage(c, 40.0);
  blurImageFast(d, 40.0);
  EXPECT_EQ(c, d);

  // Large radii on a frame keep the picture's mean and its size.
  QImage frame = makeImage(1920, 1080, [](int x, int) { return x < 960 ? 0xFF000000u : 0xFFFFFFFFu; });
  blurImageFast(frame, 64.0);
  ASSERT_EQ(frame.size(), QSize(1920, 1080));
  EXPECT_LT(pixelAt(frame, 0, 540) & 0xFF, 10u);
  EXPECT_GT(pixelAt(frame, 1919, 540) & 0xFF, 245u);
  const int middle = int(pixelAt(frame, 960, 540) & 0xFF);
  EXPECT_GT(middle, 60);
  EXPECT_LT(middle, 200);
}

TEST(Blur, Sharpen) {
  QImage image = test::randomPremultiplied(120, 80, 12);
  const QImage before = image.copy();
  sharpenImage(image, 0.0, 3.0);
  EXPECT_EQ(image, before);
  sharpenImage(image, -1.0, 3.0);
  EXPECT_EQ(image, before);

  sharpenImage(image, 4.0, 2.0);
  EXPECT_TRUE(test::isValidPremultiplied(image));
  EXPECT_NE(image, before);

  // An edge gains contrast on both sides; flat areas stay as they were.
  QImage edge = makeImage(100, 70, [](int x, int) { return x < 50 ? 0xFF404040u : 0xFFC0C0C0u; });
  sharpenImage(edge, 1.0, 2.0);
  EXPECT_LT(pixelAt(edge, 49, 35) & 0xFF, 0x40u);
  EXPECT_GT(pixelAt(edge, 50, 35) & 0xFF, 0xC0u);
  EXPECT_EQ(pixelAt(edge, 5, 35), 0xFF404040u);
  EXPECT_EQ(pixelAt(edge, 95, 35), 0xFFC0C0C0u);

  // Every pixel as the plain unsharp mix with the blurred copy, on opaque and translucent noise of
  // widths around the four-pixel steps, at amounts whose mix overshoots and rounds both ways.
  for (const QSize size : {QSize(1, 3), QSize(3, 5), QSize(4, 4), QSize(7, 9), QSize(37, 23), QSize(64, 40)}) {
    for (const bool opaque : {false, true}) {
      for (const double amount : {0.35, 1.0, 2.75, 40.0}) {
        const QImage source = test::randomPremultiplied(size.width(), size.height(), 21, opaque);
        QImage blurred = source.copy();
        blurImage(blurred, 2.0);
        QImage expected = source.copy();
        for (int y = 0; y < size.height(); ++y)
          for (int x = 0; x < size.width(); ++x) {
            const quint32 p = pixelAt(source, x, y), b = pixelAt(blurred, x, y);
            const int a = pixelAlpha(p);
            const auto mix = [&](int c, int bc) { return std::min(a, roundClamped((c - bc) * amount + c, 255)); };
            reinterpret_cast<quint32*>(expected.scanLine(y))[x] =
                makePixel(a, mix(pixelRed(p), pixelRed(b)), mix(pixelGreen(p), pixelGreen(b)),
                          mix(pixelBlue(p), pixelBlue(b)));
          }
        QImage sharpened = source.copy();
        sharpenImage(sharpened, amount, 2.0);
        EXPECT_EQ(sharpened, expected) << size.width() << "x" << size.height() << (opaque ? " opaque" : "")
                                       << " amount " << amount;
      }
    }
  }
}

TEST(Blur, BinomialSoften) {
  QImage image = impulse(5, 5, 2, 2);
  applyImageKernelA(image);
  // (255 * weight + 8) >> 4 for the weights 4, 2 and 1; alpha stays opaque.
  EXPECT_EQ(pixelAt(image, 2, 2), 0xFF404040u);
  EXPECT_EQ(pixelAt(image, 1, 2), 0xFF202020u);
  EXPECT_EQ(pixelAt(image, 2, 3), 0xFF202020u);
  EXPECT_EQ(pixelAt(image, 1, 1), 0xFF101010u);
  EXPECT_EQ(pixelAt(image, 0, 0), 0xFF000000u);

  QImage thin = impulse(2, 9, 1, 4);
  const QImage before = thin.copy();
  applyImageKernelA(thin);
  EXPECT_EQ(thin, before);

  // Every pixel as the plain weighted sum with clamped edges, on translucent noise of sizes around
  // the four-pixel steps of the row loop.
  for (const QSize size : {QSize(3, 3), QSize(4, 3), QSize(5, 4), QSize(6, 40), QSize(9, 5), QSize(37, 23), QSize(64, 70)}) {
    QImage noisy = test::randomPremultiplied(size.width(), size.height(), 5);
    const QImage source = noisy.copy();
    applyImageKernelA(noisy);
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        quint32 pixel = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          int sum = 8;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              sum += (2 - std::abs(dx)) * (2 - std::abs(dy)) *
                     int((pixelAt(source, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1)) >> shift) & 0xFF);
          pixel |= quint32(sum >> 4) << shift;
        }
        reinterpret_cast<quint32*>(expected.scanLine(y))[x] = pixel;
      }
    EXPECT_EQ(noisy, expected) << size.width() << "x" << size.height();
  }
}

}  // namespace
}  // namespace kd
