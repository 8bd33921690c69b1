// Pack 2 and the first renderers of pack 3 at the settings that pin their formulas, their amount-0
// paths, and determinism with bands and inline.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../effect_fixtures.h"
#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {
namespace {

// Reads the stored 32-bit word as it is, with no bounds check and no format conversion, so the
// picture must already be in a 32-bit format and x, y must lie inside it. Colours in a
// premultiplied picture come back premultiplied.
quint32 pixelAt(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

QImage filled(QSize size, quint32 pixel) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(pixel);
  return image;
}

// Exact comparison of whole words, alpha included; it stops at the first mismatch, and a picture
// with no pixels counts as a match.
bool allPixels(const QImage& image, quint32 pixel) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (pixelAt(image, x, y) != pixel) return false;
    }
  }
  return true;
}

// The order is part of the test: the catalogue is compared with it index by index, and the preview
// check below picks out entries 3 (horror_green) and 8 (low_hp) by position. Inserting a row means
// moving those numbers too.
const char* const kPack2[] = {"esports_vivid", "frozen",    "sodium_night", "horror_green", "hdr_pop",
                              "digicam_flash", "camcorder", "xray",         "low_hp"};
const char* const kPack3[] = {"impact_frames", "liquid_chrome", "holo_foil",    "topo_lines",
                              "paper_cutout",  "replay_cam",    "security_cam", "code_rain"};

TEST(Pack2, RowsAndLooks) {
  const EffectCatalogue pack = effectPack2();
  // Asserted, not just expected, because the loop indexes kPack2 by the pack's size and would read
  // past its end if the pack grew.
  ASSERT_EQ(pack.size(), 9u);
  for (std::size_t i = 0; i < pack.size(); ++i) {
    EXPECT_EQ(pack[i].id, QLatin1String(kPack2[i]));
    EXPECT_EQ(pack[i].animatedPreview, i == 3 || i == 8) << kPack2[i];
  }
  const EffectCatalogue three = effectPack3();
  ASSERT_EQ(three.size(), 8u);
  for (std::size_t i = 0; i < three.size(); ++i) EXPECT_EQ(three[i].id, QLatin1String(kPack3[i]));

  const EffectValues sodium = test::valuesOf(QStringLiteral("sodium_night"));
  // White has luma 1, which the contrast curve leaves at 1, so it lands on the gradient's last
  // stop whatever the contrast setting: 0.93 * 255 = 237.15 gives 237 and 0.66 * 255 = 168.3 gives
  // 168. Black lands on the first stop in the same way.
  EXPECT_EQ(pixelAt(test::applied(QStringLiteral("sodium_night"), filled({4, 4}, 0xFFFFFFFFu), sodium), 0, 0),
            makePixel(255, 255, 237, 168));
  EXPECT_EQ(pixelAt(test::applied(QStringLiteral("sodium_night"), filled({4, 4}, 0xFF000000u), sodium), 0, 0),
            0xFF000000u);

  // With no glow and a flat picture without outlines, only the inverted luma is left. Black gives
  // a base of 1, tinted 0.5, 0.78 and 1: 127.5, 198.9 and 255, which round to 128, 199 and 255.
  // White gives a base of 0, so black.
  const EffectValues xray = test::valuesOf(QStringLiteral("xray"), {{"glow", 0}, {"contrast", 0}});
  EXPECT_TRUE(allPixels(test::applied(QStringLiteral("xray"), filled({40, 40}, 0xFF000000u), xray),
                        makePixel(255, 128, 199, 255)));
  EXPECT_TRUE(allPixels(test::applied(QStringLiteral("xray"), filled({40, 40}, 0xFFFFFFFFu), xray), 0xFF000000u));
}

