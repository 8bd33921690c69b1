// The pixel routines of the stylize, keying, weather and border parts: exact pixels, identity
// settings, the time seeds, determinism across runs and band layouts, valid premultiplied output,
// and values that did not come through effectValuesAt (NaN, infinities, huge numbers).

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

#include "effect_fixtures.h"
#include "image_fixtures.h"
#include "render/blur.h"
#include "render/effects/border_effect.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/hash32.h"
#include "render/effects/keying_effects.h"
#include "render/effects/stylize_effects.h"
#include "render/effects/weather_effects.h"
#include "render/pixel_math.h"
#include "render/row_bands.h"

namespace kd {
namespace {

using Overrides = std::map<QString, double>;

// fill stores the value as the raw pixel, so the caller has to give colour already multiplied by
// alpha: 0x10101010 is white at alpha 16, not a dark grey.
QImage filled(QSize size, QRgb premultiplied) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(premultiplied);
  return image;
}

// Reads the stored 32-bit pixel without converting it or detaching the image; x and y must lie
// inside it.
QRgb at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

// The first pixel whose colour exceeds its alpha, as text; empty when there is none.
std::string invalidPixel(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const quint32 p = at(image, x, y);
      const int a = pixelAlpha(p);
      // Premultiplied colour cannot exceed its alpha: 0x10200000 has red 32 over alpha 16 and is
      // reported as its position and "10200000".
      if (pixelRed(p) > a || pixelGreen(p) > a || pixelBlue(p) > a)
        return std::to_string(x) + "," + std::to_string(y) + " = " + QString::number(p, 16).toStdString();
    }
  }
  return {};
}

// Asks the four catalogue functions in a fixed order; their 15, 1, 8 and 1 rows give the 25 ids
// that the tests below run over.
std::vector<QString> partRowIds() {
  std::vector<QString> ids;
  for (const auto part : {&stylizeEffectsCatalogue, &keyingEffectsCatalogue, &weatherEffectsCatalogue,
                          &borderEffectsCatalogue}) {
    for (const EffectDefinition& d : part()) ids.push_back(d.id);
  }
  return ids;
}

TEST(EffectDraws, HashAndTimeSeedsGiveTheKnownValues) {
  // Checked while compiling, which also holds hash32 to being constexpr.
  static_assert(hash32(1) == 0xED345605u);
  // The expected numbers are given to four decimals, so the tolerance is half of the last one. Two
  // neighbouring times must give clearly different values.
  EXPECT_NEAR(hashUnit(timeSeed(1), 0x82F0F2E0u), 0.7215, 5e-5);
  EXPECT_NEAR(hashUnit(timeSeed(0), 0x82F0F2E0u), 0.4711, 5e-5);
  for (std::uint32_t i : {0u, 1u, 77u}) {
    const double u = particleRandom(i, 11);
    EXPECT_GE(u, 0.0);
    EXPECT_LE(u, 1.0);
  }
}

