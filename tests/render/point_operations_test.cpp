/*
 * Checks the operations that change each pixel on its own: channel tables, saturation, highlights
 * and shadows, inversion, opacity, filling and mattes. Each test builds a small premultiplied
 * picture, changes it in place and compares pixels with worked constants, with Qt's own
 * premultiplication or with a second route to the same result. The table passes are also run under
 * several processor limits, since the way the work is divided must not alter a byte. The last test
 * sends a null image through the operations.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "image_fixtures.h"
#include "render/colour_tables.h"
#include "render/point_operations.h"

namespace kd {
namespace {

using test::makeImage;
using test::pixelAt;
using test::uniformImage;

// Every valid premultiplied (alpha, channel) pair once: 256 x 256 pixels, x the channel.
QImage everyPremultipliedPixel() {
  // The row is the alpha, and x is cut to it so that red never exceeds alpha: at row 100, column
  // 200 gives red 100. Green (a - c) and blue (c / 2) are bounded by the same alpha, which keeps
  // the pixel valid while the three channels differ.
  return makeImage(256, 256, [](int x, int y) {
    const quint32 a = quint32(y);
    const quint32 c = std::min<quint32>(quint32(x), a);
    return (a << 24) | (c << 16) | ((a - c) << 8) | (c / 2);
  });
}

// By the table rule a translucent pixel is unpremultiplied before the lookup and premultiplied
// after it. With identity tables that round trip has to return the same bytes at every alpha, not
// just for opaque pixels.
TEST(PointOperations, IdentityTablesLeaveEveryPixelUnchanged) {
  QImage image = everyPremultipliedPixel();
  const QImage before = image.copy();
  const ChannelLut id = identityLut();
  applyChannelLuts(image, id, id, id);
  EXPECT_EQ(image, before);
}

TEST(PointOperations, TablesApplyToUnpremultipliedColour) {
  const ChannelLut invert = contrastLut(-2.0);  // k = -1: entry i = 255 - i
  ASSERT_EQ(invert[0], 255);
  ASSERT_EQ(invert[255], 0);
  // Opaque, half transparent, transparent; green through brightness, blue unchanged.
  QImage image = makeImage(3, 1, [](int x, int) {
    const quint32 pixels[] = {0xFF204060u, 0x80202010u, 0x00000000u};
    return pixels[x];
  });
  applyChannelLuts(image, invert, brightnessLut(1.0), identityLut());
  // Red 32 becomes 255 - 32 = 223 (0xDF), brightness 1.0 lifts green to 255, and blue 0x60 passes
  // through.
  EXPECT_EQ(pixelAt(image, 0, 0), 0xFFDFFF60u);
  // 0x20 at alpha 0x80 is 64 unpremultiplied: inverted 191, premultiplied again 96.
  EXPECT_EQ(pixelAt(image, 1, 0), 0x80608010u);
  // The inverting table maps 0 to 255, so this pixel stays 0 only because transparent pixels
  // bypass the tables.
  EXPECT_EQ(pixelAt(image, 2, 0), 0u);
}

// The pass against the rule, pixel by pixel: an opaque pixel through the tables, a translucent one
// unpremultiplied, through the tables and premultiplied again, a transparent one left alone. Rows of
// 97 pixels mix the four-pixel groups with the one-by-one tail and with translucent neighbours.
TEST(PointOperations, TablePassMatchesThePixelRule) {
  // The fixed seed repeats the same tables on every run. Random entries differ between channels
  // and follow no order, so a swapped table or a wrong index is very likely to show.
  std::mt19937 rng(5);
  ChannelLuts t;
  for (ChannelLut* table : {&t.red, &t.green, &t.blue})
    for (auto& v : *table) v = std::uint8_t(rng() % 256);
  const auto rule = [&t](QRgb p) -> QRgb {
    const int a = qAlpha(p);
    if (a == 0) return p;
    // An opaque colour is its own unpremultiplied form, so it goes straight to the tables and is
    // not premultiplied afterwards.
    const QRgb c = a == 255 ? p : qUnpremultiply(p);
    const QRgb mapped = qRgba(t.red[size_t(qRed(c))], t.green[size_t(qGreen(c))], t.blue[size_t(qBlue(c))], a);
    return a == 255 ? mapped : qPremultiply(mapped);
  };
  for (const QImage& source : {test::randomPremultiplied(97, 80, 3), test::randomPremultiplied(97, 80, 4, true),
                               everyPremultipliedPixel()}) {
    for (int processors : test::kBandProcessorCounts) {
      const test::ProcessorLimit limit(processors);
      QImage image = source.copy();
      applyChannelLuts(image, t);
      // Counting the mismatches gives one message for each picture and limit instead of up to one
      // for each of thousands of pixels.
      int wrong = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (pixelAt(image, x, y) != rule(pixelAt(source, x, y))) ++wrong;
      EXPECT_EQ(wrong, 0) << source.width() << "x" << source.height() << " processors " << processors;
    }
  }
}

// Joining two tables into one is not enough for translucent pixels, because the first pass rounds
// to premultiplied bytes. At alpha 1 a mapped value of 100 is stored as 0, so the second pass
// looks up entry 0 and not entry 100. The combined call must reproduce that rounding.
TEST(PointOperations, TwoTablePassesInOneGiveTheBytesOfTwo) {
  std::mt19937 rng(9);
  // The generator is captured by reference, so the second call continues the sequence and yields
  // different tables from the first.
  const auto randomTables = [&rng] {
    ChannelLuts t;
    for (ChannelLut* table : {&t.red, &t.green, &t.blue})
      for (auto& v : *table) v = std::uint8_t(rng() % 256);
    return t;
  };
  const ChannelLuts first = randomTables(), second = randomTables();
  const ChannelLuts brighter = {brightnessLut(0.1), brightnessLut(0.1), brightnessLut(0.1)};
  const ChannelLuts contrast = {contrastLut(0.2), contrastLut(0.2), contrastLut(0.2)};
  for (const auto& [a, b] : {std::pair{first, second}, std::pair{contrast, brighter}}) {
    for (const QImage& source : {everyPremultipliedPixel(), test::randomPremultiplied(97, 80, 3),
                                 test::randomPremultiplied(97, 80, 4, true)}) {
      QImage twice = source.copy();
      applyChannelLuts(twice, a);
      applyChannelLuts(twice, b);
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        QImage once = source.copy();
        applyChannelLutsThen(once, a, b);
        EXPECT_EQ(once, twice) << source.width() << " processors " << processors;
      }
    }
  }
}

// RGB32 has no alpha channel of its own. After the conversion the pixel must count as opaque and
// keep its colour through the identity tables.
TEST(PointOperations, OtherFormatsAreConvertedFirst) {
  QImage rgb(4, 4, QImage::Format_RGB32);
  rgb.fill(0xFF102030u);
  applyChannelLuts(rgb, identityLut(), identityLut(), identityLut());
  EXPECT_EQ(rgb.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(pixelAt(rgb, 3, 3), 0xFF102030u);
}

TEST(PointOperations, Saturation) {
  QImage grey = uniformImage(64, 70, 0xFFC84010u);
  adjustSaturation(grey, -1.0);
  // Rec. 709 luma of (200, 64, 16) is 89.45: every channel 89.
  EXPECT_EQ(pixelAt(grey, 10, 10), 0xFF595959u);

  // Both pictures start from the same pixels, so equal results show that an amount of 5 counts as
  // 1. The stronger colours must still fit within each pixel's alpha.
  QImage strong = test::randomPremultiplied(80, 80, 3);
  QImage capped = strong.copy();
  adjustSaturation(strong, 5.0);
  adjustSaturation(capped, 1.0);
  EXPECT_EQ(strong, capped);
  EXPECT_TRUE(test::isValidPremultiplied(strong));

  QImage unchanged = test::randomPremultiplied(80, 80, 4, true);
  const QImage before = unchanged.copy();
  adjustSaturation(unchanged, 0.0);
  EXPECT_EQ(unchanged, before);
}

TEST(PointOperations, HighlightsShadowsAndInversion) {
  QImage image = makeImage(3, 1, [](int x, int) {
    const quint32 pixels[] = {0xFFF0F0F0u, 0xFF101010u, 0xFF808080u};
    return pixels[x];
  });
  adjustHighlightsShadows(image, -1.0, 1.0);
  // Bright: weight hw = 2 (240/255 - 0.5) = 0.882, darkened by 0.778 * 96; dark lifted likewise.
  EXPECT_EQ(pixelAt(image, 0, 0), 0xFFA5A5A5u);
  // The weight is 2 (0.5 - 16/255) = 0.875; squared it is 0.765, and times 96 that lifts 16 by
  // 73.4 to 89 (0x59).
  EXPECT_EQ(pixelAt(image, 1, 0), 0xFF595959u);
  // For 128 the weight is only about 0.004, so the change is far below one step and the middle
  // grey stays.
  EXPECT_EQ(pixelAt(image, 2, 0), 0xFF808080u);

  // Brightening half-transparent pixels keeps them validly premultiplied.
  QImage soft = test::randomPremultiplied(70, 70, 11);
  adjustHighlightsShadows(soft, 1.0, 1.0);
  EXPECT_TRUE(test::isValidPremultiplied(soft));

  QImage inverted = makeImage(2, 1, [](int x, int) { return x == 0 ? 0xFF102030u : 0x80200000u; });
  applyImageKernelB(inverted);
  // Each colour channel becomes 255 minus itself, 16 giving 239 (0xEF), while the alpha stays 255.
  EXPECT_EQ(pixelAt(inverted, 0, 0), 0xFFEFDFCFu);
  // (32 of 128) is 63.75 unpremultiplied; inverted 191.25, times 128/255: 96; green and blue 128.
  EXPECT_EQ(pixelAt(inverted, 1, 0), 0x80608080u);
}

// Colour and alpha shrink together, as premultiplied pixels require, and factors outside 0 to 1
// act like the nearer end. The bottom right pixel is read so that the pass must have reached the
// end of the picture.
TEST(PointOperations, Opacity) {
  struct Case {
    double factor;
    quint32 expected;
  };
  // 127.5 and 63.75 round to nearest (ties to even).
  const Case cases[] = {{0.5, 0x80808080u},  {1.0, 0xFFFFFFFFu}, {2.0, 0xFFFFFFFFu},
                        {-1.0, 0x00000000u}, {0.0, 0x00000000u}, {0.25, 0x40404040u}};
  for (const Case& c : cases) {
    QImage image = uniformImage(40, 100, 0xFFFFFFFFu);
    scaleOpacity(image, c.factor);
    EXPECT_EQ(pixelAt(image, 39, 99), c.expected) << c.factor;
  }
}

TEST(PointOperations, FillKeepingAlphaMatchesQtPremultiply) {
  // One pixel for each alpha, column x holding alpha x, so a single row covers the whole range.
  QImage image = makeImage(256, 1, [](int x, int) { return quint32(x) << 24; });
  // The first colour has an alpha of 10, which must be ignored: the expected pixel takes its alpha
  // from the picture and only red, green and blue from the colour.
  for (QRgb colour : {qRgba(255, 0, 0, 10), qRgb(17, 200, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)}) {
    QImage filled = image.copy();
    fillKeepingAlpha(filled, colour);
    for (int a = 0; a < 256; ++a) {
      ASSERT_EQ(pixelAt(filled, a, 0), qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), a)))
          << "alpha " << a;
    }
  }
  // The old colour must leave no trace: full red at alpha 128 is 128, with green and blue 0.
  QImage one = uniformImage(1, 1, 0x80123456u);
  fillKeepingAlpha(one, qRgb(255, 0, 0));
  EXPECT_EQ(pixelAt(one, 0, 0), 0x80800000u);
}

TEST(PointOperations, AlphaMatte) {
  QImage image = uniformImage(4, 2, 0xFFC86432u);
  // A 2 x 1 matte stretched without smoothing: left half clear, right half opaque.
  QImage matte = makeImage(2, 1, [](int x, int) { return x == 0 ? 0u : 0xFF000000u; });
  // Matte column 0 covers image columns 0 and 1, and matte column 1 covers columns 2 and 3.
  // Smoothing would leave partly clear pixels around the middle.
  applyAlphaMatte(image, matte);
  EXPECT_EQ(pixelAt(image, 0, 0), 0u);
  EXPECT_EQ(pixelAt(image, 1, 1), 0u);
  EXPECT_EQ(pixelAt(image, 2, 0), 0xFFC86432u);
  EXPECT_EQ(pixelAt(image, 3, 1), 0xFFC86432u);

  QImage half = uniformImage(3, 3, 0xFFC86432u);
  // The matte is black, so only its alpha can matter. Red 200 becomes 100.39 and is cut to 100
  // (0x64), green 100 becomes 50 and blue 50 becomes 25.
  applyAlphaMatte(half, uniformImage(3, 3, 0x80000000u));
  // floor(c * 128 / 255).
  EXPECT_EQ(pixelAt(half, 1, 1), 0x80643219u);
}

TEST(PointOperations, NullImagesStayNull) {
  const std::pair<std::string, std::function<void(QImage&)>> operations[] = {
      {"luts", [](QImage& i) { applyChannelLuts(i, identityLut(), identityLut(), identityLut()); }},
      {"white balance", [](QImage& i) { applyWhiteBalance(i, 0.5, 0.5); }},
      {"saturation", [](QImage& i) { adjustSaturation(i, 0.5); }},
      {"highlights", [](QImage& i) { adjustHighlightsShadows(i, 0.5, 0.5); }},
      {"invert", [](QImage& i) { applyImageKernelB(i); }},
      {"opacity", [](QImage& i) { scaleOpacity(i, 0.0); }},
      {"fill", [](QImage& i) { fillKeepingAlpha(i, 0xFFFFFFFFu); }},
      {"matte", [](QImage& i) { applyAlphaMatte(i, uniformImage(2, 2, 0u)); }},
      {"convert", [](QImage& i) { toPremultipliedArgb(i); }},
  };
  for (const auto& [name, op] : operations) {
    // A new null image for each operation keeps one operation's result from reaching the next. It
    // has no size and no pixel rows, so an operation must cope with that and must not create a
    // picture.
    QImage image;
    op(image);
    EXPECT_TRUE(image.isNull()) << name;
  }
}

}  // namespace
}  // namespace kd