TEST(Pack2, AmountZeroKeepsThePicture) {
  const QImage source = test::semiTransparentBox(QSize(160, 90));
  for (const char* id : {"camcorder", "digicam_flash", "esports_vivid", "frozen", "sodium_night", "horror_green",
                         "xray"}) {
    const QString name = QLatin1String(id);
    EXPECT_EQ(test::maxChannelDifference(test::applied(name, source, test::valuesOf(name, {{"amount", 0}})), source), 0)
        << id;
  }
  // Low HP keeps the colour (the edge and the red lift both scale with the amount).
  EXPECT_LE(test::maxChannelDifference(
                test::applied(QStringLiteral("low_hp"), source, test::valuesOf(QStringLiteral("low_hp"), {{"amount", 0}})),
                source),
            1);
  // The bleed averages a pixel with those to its left. Column 0 has none, so its window is the
  // pixel alone and its colour must come back unchanged even at the smallest shift.
  QImage rows = test::testsrc2Frame(QSize(64, 8));
  const QImage before = rows.copy();
  bleedColourRight(rows, 1);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(pixelAt(rows, 0, y), pixelAt(before, 0, y)) << y;
}

// Esports vivid, sodium night, horror green and frozen as first written, a pixel at a time in float: the rows must give
// these bytes.
namespace plain {

// The weights add up to 1, so a grey has its own value as luma and the desaturating steps below
// leave greys where they are.
float luma(float r, float g, float b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}
float clamp01f(float x) {
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
// Works in place through the references. Amount 0 adds exactly zero; amount 1 computes r + (tr -
// r), which in float may miss tr by a rounding, so replacing it with a direct assignment could
// change bytes.
void blendTowards(float& r, float& g, float& b, float tr, float tg, float tb, float amount) {
  r += (tr - r) * amount;
  g += (tg - g) * amount;
  b += (tb - b) * amount;
}

// Maps luma through a contrast curve onto a five-stop gradient. k is the contrast setting: it
// raises the exponent from 1 to 1.4 and scales the S-curve, so at k = 0 the luma goes to the
// gradient unchanged.
void sodiumNight(QImage& picture, float amount, float k) {
  struct Stop {
    float position, r, g, b;
  };
  // Positions must rise strictly from 0 to 1: the interpolation divides by the gap between
  // neighbouring stops, and the search assumes that they are sorted.
  static constexpr Stop kStops[] = {{0.0f, 0.0f, 0.0f, 0.0f},
                                    {0.30f, 0.26f, 0.07f, 0.01f},
                                    {0.62f, 0.95f, 0.45f, 0.06f},
                                    {0.85f, 1.00f, 0.72f, 0.22f},
                                    {1.00f, 1.00f, 0.93f, 0.66f}};
  forEachStraightPixel(picture, [amount, k](float& r, float& g, float& b, int, int) {
    const float h = std::pow(std::max(luma(r, g, b), 0.0f), 1.0f + 0.4f * k);
    // The added term is zero at 0, 0.5 and 1, negative below the middle and positive above it.
    // With k = 1, h = 0.25 becomes 0.25 - 0.089 = 0.161.
    const float s = h + 0.95f * k * h * (1.0f - h) * (2.0f * h - 1.0f);
    Stop mapped = kStops[0];
    if (s > 1.0f) {
      mapped = kStops[4];
    } else if (s > 0.0f) {
      // Finds the segment that holds s; the limit of 3 keeps kStops[i + 1] inside the table. For s
      // = 0.5 it stops at i = 1, so u = (0.5 - 0.30) / 0.32 = 0.625 and red is 0.26 + 0.69 * 0.625
      // = 0.691. A value equal to a stop stays in the lower segment with u = 1.
      int i = 0;
      while (i < 3 && s > kStops[i + 1].position) ++i;
      const Stop& lo = kStops[i];
      const Stop& hi = kStops[i + 1];
      const float u = (s - lo.position) / (hi.position - lo.position);
      mapped = {s, lo.r + (hi.r - lo.r) * u, lo.g + (hi.g - lo.g) * u, lo.b + (hi.b - lo.b) * u};
    }
    blendTowards(r, g, b, mapped.r, mapped.g, mapped.b, amount);
  });
}

// One light level is drawn for the whole frame, then each pixel is desaturated, tinted green,
// darkened by a vignette and multiplied by that light. The level depends on the context's time
// alone, so the same time gives the same frame.
void horrorGreen(QImage& picture, float amount, float flicker, const EffectContext& context) {
  // The light changes 14 times a second. The clamp comes before the integer cast, which is
  // undefined for a double out of range; 9.0e15 is below 2^53, so whole ticks up to it are exact
  // in a double. The narrowing to 32 bits then wraps, negative ticks included.
  const double ticks = std::floor(clampFinite(packSeconds(context) * 14.0, -9.0e15, 9.0e15));
  const std::uint32_t x = std::uint32_t(static_cast<std::int64_t>(ticks)) * 0x9E3779B1u;
  // Two separate draws come from one tick by mixing in different constants. The first decides
  // whether this tick is a deep drop, the second sizes the ordinary one. At flicker 1 a deep drop
  // leaves the light at 0.55, while flicker 0 holds it at 1.
  const float u1 = hashUnit(lowBiasHash(x ^ 0xD88D9DBEu));
  const float drop = u1 > 0.9f ? 0.45f : 0.18f * hashUnit(lowBiasHash(x ^ 0x45D3FFF9u));
  const float light = 1.0f - drop * flicker;
  const float width = float(picture.width()), height = float(picture.height());
  forEachStraightPixel(picture, [=](float& r, float& g, float& b, int px, int py) {
    const float y = luma(r, g, b);
    const float r1 = y + (r - y) * 0.38f, g1 = y + (g - y) * 0.38f, b1 = y + (b - y) * 0.38f;
    // mid is 1 at m = 0.5 and 0 at both black and white, so the tint weighted by it goes to the
    // midtones. Blue gets a constant 0.02 instead, which lifts black as well.
    const float m = luma(r1, g1, b1), mid = 4.0f * m * (1.0f - m);
    // The clamp must come before the power: a negative base with a fractional exponent gives NaN.
    const float r2 = std::pow(clamp01f(0.8f * r1 + 0.03f * mid), 1.4f);
    const float g2 = std::pow(clamp01f(1.02f * g1 + 0.07f * mid), 1.3f);
    const float b2 = std::pow(clamp01f(0.62f * b1 + 0.02f), 1.3f);
    // Measured from pixel centres in fractions of the width and height, so the vignette is an
    // ellipse on a wide picture. It starts at a distance of 0.2 / 1.4 = 0.143 from the centre.
    // Towards a corner the distance nears 0.707, e nears 1.44 and the factor is the floor of 0.4.
    const float dx = (float(px) + 0.5f) / width - 0.5f, dy = (float(py) + 0.5f) / height - 0.5f;
    const float e = (1.4f * std::sqrt(dx * dx + dy * dy) - 0.2f) / 0.55f;
    const float vignette = e < 0.0f ? 1.0f : (e > 1.0f ? 0.4f : 1.0f - 0.6f * smoothStep(e));
    const float c = vignette * light;
    blendTowards(r, g, b, r2 * c, g2 * c, b2 * c, amount);
  });
}

// Desaturates to 40 %, shifts towards blue, lifts the bright parts towards white by t and adds
// cold colour to the shadows by w. At lift 0 and amount 1, black has w = 1 and becomes (0.04,
// 0.11, 0.23).
void frozen(QImage& picture, float amount, float lift) {
  forEachStraightPixel(picture, [amount, lift](float& r, float& g, float& b, int, int) {
    const float y = luma(r, g, b);
    const float r1 = y + (r - y) * 0.4f, g1 = y + (g - y) * 0.4f, b1 = y + (b - y) * 0.4f;
    const float m = luma(r1, g1, b1);
    // Blue can pass 1 here: white gives 1.02 + 0.12 = 1.14. The (1 - b2) factor below is then
    // negative, so the lift pulls it back down instead of raising it further.
    const float r2 = 0.8f * r1 + 0.02f, g2 = 0.94f * g1 + 0.05f, b2 = 1.02f * b1 + 0.12f;
    const float t = 0.45f * lift * smoothStep((m - 0.3f) / 0.7f);
    const float w = (1.0f - m) * (1.0f - m);
    blendTowards(r, g, b, r2 + (1.0f - r2) * t + 0.02f * w, g2 + (1.0f - g2) * t + 0.06f * w,
                 b2 + (1.0f - b2) * t + 0.11f * w, amount);
  });
}

// The order counts: the sharpening reads neighbouring pixels and has to see the picture before the
// colour pass changes it. Its strength grows with both amount and clarity, and its radius follows
// the scale but never falls below 1.
void esportsVivid(QImage& picture, float amount, double clarity, double scale) {
  sharpenImage(picture, double(amount) * 0.9 * clarity, std::max(30.0 * scale, 1.0));
  // The pass below works on premultiplied ARGB, so the picture is brought to that format whatever
  // the sharpening left.
  toPremultipliedArgb(picture);
  forEachStraightPixel(picture, [amount](float& r, float& g, float& b, int, int) {
    // Moves the black point: 0.07 and below become 0 while 1 stays 1, because the rest is
    // stretched by 1 / 0.93.
    const float r1 = std::max((r - 0.07f) / 0.93f, 0.0f), g1 = std::max((g - 0.07f) / 0.93f, 0.0f),
                b1 = std::max((b - 0.07f) / 0.93f, 0.0f);
    const float chroma = std::max({r1, g1, b1}) - std::min({r1, g1, b1});
    // Dull colours are boosted more than vivid ones: a grey gets a factor of 1.9, a chroma of 0.5
    // gets 1.45 and a fully saturated colour 1.0, so strong colours are not pushed further out of
    // range.
    const float v = 1.0f + 0.9f * (1.0f - chroma);
    const float y1 = luma(r1, g1, b1);
    const float r2 = y1 + (r1 - y1) * v, g2 = y1 + (g1 - y1) * v, b2 = y1 + (b1 - y1) * v;
    const float y2 = luma(r2, g2, b2);
    // Split toning by luma: red loses up to 0.05 in the shadows and gains up to 0.05 in the
    // highlights, and green and blue rise only in the shadows. The 0.1 term strengthens pixels
    // that are redder than the mean of their green and blue.
    const float r3 = r2 + 0.1f * (r2 - (g2 + b2) / 2.0f) + 0.05f * y2 - 0.05f * (1.0f - y2);
    const float g3 = g2 + 0.03f * (1.0f - y2);
    const float b3 = b2 + 0.07f * (1.0f - y2);
    // An S-curve fixed at 0, 0.5 and 1, where 0.25 becomes 0.194. It also clamps, so the colour
    // blended towards lies within 0 to 1 even when the steps above left that range.
    const auto curve = [](float c) {
      return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c + 0.6f * c * (1.0f - c) * (2.0f * c - 1.0f));
    };
    blendTowards(r, g, b, curve(r3), curve(g3), curve(b3), amount);
  });
}

// The camcorder's colour bleed as first written, a pixel at a time.
void bleedColourRight(QImage& picture, int shift) {
  // Spreads each pixel's colour to the right while its brightness stays in place. Running sums of
  // red and blue minus brightness give the mean over any window with one subtraction. The sums are
  // float, so the order of the additions affects the result, and the test compares exact bytes.
  shift = std::max(shift, 1);
  const int w = picture.width();
  const std::size_t n = std::size_t(w);
  // Entry 0 of both sums is never written and stays 0, which lets the same buffers serve every row
  // without being cleared.
  std::vector<float> sumRed(n + 1), sumBlue(n + 1), brightness(n);
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int i = 0; i < w; ++i) {
      const quint32 p = line[i];
      const float l = 0.299f * float(pixelRed(p)) + 0.587f * float(pixelGreen(p)) + 0.114f * float(pixelBlue(p));
      brightness[std::size_t(i)] = l;
      sumBlue[std::size_t(i) + 1] = sumBlue[std::size_t(i)] + (float(pixelBlue(p)) - l);
      sumRed[std::size_t(i) + 1] = sumRed[std::size_t(i)] + (float(pixelRed(p)) - l);
    }
    for (int j = 0; j < w; ++j) {
      // The window is the pixel and up to shift pixels to its left, cut at the row's start: with
      // shift 3, column 1 averages two pixels and column 3 onwards four. Dividing by the real
      // count keeps the left edge from fading towards grey.
      const int start = std::max(j - shift, 0);
      const float n = float(j - start + 1), l = brightness[std::size_t(j)];
      const float red = (sumRed[std::size_t(j) + 1] - sumRed[std::size_t(start)]) / n + l;
      const float blue = (sumBlue[std::size_t(j) + 1] - sumBlue[std::size_t(start)]) / n + l;
      // Green is solved from the brightness equation, so the new colour has the old brightness l
      // until rounding and clamping.
      const float green = (l - 0.299f * red - 0.114f * blue) / 0.587f;
      // Writing in place works because the colours come from the sums and brightness taken
      // beforehand; only the alpha is still read from the line, before this pixel is replaced. The
      // clamp to a keeps each channel valid for premultiplied storage.
      const int a = pixelAlpha(line[j]);
      const auto byte = [a](float v) { return std::clamp(int(std::trunc(v + 0.5f)), 0, a); };
      line[j] = makePixel(a, byte(red), byte(green), byte(blue));
    }
  }
}

}  // namespace plain