TEST(StylizeEffects, ExactPixels) {
  const QImage opaque = filled(QSize(4, 3), 0xFF0A141Eu);  // (10, 20, 30)
  // Each channel becomes 255 - c: (10, 20, 30) turns into (245, 235, 225), which is F5 EB E1, and
  // alpha stays FF.
  EXPECT_EQ(at(test::applied("invert", opaque, test::valuesOf("invert")), 1, 1), 0xFFF5EBE1u);

  // An odd width gives the mirror a middle column. Red tells the columns apart and green the rows,
  // so a copy from the wrong place shows.
  QImage strip(5, 2, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 2; ++y) strip.setPixel(x, y, qRgb(10 * x, 20 + y, 200));
  const QImage mirrored = test::applied("mirror", strip, test::valuesOf("mirror"));
  for (int y = 0; y < 2; ++y) {
    // Left onto right: columns 0 to 4 take their pixels from 0, 1, 2, 1, 0, and the middle one
    // keeps its own.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(mirrored, x, y), at(strip, x < 2 ? x : 4 - x, y)) << x;
  }

  const QImage picture = test::testsrc2Frame(QSize(64, 36));
  // A block of 200 is larger than the 64 x 36 picture, so there is one cell, and each pixel must
  // equal the first.
  const QImage block = test::applied("mosaic", picture, test::valuesOf("mosaic", {{"size", 200}}));
  for (int y = 0; y < block.height(); ++y)
    for (int x = 0; x < block.width(); ++x) ASSERT_EQ(at(block, x, y), at(block, 0, 0));

  QImage black = filled(QSize(100, 100), 0xFF000000u);
  const QImage framed =
      test::applied("border", black, test::valuesOf("border", {{"radius", 0}, {"width", 6}, {"color", 0}, {"opacity", 1}}));
  // Column 2 lies inside the 6-pixel frame and column 10 beyond it; row 2 lies inside it at the
  // top, so the frame is seen on two sides.
  EXPECT_EQ(at(framed, 2, 50), 0xFFFFFFFFu);
  EXPECT_EQ(at(framed, 10, 50), 0xFF000000u);
  EXPECT_EQ(at(framed, 50, 2), 0xFFFFFFFFu);
  // An index outside the colours goes to the nearest end: 42 gives the last one, a green, and -3
  // the white of colour 0.
  EXPECT_EQ(borderColour(42), 0xFF4CC26Au);
  EXPECT_EQ(borderColour(-3), 0xFFFFFFFFu);
}

// Invert at full mix as first written: 255 - c on the unpremultiplied colour.
QImage plainInverted(const QImage& picture) {
  return test::plainUnpremultipliedPass(picture, [](double* c) {
    for (int i = 0; i < 3; ++i) c[i] = 255.0 - c[i];
  });
}

TEST(StylizeEffects, InvertGivesThePlainBytes) {
  for (const test::NamedPicture& sample : test::exactnessPictures()) {
    SCOPED_TRACE(sample.name);
    EXPECT_EQ(test::applied("invert", sample.picture, test::valuesOf("invert")), plainInverted(sample.picture));
  }
}

// Duotone as first written, in double a pixel at a time: the row, in float, stays within a step.
QImage plainDuotone(QImage picture, double shadowHue, double highlightHue, double m) {
  // Hue comes in degrees and fromHsvF takes 0 to 1, so 255 becomes about 0.708. The shadow colour
  // is dark, at value 0.22, and the highlight is at full value.
  const QColor lo = QColor::fromHsvF(float(shadowHue / 360.0), 0.75f, 0.22f);
  const QColor hi = QColor::fromHsvF(float(highlightHue / 360.0), 0.55f, 1.0f);
  const float low[3] = {lo.redF(), lo.greenF(), lo.blueF()};
  const float high[3] = {hi.redF(), hi.greenF(), hi.blueF()};
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const quint32 px = line[x];
      const int a = pixelAlpha(px);
      // A clear pixel has no colour to map, and the brightness below divides by alpha.
      if (a == 0) continue;
      const int c[3] = {pixelRed(px), pixelGreen(px), pixelBlue(px)};
      // Brightness with the Rec. 709 weights, which add up to 1. Dividing premultiplied channels
      // by alpha brings it to 0 to 1: 64 in each channel at alpha 128 gives 0.5.
      const double l = (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / a;
      int out[3];
      for (int i = 0; i < 3; ++i) {
        // The target is multiplied by alpha again so that it can be mixed with the premultiplied
        // channel; with m at 0 the channel comes back unchanged.
        const double target = (low[i] + (high[i] - low[i]) * l) * a;
        // The upper bound is alpha, not 255, which keeps the result valid premultiplied colour
        // after rounding.
        out[i] = std::clamp(roundHalfAway(c[i] + (target - c[i]) * m), 0, a);
      }
      line[x] = makePixel(a, out[0], out[1], out[2]);
    }
  }
  return picture;
}