// Shift 300 makes the window reach back to the row's start in the first 301 columns. The channel
// difference tells how far off a failure is; the equality after it compares the whole pictures.
TEST(Pack2, ColourBleedGivesThePlainBytes) {
  for (const test::NamedPicture& named : test::exactnessPictures()) {
    for (const int shift : {1, 3, 4, 12, 300}) {
      QImage fast = named.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QImage expected = fast.copy();
      bleedColourRight(fast, shift);
      plain::bleedColourRight(expected, shift);
      EXPECT_EQ(test::maxChannelDifference(fast, expected), 0) << named.name << " shift " << shift;
      EXPECT_TRUE(fast == expected) << named.name << " shift " << shift;
    }
  }
}

// One setting value drives frozen's lift and the vivid look's clarity. Only these two looks are
// held to identical bytes here; the two that use powers have a looser test of their own below.
TEST(Pack2, LooksGiveThePlainBytes) {
  for (const test::NamedPicture& sample : test::exactnessPictures()) {
    for (double amount : {1.0, 0.6}) {
      for (double setting : {0.0, 0.6, 1.0}) {
        SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(amount) + " " + std::to_string(setting));
        QImage cold = sample.picture.copy();
        plain::frozen(cold, float(amount), float(setting));
        EXPECT_EQ(test::applied(QStringLiteral("frozen"), sample.picture,
                                test::valuesOf(QStringLiteral("frozen"), {{"amount", amount}, {"lift", setting}})),
                  cold);
        QImage vivid = sample.picture.copy();
        // The 0.25 must equal the scale given to contextAt below, since it sets the sharpening
        // radius: 30 * 0.25 = 7.5.
        plain::esportsVivid(vivid, float(amount), setting, 0.25);
        EXPECT_EQ(test::applied(QStringLiteral("esports_vivid"), sample.picture,
                                test::valuesOf(QStringLiteral("esports_vivid"), {{"amount", amount}, {"clarity", setting}}),
                                test::contextAt(0.25)),
                  vivid);
      }
    }
  }
}

// "" when every pixel keeps its alpha, a clear pixel stays as the reference left it, and no colour
// channel is more than one from the reference's; else the first pixel that is not, with both words.
std::string firstBeyondOne(const QImage& got, const QImage& reference) {
  if (got.size() != reference.size()) return "sizes differ";
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const quint32 p = pixelAt(got, x, y), q = pixelAt(reference, x, y);
      const bool near = std::abs(pixelRed(p) - pixelRed(q)) <= 1 && std::abs(pixelGreen(p) - pixelGreen(q)) <= 1 &&
                        std::abs(pixelBlue(p) - pixelBlue(q)) <= 1;
      // A clear pixel is compared as a whole word, because the tolerance of one would otherwise
      // let a stray colour value through at alpha 0. Returning text makes a failed EXPECT_EQ
      // against "" print the place and both words.
      if (pixelAlpha(p) != pixelAlpha(q) || !near || (pixelAlpha(q) == 0 && p != q))
        return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p) + " for " + std::to_string(q);
    }
  }
  return "";
}

// Sodium night and horror green take their powers from a table a pixel at a time and four at a time
// alike: within one of the plain forms' std::pow on every colour, opaque and at partial alphas, and
// on the small noisy, clear and odd-sized pictures.
TEST(Pack2, TablePowerLooksStayWithinOneOfThePlainFormsOnEveryColour) {
  std::vector<test::NamedPicture> pictures = test::exactnessPictures();
  pictures.push_back({"every opaque colour", test::everyOpaqueColour()});
  pictures.push_back({"every colour at alphas", test::everyColourAtAlphas({1, 2, 77, 128, 254}, 3)});
  for (const test::NamedPicture& sample : pictures) {
    for (double amount : {0.0, 0.6, 1.0}) {
      for (double setting : {0.0, 0.6, 1.0}) {
        SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(amount) + " " + std::to_string(setting));
        QImage sodium = sample.picture.copy();
        plain::sodiumNight(sodium, float(amount), float(setting));
        EXPECT_EQ(firstBeyondOne(test::applied(QStringLiteral("sodium_night"), sample.picture,
                                               test::valuesOf(QStringLiteral("sodium_night"),
                                                              {{"amount", amount}, {"contrast", setting}})),
                                 sodium),
                  "");
        // The setting also moves the time, to frames 0, 24.6 and 41, so the flicker is compared at
        // different moments. Both forms must get this same context, or they would draw different
        // light levels.
        const EffectContext context = test::contextAt(1.0, setting * 41.0);
        QImage horror = sample.picture.copy();
        plain::horrorGreen(horror, float(amount), float(setting), context);
        EXPECT_EQ(firstBeyondOne(test::applied(QStringLiteral("horror_green"), sample.picture,
                                               test::valuesOf(QStringLiteral("horror_green"),
                                                              {{"amount", amount}, {"flicker", setting}}),
                                               context),
                                 horror),
                  "");
      }
    }
  }
}