TEST(StylizeEffects, DuotoneWithinAStepOfThePlainForm) {
  struct Setting {
    double shadowHue, highlightHue, mix;
  };
  std::vector<test::NamedPicture> samples = test::exactnessPictures();
  samples.push_back({"banded opaque", test::randomPremultiplied(103, 90, 8, true)});
  samples.push_back({"banded semi-transparent", test::randomPremultiplied(101, 70, 9)});
  for (int processors : test::kBandProcessorCounts) {
    const test::ProcessorLimit limit(processors);
    for (const Setting& s :
         {Setting{255, 35, 1}, Setting{0, 180, 0.4}, Setting{120, 300, 0.93}, Setting{40, 90, 0}}) {
      for (const test::NamedPicture& sample : samples) {
        SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(s.shadowHue) + " " + std::to_string(s.mix) +
                     " processors " + std::to_string(processors));
        const EffectValues values =
            test::valuesOf("duotone", {{"shadowHue", s.shadowHue}, {"highlightHue", s.highlightHue}, {"mix", s.mix}});
        test::expectWithinOneStep(test::applied("duotone", sample.picture, values),
                                  plainDuotone(sample.picture, s.shadowHue, s.highlightHue, s.mix));
      }
    }
  }
  // Every opaque colour, and every colour at a few partial alphas, at the default colours.
  for (const QImage& picture :
       {test::everyOpaqueColour(), test::everyColourAtAlphas({1, 3, 77, 200, 254}, 3)}) {
    for (double mix : {1.0, 0.55}) {
      SCOPED_TRACE(std::to_string(picture.width()) + " " + std::to_string(mix));
      test::expectWithinOneStep(test::applied("duotone", picture, test::valuesOf("duotone", {{"mix", mix}})),
                                plainDuotone(picture, 255, 35, mix));
    }
  }
}

// Duotone takes eight pixels a register and the rest of a row one by one: each column alone (a
// one-pixel-wide picture, all of it one by one) gives the bytes it has in the whole picture.
TEST(StylizeEffects, DuotoneDoesNotDependOnItsGroups) {
  // 21 columns are two groups of eight and five single pixels, so both kinds of column are
  // compared with their one-pixel-wide run.
  const QImage picture = test::noisyPicture(QSize(21, 37), false, 1, 0xD0u);
  test::expectColumnsAloneAsInTheWhole("duotone", picture, test::valuesOf("duotone", {{"mix", 0.7}}));
}

// Glow as first written: the threshold, the blur, and the painter's Screen of the glow layer once
// for each whole of the intensity and once at the opacity left over.
QImage plainGlow(QImage picture, double threshold, double radius, double intensity) {
  QImage bright = picture.copy();
  // A threshold of 0.3 gives 76.5 and so a limit of 76; brightness exactly at the limit stays.
  const int limit = int(std::floor(255.0 * threshold));
  for (int y = 0; y < bright.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(bright.scanLine(y));
    for (int x = 0; x < bright.width(); ++x) {
      const quint32 p = line[x];
      // Whole-number brightness: the weights add up to 256, so after the shift by 8 white gives
      // 255 and a grey of 75 gives 75, below a limit of 76. The darkened pixel loses its colour
      // but keeps its alpha for the blur.
      if (int((pixelRed(p) * 54 + pixelGreen(p) * 183 + pixelBlue(p) * 19) >> 8) < limit)
        line[x] &= 0xFF000000u;
    }
  }
  blurImage(bright, radius);
  QPainter painter(&picture);
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  // An intensity of 2.25 draws the layer at opacity 1, 1 and 0.25; 0.6 draws it once, and 0 not at
  // all.
  for (double d = intensity; d > 0.0; d -= 1.0) {
    painter.setOpacity(std::min(d, 1.0));
    painter.drawImage(0, 0, bright);
  }
  return picture;
}