// A pass a pixel at a time and four at a time gives the same bytes: the picture cut by one to three
// columns on the left moves every pixel to another place in its group of four (the sodium look
// reads nothing but the pixel itself).
TEST(Pack2, SodiumNightDoesNotDependOnWhereTheGroupsFall) {
  const QImage picture = test::noisyPicture(QSize(203, 41), false, 1, 17u);
  const EffectValues values = test::valuesOf(QStringLiteral("sodium_night"), {{"amount", 0.8}, {"contrast", 0.7}});
  const QImage whole = test::applied(QStringLiteral("sodium_night"), picture, values);
  // The widths 203, 202, 201 and 200 also leave 3, 2, 1 and 0 pixels after the last full group of
  // four, so every length of remainder is covered.
  for (int cut = 1; cut < 4; ++cut) {
    const QImage part = test::applied(QStringLiteral("sodium_night"), picture.copy(cut, 0, 203 - cut, 41), values);
    EXPECT_TRUE(part == whole.copy(cut, 0, 203 - cut, 41)) << cut;
  }
}

TEST(Pack3, ImpactFramesAtTheBeat) {
  const QImage white = filled({64, 64}, 0xFFFFFFFFu);
  // With these settings a beat covers three frames: 0 and 2 are dark, 1 is light, and frame 30
  // starts the next beat. Frames 3 to 29 must leave the picture alone.
  const EffectValues values =
      test::valuesOf(QStringLiteral("impact_frames"), {{"streaks", 0}, {"amount", 1}, {"rate", 1}, {"length", 3}});
  const auto at = [&](double frame) {
    return test::applied(QStringLiteral("impact_frames"), white, values, test::contextAt(1.0, frame));
  };
  EXPECT_TRUE(allPixels(at(1), makePixel(255, 247, 245, 240)));
  for (double frame : {0.0, 2.0, 30.0}) EXPECT_TRUE(allPixels(at(frame), makePixel(255, 8, 8, 10))) << frame;
  // RGB32 input shows that the effect returns early between beats: a pass that converted the
  // picture first would change its format even if no pixel changed. Assigning rgb to picture
  // shares the data until something writes to it, so rgb remains the reference.
  const QImage rgb = white.convertToFormat(QImage::Format_RGB32);
  for (int frame = 3; frame < 30; ++frame) {
    QImage picture = rgb;
    test::row(QStringLiteral("impact_frames")).apply(picture, values, test::contextAt(1.0, frame));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32) << frame;
    EXPECT_EQ(picture, rgb) << frame;
  }
}

TEST(Pack3, ChromeMetalsAndFoilAtZero) {
  const QImage source = test::testsrc2Frame(QSize(96, 54));
  const auto chrome = [&](const std::map<QString, double>& overrides, bool dropMetal = false) {
    EffectValues v = test::valuesOf(QStringLiteral("liquid_chrome"), overrides);
    // Removing the entry tests a missing number, as opposed to one at its default: it must give
    // metal 0. A value beyond the last metal, such as 7, must give the last one, 2.
    if (dropMetal) v.numbers.erase(QStringLiteral("metal"));
    return test::applied(QStringLiteral("liquid_chrome"), source, v, test::contextAt(1.0, 12));
  };
  EXPECT_EQ(chrome({{"metal", 7}}), chrome({{"metal", 2}}));
  EXPECT_EQ(chrome({}, true), chrome({{"metal", 0}}));
  EXPECT_NE(chrome({{"metal", 1}}), chrome({{"metal", 0}}));
  EXPECT_LE(test::maxChannelDifference(
                test::applied(QStringLiteral("holo_foil"), source,
                              test::valuesOf(QStringLiteral("holo_foil"), {{"amount", 0}, {"sparkle", 0}})),
                source),
            1);
}

// The foil's near cosines against std::cos throughout: noisy, translucent and odd-sized pictures,
// at times far along (large cosine arguments), with every setting's ends, and an amount beyond its
// range that takes the exact form.
TEST(Pack3, HoloFoilNearCosinesGiveTheExactBytes) {
  std::vector<test::NamedPicture> samples = test::exactnessPictures();
  samples.push_back({"noisy 333x187", test::noisyPicture(QSize(333, 187), false, 1, 91u)});
  for (const test::NamedPicture& sample : samples) {
    for (const double time : {0.0, 17.0, 3.0e5}) {
      for (const auto& overrides : std::vector<std::map<QString, double>>{
               {}, {{"amount", 1}, {"bands", 6}, {"speed", 2}, {"sparkle", 1}}, {{"amount", 0.3}, {"bands", 0.5}},
               {{"amount", 4}}}) {
        const EffectValues values = test::valuesOf(QStringLiteral("holo_foil"), overrides);
        const EffectContext context = test::contextAt(0.5, time);
        // The declarators are initialised left to right, so exact copies the picture already
        // converted. It has to be a separate copy because both passes write in place.
        QImage near = sample.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied), exact = near.copy();
        applyHoloFoilWith(near, values, context, FoilLanes::NearCosines);
        applyHoloFoilWith(exact, values, context, FoilLanes::ExactCosines);
        EXPECT_TRUE(near == exact) << sample.name << " at " << time << " amount "
                                   << values.number(QStringLiteral("amount"));
      }
    }
  }
}