// Glow's Screen at full opacity is its own, four pixels a register: the painter's bytes.
TEST(StylizeEffects, GlowGivesThePainterBytes) {
  for (const test::NamedPicture& sample : test::exactnessPictures()) {
    // One whole pass, whole passes with a remainder, and a remainder alone: the three ways a
    // positive intensity can split.
    for (const double intensity : {1.0, 2.25, 0.6}) {
      SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(intensity));
      const EffectValues values =
          test::valuesOf("glow", {{"threshold", 0.3}, {"radius", 4}, {"intensity", intensity}});
      EXPECT_EQ(test::applied("glow", sample.picture, values), plainGlow(sample.picture, 0.3, 4, intensity));
    }
  }
}

// Mosaic as first written: Qt's smooth scaling down to the cells and its nearest scaling back up.
QImage plainMosaic(const QImage& picture, double block) {
  // The picture is cut into a whole number of cells, at least one: a width of 960 at size 28 gives
  // 34 cells of about 28.2 pixels, and 130 at size 200 gives 1.
  const QSize cells(std::max(1, int(std::floor(picture.width() / block))),
                    std::max(1, int(std::floor(picture.height() / block))));
  return picture.scaled(cells, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The blocks repeated in row bands are Qt's upscaling, on sizes that divide into the cells and
// sizes that do not, down to one cell, with one band or several.
TEST(StylizeEffects, MosaicGivesThePlainBytesInAnyBands) {
  struct Case {
    int w, h;
    double size;
  };
  const Case cases[] = {{960, 540, 28}, {1920, 1080, 28}, {641, 361, 5}, {97, 203, 13}, {130, 70, 200}, {33, 35, 2}};
  for (const Case& c : cases) {
    // The width doubles as the seed and its parity picks the opacity: 960, 1920 and 130 are
    // opaque, while 641, 97 and 33 have varying alpha.
    const QImage source = test::randomPremultiplied(c.w, c.h, unsigned(c.w), c.w % 2 == 0);
    const EffectContext context = test::contextAt(1.0, 17);
    const QImage expected = plainMosaic(source, c.size);
    for (int processors : test::kBandProcessorCounts) {
      const test::ProcessorLimit limit(processors);
      EXPECT_EQ(test::applied("mosaic", source, test::valuesOf("mosaic", {{"size", c.size}}), context), expected)
          << c.w << "x" << c.h << " size " << c.size << " processors " << processors;
    }
  }
}

TEST(ChromaKey, KeysGreenKeepsGreyAndShowsTheMatte) {
  QImage picture(3, 1, QImage::Format_ARGB32_Premultiplied);
  picture.setPixel(0, 0, 0xFF00FF00u);
  picture.setPixel(1, 0, 0xFF808080u);
  picture.setPixel(2, 0, 0x00000000u);
  const QImage keyed = test::applied("chroma_key", picture, test::valuesOf("chroma_key"));
  EXPECT_EQ(at(keyed, 0, 0), 0x00000000u);
  EXPECT_EQ(at(keyed, 1, 0), 0xFF808080u);
  EXPECT_EQ(at(keyed, 2, 0), 0x00000000u);

  // The matte is opaque black where the key removes and opaque white where it keeps; the clear
  // pixel is not painted.
  const QImage matte = test::applied("chroma_key", picture, test::valuesOf("chroma_key", {{"view", 1}}));
  EXPECT_EQ(at(matte, 0, 0), 0xFF000000u);
  EXPECT_EQ(at(matte, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(matte, 2, 0), 0x00000000u);

  // Green is the same as a custom hue of 120, so both ways of naming the key must give equal
  // bytes.
  const QImage wheel = test::testsrc2Frame(QSize(160, 90));
  EXPECT_EQ(test::applied("chroma_key", wheel, test::valuesOf("chroma_key", {{"color", 2}, {"hue", 120}})),
            test::applied("chroma_key", wheel, test::valuesOf("chroma_key")));
  // Blue screens key blue, not green.
  QImage blue = filled(QSize(2, 2), 0xFF0040FFu);
  EXPECT_EQ(pixelAlpha(at(test::applied("chroma_key", blue, test::valuesOf("chroma_key", {{"color", 1}})), 0, 0)), 0);
  EXPECT_EQ(pixelAlpha(at(test::applied("chroma_key", blue, test::valuesOf("chroma_key")), 0, 0)), 255);
}

TEST(StylizeEffects, IdentitySettingsLeaveThePictureByteIdentical) {
  struct Case {
    const char* id;
    Overrides values;
  };
  const Case cases[] = {
      {"camera_shake", {{"intensity", 0}, {"rotation", 0}}},
      {"glitch", {{"amount", 0}}},
      {"rgb_split", {{"distance", 0}}},
      {"film_grain", {{"amount", 0}}},
      {"wave", {{"amplitude", 0}}},
      {"wave", {{"amplitude", 0}, {"direction", 1}}},
      {"fisheye", {{"strength", 0}}},
      {"twirl", {{"angle", 0}}},
      {"rain", {{"amount", 0}}},
      {"lens_flare", {{"intensity", 0}}},
      {"light_leak", {{"intensity", 0}}},
      {"glow", {{"intensity", 0}}},
      {"duotone", {{"mix", 0}}},
      {"zoom_blur", {{"amount", 0}}},
      {"border", {{"radius", 0}, {"width", 0}}},
  };
  const QImage picture = test::testsrc2Frame(QSize(320, 180));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Two times, because a seed or phase that still reached the pixels at a zero setting could go
    // unseen at time 0.
    for (const double time : {0.0, 13.0}) {
      EXPECT_EQ(test::applied(c.id, picture, test::valuesOf(c.id, c.values), test::contextAt(1.0, time)), picture);
    }
  }
  // A picture whose alpha never passes 16 has no visible part to frame.
  QImage faint = filled(QSize(40, 30), 0x10101010u);
  EXPECT_EQ(test::applied("border", faint, test::valuesOf("border")), faint);

  // Rows inside tilt-shift's sharp band keep their grey exactly.
  const QImage grey = filled(QSize(200, 100), 0xFF7F7F7Fu);
  QImage ramp = grey.copy();
  {
    // The painter ends with this block, before ramp is handed to the effect.
    QPainter painter(&ramp);
    painter.fillRect(0, 0, 200, 10, QColor(20, 20, 20));
  }
  const QImage shifted = test::applied("tilt_shift", ramp, test::valuesOf("tilt_shift", {{"focus", 0.55}, {"band", 0.2}}));
  // On 100 rows the band is 20 high round row 55, so 45 to 65; the loop stays a row inside each
  // edge.
  for (int y = 46; y < 64; ++y) EXPECT_EQ(shifted.copy(0, y, 200, 1), ramp.copy(0, y, 200, 1)) << y;
  // Row 12 is plain grey just below the dark strip, so a difference there comes from the blur
  // reaching across.
  EXPECT_NE(shifted.copy(0, 12, 200, 1), ramp.copy(0, 12, 200, 1));
}

TEST(StylizeEffects, TimeSeedsHoldWithinABurstAndChangeBetween) {
  const QImage frame = test::testsrc2Frame(QSize(320, 180));
  const EffectValues glitch = test::valuesOf("glitch", {{"amount", 0.6}, {"slices", 10}, {"rate", 8}});
  // Frames 4 to 7 fall where the glitch draws nothing, so the picture comes back unchanged; frame
  // 0 must change it, which shows that the effect is not simply idle at these values.
  for (int f = 4; f <= 7; ++f) EXPECT_EQ(test::applied("glitch", frame, glitch, test::contextAt(1, f)), frame) << f;
  EXPECT_NE(test::applied("glitch", frame, glitch, test::contextAt(1, 0)), frame);

  const EffectValues snow = test::valuesOf("snow", {{"amount", 1}});
  const QImage at30 = test::applied("snow", frame, snow, test::contextAt(1, 30));
  EXPECT_EQ(test::applied("snow", frame, snow, test::contextAt(1, 30)), at30);
  EXPECT_NE(test::applied("snow", frame, snow, test::contextAt(1, 0)), at30);

  const QImage one = test::applied("bokeh", frame, test::valuesOf("bokeh", {{"count", 1}}));
  EXPECT_NE(one, frame);
  // A count of 0 draws what a count of 1 does, so this setting does not turn the effect off.
  EXPECT_EQ(test::applied("bokeh", frame, test::valuesOf("bokeh", {{"count", 0}})), one);
}

// Each row at its defaults and at two other settings.
const std::map<QString, std::vector<Overrides>> kOtherSettings = {
    {"camera_shake", {{{"intensity", 80}, {"rotation", 6}}, {{"speed", 15}}}},
    {"heartbeat", {{{"strength", 0.5}}, {{"bpm", 200}}}},
    {"glitch", {{{"amount", 1}, {"slices", 40}}, {{"rate", 2}}}},
    {"rgb_split", {{{"distance", 33}, {"angle", 45}}, {{"wobble", 1}}}},
    {"flicker", {{{"amount", 1}}, {{"speed", 3}}}},
    {"mosaic", {{{"size", 5}}, {{"size", 150}}}},
    {"film_grain", {{{"amount", 1}}, {{"size", 5}}}},
    {"old_film", {{{"amount", 1}}, {{"amount", 0.3}}}},
    {"duotone", {{{"mix", 0.5}}, {{"shadowHue", 0}, {"highlightHue", 200}}}},
    {"invert", {{{"mix", 0.4}}, {{"mix", 0}}}},
    {"wave", {{{"direction", 1}}, {{"amplitude", 90}, {"wavelength", 20}}}},
    {"mirror", {{{"mode", 2}}, {{"mode", 3}}}},
    {"zoom_blur", {{{"amount", 1}, {"centerX", 0.3}}, {{"centerY", -0.4}}}},
    {"glow", {{{"threshold", 0.2}, {"intensity", 2.5}}, {{"radius", 3}}}},
    {"light_leak", {{{"intensity", 1}}, {{"hue", 300}, {"speed", 2}}}},
    {"chroma_key", {{{"spill", 1}, {"tolerance", 0.9}}, {{"color", 2}, {"hue", 20}, {"view", 1}}}},
    {"fisheye", {{{"strength", -1}}, {{"strength", 1}, {"size", 0.3}}}},
    {"twirl", {{{"angle", -720}}, {{"size", 1}}}},
    {"kaleidoscope", {{{"segments", 2}}, {{"segments", 16}, {"rotation", 30}}}},
    {"tilt_shift", {{{"focus", 0}}, {{"blur", 60}, {"band", 0.02}}}},
    {"lens_flare", {{{"x", 0.5}, {"y", 0.5}}, {{"intensity", 0.3}}}},
    {"bokeh", {{{"count", 120}}, {{"size", 120}, {"hue", 300}}}},
    {"rain", {{{"amount", 1}}, {{"angle", -45}}}},
    {"snow", {{{"amount", 1}}, {{"wind", -1}, {"size", 12}}}},
    {"border", {{{"radius", 0.5}}, {{"width", 60}, {"color", 5}, {"opacity", 0.5}}}},
};

std::vector<Overrides> settingsOf(const QString& id) {
  // Starts with one empty set of overrides, which stands for the defaults; an id without an entry
  // in the map gets just that.
  std::vector<Overrides> out{{}};
  const auto it = kOtherSettings.find(id);
  if (it != kOtherSettings.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

QImage runInline(const QString& id, const QImage& picture, const EffectValues& values, const EffectContext& context) {
  QImage out;
  // One band is enough to carry the call; its row numbers are ignored, and the effect's own work
  // starts from inside this kernel.
  std::vector<RowBand> bands{{0, 1}};
  // The lambda writes to out by reference, so the wait has to come before out is returned.
  startImageKernel(bands, [&](int, int) { out = test::applied(id, picture, values, context); }).waitForFinished();
  return out;
}

TEST(StylizeEffects, SameBytesTwiceAndBandedEqualsInline) {
  const std::vector<QString> ids = partRowIds();
  ASSERT_EQ(ids.size(), 25u);
  // One size is 1920 x 1080 at scale 1, the other odd in both directions at 641 / 1920, about
  // 0.33.
  for (const QSize size : {QSize(1920, 1080), QSize(641, 361)}) {
    const QImage picture = test::testsrc2Frame(size);
    for (const QString& id : ids) {
      // Without an entry, settingsOf would quietly give the defaults alone, so a row added to a
      // part must get its settings in kOtherSettings.
      ASSERT_TRUE(kOtherSettings.count(id)) << id.toStdString();
      for (const Overrides& o : settingsOf(id)) {
        SCOPED_TRACE(testing::Message() << id.toStdString() << " at " << size.width() << "x" << size.height());
        const EffectValues values = test::valuesOf(id, o);
        const EffectContext context = test::contextAt(size.width() / 1920.0, 17);
        const QImage first = test::applied(id, picture, values, context);
        EXPECT_EQ(first.size(), picture.size());
        EXPECT_EQ(test::applied(id, picture, values, context), first);
        EXPECT_EQ(runInline(id, picture, values, context), first);
      }
    }
  }
}

TEST(StylizeEffects, NoColourByteAboveItsAlphaOnTheSemiTransparentBox) {
  const QImage box = test::semiTransparentBox(QSize(320, 180));
  // If the source broke the rule itself, effects that pass pixels through would be blamed for it.
  ASSERT_EQ(invalidPixel(box), "");
  for (const QString& id : partRowIds()) {
    for (const Overrides& o : settingsOf(id)) {
      for (const double time : {0.0, 17.0}) {
        SCOPED_TRACE(testing::Message() << id.toStdString() << " at frame " << time);
        EXPECT_EQ(invalidPixel(test::applied(id, box, test::valuesOf(id, o), test::contextAt(1, time))), "");
      }
    }
  }
  // The split leaves fully transparent pixels alone.
  const QImage split = test::applied("rgb_split", box, test::valuesOf("rgb_split", {{"distance", 40}}));
  // The centre pixel is clear: it must stay 0 although the split takes red and blue from pixels
  // further along the row.
  EXPECT_EQ(at(split, 160, 90), 0u);
  EXPECT_EQ(at(split, 319, 10), at(box, 319, 10));
}

TEST(StylizeEffects, ValuesFromOutsideTheClampStillGiveAValidPicture) {
  const QImage picture = test::testsrc2Frame(QSize(96, 54));
  // NaN compares false with both bounds, so a plain clamp would let it through; 1e9 fits in an int
  // but is no usable size for a 96 x 54 picture.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e9, -1e9};
  for (const QString& id : partRowIds()) {
    const EffectDefinition& d = test::row(id);
    for (const double value : bad) {
      for (const EffectParameter& p : d.parameters) {
        SCOPED_TRACE(testing::Message() << id.toStdString() << "." << p.id.toStdString() << " = " << value);
        // Built anew for each parameter so that one number at a time is bad.
        EffectValues values = test::valuesOf(id);
        values.numbers[p.id] = value;
        const QImage out = test::applied(id, picture, values, test::contextAt(1, 5));
        ASSERT_EQ(out.size(), picture.size());
        EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(invalidPixel(out), "");
      }
      // Every number at once.
      EffectValues all = test::valuesOf(id);
      // Overwrites the numbers that valuesOf put in. Just the size is checked here: the combined
      // run has to finish and return a picture of the same dimensions.
      for (auto& [key, v] : all.numbers) v = value;
      EXPECT_EQ(test::applied(id, picture, all, test::contextAt(1, 5)).size(), picture.size());
    }
  }
}

}  // namespace
}  // namespace kd