// Repeating the call catches state carried from one run to the next, and the inline run catches
// results that depend on how rows are split into bands. Scale 2 repeats both checks with sizes
// that follow the scale.
TEST(Pack2, DeterministicBandedAndInline) {
  const QImage picture = test::semiTransparentBox(QSize(641, 361));
  std::vector<const char*> ids(std::begin(kPack2), std::end(kPack2));
  ids.insert(ids.end(), {"impact_frames", "liquid_chrome", "holo_foil", "paper_cutout"});
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    const QString name = QLatin1String(id);
    const EffectValues values = test::valuesOf(name);
    for (double scale : {1.0, 2.0}) {
      const EffectContext context = test::contextAt(scale, 31);
      const QImage first = test::applied(name, picture, values, context);
      EXPECT_EQ(test::applied(name, picture, values, context), first);
      EXPECT_EQ(test::appliedInline(name, picture, values, context), first);
    }
  }
}

// Outlines at scale 2 are found on a grid of the sequence's size: resampled back they match the
// outlines at scale 1 of the picture at that size.
TEST(Pack2, XrayOutlinesFollowTheSequenceResolution) {
  const QImage small = test::testsrc2Frame(QSize(160, 90));
  // The fast transformation repeats pixels without blending, so the large picture has the same
  // hard edges, and its pixel (2x, 2y) stands for (x, y) in the small one.
  QImage large = small.scaled(320, 180, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  toPremultipliedArgb(large);
  std::vector<float> luma, atOne, atTwo;
  xrayEdgePlane(small, 1.0, luma, atOne);
  xrayEdgePlane(large, 2.0, luma, atTwo);
  double total = 0.0;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 160; ++x) {
      // Both planes are row by row at their own picture's width, hence strides of 320 and 160. The
      // limit is on the mean difference, so single pixels along an outline may differ by more.
      const float two = atTwo[std::size_t(2 * y) * 320 + std::size_t(2 * x)];
      total += std::abs(two - atOne[std::size_t(y) * 160 + std::size_t(x)]);
    }
  }
  EXPECT_LT(total / (160.0 * 90.0), 0.08);
}

// X-ray from the same edge plane and glow as the effect, its last pass in double with std::pow: the
// reference the float pass keeps within one of.
QImage plainXray(const QImage& source, double amount, double glow, double contrast, double scale) {
  QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::vector<float> luma, edges;
  // Must run before the last loop, which overwrites the picture: luma and edges both describe the
  // untouched source.
  xrayEdgePlane(picture, scale, luma, edges);
  const int w = picture.width(), h = picture.height();
  QImage halo(picture.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Truncated, not rounded, and the tints below use integer division too: v = 128 gives 60 and
      // 105. The glow factor reaches 1.6, so a halo one step off could put the final byte more
      // than one step off.
      const int v = std::clamp(static_cast<int>(edges[std::size_t(y) * std::size_t(w) + std::size_t(x)] * 255.0f), 0, 255);
      reinterpret_cast<quint32*>(halo.scanLine(y))[x] = makePixel(255, v * 120 / 255, v * 210 / 255, v);
    }
  }
  blurImageFast(halo, std::max(9.0 * scale, 1.0));
  toPremultipliedArgb(halo);
  // The exponent runs from 1 at contrast 0 to 2.6 at contrast 1. A higher one darkens the midtones
  // of the inverted picture and leaves its black and white in place.
  const double k = 1.6 * glow, exponent = 1.0 + 1.6 * contrast;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = pixelAlpha(line[x]);
      // Clear pixels keep their word; this also guards the division by a below.
      if (a == 0) continue;
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      const quint32 g = pixelAt(halo, x, y);
      const double base = std::pow(std::max(1.0 - double(luma[i]), 0.0), exponent), o = 0.7 * double(edges[i]);
      const double target[3] = {pixelRed(g) / 255.0 * k + 0.5 * base + 0.75 * o,
                                pixelGreen(g) / 255.0 * k + 0.78 * base + 0.92 * o, pixelBlue(g) / 255.0 * k + base + o};
      const int channel[3] = {pixelRed(line[x]), pixelGreen(line[x]), pixelBlue(line[x])};
      int out[3];
      for (int c = 0; c < 3; ++c) {
        const double v = double(channel[c]) / a;
        // The mix is done on the straight colour, then clamped and multiplied by alpha again, so
        // no channel can exceed a. Adding 0.5 before the cast rounds to the nearest byte: 0.5 *
        // 255 + 0.5 gives 128.
        out[c] = int(std::clamp(v + (target[c] - v) * amount, 0.0, 1.0) * a + 0.5);
      }
      line[x] = makePixel(a, out[0], out[1], out[2]);
    }
  }
  return picture;
}

TEST(Pack2, XrayStaysWithinOneOfItsDoubleForm) {
  std::vector<test::NamedPicture> samples = test::exactnessPictures();
  samples.push_back({"noisy 333x187", test::noisyPicture(QSize(333, 187), false, 1, 91u)});
  samples.push_back({"testsrc2", test::testsrc2Frame(QSize(160, 90))});
  for (const test::NamedPicture& sample : samples) {
    for (const double amount : {0.0, 0.55, 1.0}) {
      for (const double setting : {0.0, 0.4, 1.0}) {
        for (const double scale : {0.5, 1.0, 2.0}) {
          // Glow and contrast run in opposite directions, so one loop reaches full glow with no
          // contrast and full contrast with no glow. The same pair and scale must go to plainXray.
          const EffectValues values =
              test::valuesOf(QStringLiteral("xray"), {{"amount", amount}, {"glow", 1.0 - setting}, {"contrast", setting}});
          EXPECT_EQ(firstBeyondOne(test::applied(QStringLiteral("xray"), sample.picture, values, test::contextAt(scale)),
                                   plainXray(sample.picture, amount, 1.0 - setting, setting, scale)),
                    "")
              << sample.name << " amount " << amount << " contrast " << setting << " scale " << scale;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kd
