// The core and colour rows on pictures: exact pixels, the edge cases as one table, and the folding
// contract (a lut callable's steps, applied one by one with adjacent tables composed, give what
// apply gives).

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <functional>

#include "effect_fixtures.h"
#include "image_fixtures.h"
#include "render/blur.h"
#include "render/colour_tables.h"
#include "render/effects/colour_effects.h"
#include "render/effects/colour_steps.h"
#include "render/pixel_math.h"

namespace kd {
namespace {

using test::applied;
using test::pixelAt;
using test::uniformImage;
using test::valuesOf;

// Runs the colour and core rows on small pictures and checks the resulting pixels. Values go in
// through valuesOf, which starts from a row's defaults, while a bare EffectValues leaves every
// number missing. Results are compared with worked-out pixels, with slow plain formulas, or with
// the second route of a row: its lut callable returns colour steps, appendColorSteps folds them
// into a list and applyColorSteps draws that list. Both routes must agree exactly on opaque
// pictures, while semi-transparent ones may differ by 1.
quint32 opaque(int r, int g, int b) {
  return makePixel(255, r, g, b);
}

TEST(CoreEffects, ExactPixels) {
  // An amount of 0.2 adds 0.2 * 255 = 51, which takes 100 to 151.
  EXPECT_EQ(pixelAt(applied("brightness", uniformImage(4, 4, opaque(100, 100, 100)), valuesOf("brightness", {{"amount", 0.2}})), 1, 1),
            opaque(151, 151, 151));
  // Without saturation pure red keeps only its luma: 0.2126 * 255 = 54.2, stored as 54 in all
  // three channels.
  EXPECT_EQ(pixelAt(applied("saturation", uniformImage(4, 4, opaque(255, 0, 0)), valuesOf("saturation", {{"amount", -1}})), 2, 2),
            opaque(54, 54, 54));

  const QImage picture = test::testsrc2Frame(QSize(160, 90));
  const QImage gone = applied("transform", picture, valuesOf("transform", {{"scale", 0}}));
  EXPECT_EQ(gone, test::uniformImage(160, 90, 0u));
  // A number missing from the values reads as 0: the transform then scales to nothing as well.
  EXPECT_EQ(applied("transform", picture, EffectValues{}), test::uniformImage(160, 90, 0u));

  QImage blurred = picture.copy();
  // The context of 0.5 halves the radius of 8, so the row must equal a direct blur of 4.
  blurImage(blurred, 4.0);
  EXPECT_EQ(applied("blur", picture, valuesOf("blur", {{"radius", 8}}), test::contextAt(0.5)), blurred);

  const auto steps =
      test::row("color_correction").lut(valuesOf("color_correction", {{"temperature", 0.3}}), test::contextAt());
  ASSERT_TRUE(steps);
  // The number of steps depends on the values: temperature alone gives 2, neutral values give 1,
  // and the four values further down give 5.
  EXPECT_EQ(steps->size(), 2u);
  const auto neutral = test::row("color_correction").lut(valuesOf("color_correction"), test::contextAt());
  ASSERT_TRUE(neutral);
  EXPECT_EQ(neutral->size(), 1u);
  const auto all = test::row("color_correction")
                       .lut(valuesOf("color_correction", {{"temperature", 0.2}, {"shadows", 0.3}, {"brightness", 0.1},
                                                           {"saturation", 0.5}}),
                            test::contextAt());
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 5u);
  // Saturation comes last in the order of corrections, hence index 4. Its parameter holds the
  // factor 1 + 0.5 and not the amount itself.
  EXPECT_EQ((*all)[4].form, ColorStepSaturation);
  EXPECT_FLOAT_EQ((*all)[4].parameters[0], 1.5f);
}

// Saturation as first written: the colour moved from its luma by the factor.
QImage plainSaturated(const QImage& picture, double amount) {
  // The amount becomes a factor: -1 gives 0 and leaves grey, 0 gives 1 and changes nothing, and 1
  // gives 2 and doubles the distance from the luma.
  const double f = clampFinite(amount, -1.0, 1.0) + 1.0;
  return test::plainUnpremultipliedPass(picture, [f](double* c) {
    // Taken before the loop, which overwrites the channels it is computed from.
    const double l = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    for (int i = 0; i < 3; ++i) c[i] = (c[i] - l) * f + l;
  });
}

TEST(CoreEffects, SaturationGivesThePlainBytes) {
  std::vector<test::NamedPicture> samples = test::exactnessPictures();
  samples.push_back({"banded opaque", test::randomPremultiplied(103, 90, 8, true)});
  samples.push_back({"banded semi-transparent", test::randomPremultiplied(101, 70, 9)});
  for (int processors : test::kBandProcessorCounts) {
    // The limit lasts as long as this object, so it needs a name: an unnamed temporary would end
    // before the first picture is processed.
    const test::ProcessorLimit limit(processors);
    for (const test::NamedPicture& sample : samples) {
      for (double amount : {0.3, -1.0, 1.0, -0.45, 0.999}) {
        SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(amount) + " processors " +
                     std::to_string(processors));
        EXPECT_EQ(applied("saturation", sample.picture, valuesOf("saturation", {{"amount", amount}})),
                  plainSaturated(sample.picture, amount));
      }
    }
  }
}

// The cases sit in a table of callables that capture the local pictures and curves by reference.
// They run at the end of this same test, while those locals still exist.
TEST(CoreEffects, EdgeCases) {
  const QImage grey = uniformImage(8, 8, opaque(200, 200, 200));
  const QImage bright = uniformImage(8, 8, opaque(230, 230, 230));
  const QImage picture = test::testsrc2Frame(QSize(160, 90));
  // Needs exactly five heights, since it reads indices 0 to 4.
  const auto curve = [](std::initializer_list<double> y) {
    const std::vector<double> v(y);
    return curveLut(v[0], v[1], v[2], v[3], v[4]);
  };
  const ChannelLut raised = curve({0, 0.4, 0.7, 0.9, 1});
  const ChannelLut lowered = curve({0, 0.1, 0.3, 0.5, 0.7});

  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"curves: the channel curve acts on the master's output",
       [&] {
         // The points left out keep their defaults, so master0 is 0 and master4 is 1, and the two
         // curves equal raised and lowered.
         const QImage out = applied("curves", grey,
                                    valuesOf("curves", {{"master1", 0.4}, {"master2", 0.7}, {"master3", 0.9},
                                                        {"r1", 0.1}, {"r2", 0.3}, {"r3", 0.5}, {"r4", 0.7}}));
         const quint32 p = pixelAt(out, 3, 3);
         EXPECT_EQ(pixelRed(p), lowered[raised[200]]);
         // Shows that the two orders differ for this grey. Otherwise the check above could not
         // tell which curve acts first.
         EXPECT_NE(pixelRed(p), raised[lowered[200]]);
         EXPECT_EQ(pixelGreen(p), raised[200]);
         EXPECT_EQ(pixelBlue(p), raised[200]);
       }},
      {"curves on the diagonal change nothing", [&] { EXPECT_EQ(applied("curves", picture, valuesOf("curves")), picture); }},
      {"lift/gamma/gain: a channel gamma of 0.05 or less uses the exponent 20",
       [&] {
         const QImage out =
             applied("lift_gamma_gain", grey, valuesOf("lift_gamma_gain", {{"gamma", 0.2}, {"gammaR", 0.25}}));
         const quint32 p = pixelAt(out, 0, 0);
         // Master and channel gamma multiply: 0.2 * 0.25 = 0.05 gives the exponent 1 / 0.05 = 20,
         // which takes 200 to 2. Green has only the master's 0.2, so its exponent is 5 and the
         // result 76.
         EXPECT_EQ(pixelRed(p), int(std::lround(std::pow(200.0 / 255.0, 20.0) * 255.0)));
         EXPECT_EQ(pixelGreen(p), int(std::lround(std::pow(200.0 / 255.0, 5.0) * 255.0)));
       }},
      {"lift/gamma/gain at neutral values changes nothing",
       [&] { EXPECT_EQ(applied("lift_gamma_gain", picture, valuesOf("lift_gamma_gain")), picture); }},
      {"color wheels: hue 120 on highlights tints bright tones green",
       [&] {
         const quint32 p = pixelAt(
             applied("color_wheels", bright, valuesOf("color_wheels", {{"highHue", 120}, {"highAmount", 1}})), 0, 0);
         EXPECT_LT(pixelRed(p), 230);
         EXPECT_GT(pixelGreen(p), 230);
         EXPECT_LT(pixelBlue(p), 230);
       }},
      {"crop keeps the rectangle and clears the rest",
       [&] {
         const QImage out = applied("crop", picture, valuesOf("crop", {{"left", 0.25}, {"top", 0.5}}));
         // The edges fall at 0.25 * 160 = 40 and 0.5 * 90 = 45. Column 39 and row 44 are cleared,
         // and column 40 and row 45 are the first ones kept.
         EXPECT_EQ(pixelAt(out, 39, 60), 0u);
         EXPECT_EQ(pixelAt(out, 40, 60), pixelAt(picture, 40, 60));
         EXPECT_EQ(pixelAt(out, 100, 44), 0u);
         EXPECT_EQ(pixelAt(out, 100, 45), pixelAt(picture, 100, 45));
         // Left and right together take the full width, so nothing remains.
         EXPECT_EQ(applied("crop", picture, valuesOf("crop", {{"left", 0.6}, {"right", 0.4}})),
                   uniformImage(160, 90, 0u));
       }},
      {"opacity 0 clears, 1 keeps, 0.5 halves",
       [&] {
         EXPECT_EQ(applied("opacity", picture, valuesOf("opacity", {{"amount", 0}})), uniformImage(160, 90, 0u));
         EXPECT_EQ(applied("opacity", picture, valuesOf("opacity", {{"amount", 1}})), picture);
         // Half of 255 is 127.5, which rounds up to 128.
         EXPECT_EQ(pixelAlpha(pixelAt(applied("opacity", picture, valuesOf("opacity", {{"amount", 0.5}})), 5, 5)), 128);
       }},
      {"sharpen 0 changes nothing",
       [&] { EXPECT_EQ(applied("sharpen", picture, valuesOf("sharpen", {{"amount", 0}})), picture); }},
      {"blur 0 changes nothing", [&] { EXPECT_EQ(applied("blur", picture, valuesOf("blur", {{"radius", 0}})), picture); }},
      {"transform at its defaults keeps the picture",
       [&] { EXPECT_LE(test::maxChannelDifference(applied("transform", picture, valuesOf("transform")), picture), 1); }},
      {"view360 turned by 180 and by -180 looks the same",
       [&] {
         const QImage a = applied("view360", picture, valuesOf("view360", {{"turn", 180}, {"fov", 150}}));
         const QImage b = applied("view360", picture, valuesOf("view360", {{"turn", -180}, {"fov", 150}}));
         // Both ends of the turn range face the same direction, but the angles are computed
         // separately, so small rounding differences are allowed.
         EXPECT_LE(test::maxChannelDifference(a, b), 2);
         EXPECT_EQ(a.size(), picture.size());
       }},
      {"neutral colour rows keep transparent pixels and valid premultiplied colour",
       [&] {
         const QImage box = test::semiTransparentBox(QSize(160, 90));
         for (const char* id : {"brightness", "contrast", "exposure", "color_correction", "curves"}) {
           // The same two values go to all five rows, though not all declare them: brightness and
           // contrast have an amount, color_correction has a brightness, and exposure and curves
           // have neither.
           const QImage out = applied(id, box, valuesOf(id, {{"amount", 0.3}, {"brightness", 0.3}}));
           EXPECT_TRUE(test::isValidPremultiplied(out)) << id;
           EXPECT_EQ(pixelAt(out, 80, 45), 0u) << id;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// Values at which each lut row is folded; float-exact where they reach a step's parameters. Each is
// compared byte for byte on an opaque picture and within 1 on a semi-transparent one.
struct FoldCase {
  const char* id;
  std::map<QString, double> values;
};

// Saturation 0.5 becomes the factor 1.5, which a float holds exactly. A lift of 0.1 has no exact
// float, but that row folds into tables. The list covers the thirteen core rows that have a lut
// callable.
const FoldCase kFoldCases[] = {
    {"brightness", {{"amount", 0.25}}},
    {"brightness", {{"amount", -0.5}}},
    {"contrast", {{"amount", 0.5}}},
    {"contrast", {{"amount", -0.25}}},
    {"saturation", {{"amount", 0.5}}},
    {"saturation", {{"amount", -1}}},
    {"exposure", {{"stops", 1.5}}},
    {"temperature", {{"amount", 0.5}}},
    {"tint", {{"amount", -0.25}}},
    {"highlights_shadows", {{"highlights", -0.5}, {"shadows", 0.75}}},
    {"color_correction", {{"temperature", 0.25}}},
    {"color_correction",
     {{"exposure", 0.5}, {"temperature", -0.25}, {"tint", 0.25}, {"contrast", 0.25}, {"highlights", 0.5},
      {"shadows", -0.25}, {"brightness", 0.125}, {"saturation", -0.5}}},
    {"color_correction",
     {{"tint", 0.25}, {"highlights", 0.5}, {"shadows", -0.25}, {"brightness", 0.125}, {"saturation", -0.5}}},
    {"lift_gamma_gain", {{"lift", 0.1}, {"gammaG", 1.4}, {"gainB", 0.8}}},
    {"curves", {{"master2", 0.6}, {"g1", 0.3}}},
    {"color_wheels", {{"shadowsAmount", 0.5}, {"midAmount", 0.4}, {"highHue", 200}, {"highAmount", 0.6}}},
    {"blur", {{"radius", 6}}},
    {"vignette", {{"amount", 0.75}, {"size", 0.25}, {"softness", 0.5}}},
    {"vignette", {{"amount", -0.5}}},
};

// Folds the steps into an empty list first, so the merging of adjacent tables is tested together
// with the drawing. The source picture stays untouched.
QImage folded(const std::vector<EffectLutRecord>& steps, const QImage& picture) {
  std::vector<EffectLutRecord> list;
  appendColorSteps(list, steps);
  QImage out = picture.copy();
  applyColorSteps(out, list);
  return out;
}

TEST(CoreEffects, LutCallablesDescribeWhatApplyDoes) {
  const QImage opaqueFrame = test::testsrc2Frame(QSize(320, 180));
  const QImage box = test::semiTransparentBox(QSize(320, 180));
  for (const FoldCase& c : kFoldCases) {
    SCOPED_TRACE(c.id);
    const EffectValues values = valuesOf(c.id, c.values);
    const auto steps = test::row(c.id).lut(values, test::contextAt());
    ASSERT_TRUE(steps);
    EXPECT_EQ(folded(*steps, opaqueFrame), applied(c.id, opaqueFrame, values));
    // Semi-transparent colours are stored multiplied by alpha, and the two routes may round them
    // differently.
    EXPECT_LE(test::maxChannelDifference(folded(*steps, box), applied(c.id, box, values)), 1);
  }

  // A run of table rows folds into one Tables step that gives the same opaque picture.
  std::vector<EffectLutRecord> run;
  QImage stacked = opaqueFrame.copy();
  // Both results must grow in the same order, since tables do not commute. The shared values suit
  // different rows: amount for brightness and contrast, master1 for curves, lift for
  // lift_gamma_gain.
  for (const char* id : {"brightness", "curves", "contrast", "lift_gamma_gain"}) {
    const EffectValues values = valuesOf(id, {{"amount", 0.25}, {"master1", 0.3}, {"lift", 0.05}});
    appendColorSteps(run, *test::row(id).lut(values, test::contextAt()));
    test::row(id).apply(stacked, values, test::contextAt());
  }
  ASSERT_EQ(run.size(), 1u);
  QImage once = opaqueFrame.copy();
  applyColorSteps(once, run);
  EXPECT_EQ(once, stacked);
}

TEST(CoreEffects, FoldingComposesTablesInOrder) {
  ChannelLuts first, second;
  first.red = first.green = first.blue = identityLut();
  // Copied before the changes below, so second is still the identity and differs from first only
  // where it is edited.
  second = first;
  first.red[0] = 10;
  second.red[10] = 20;
  std::vector<EffectLutRecord> list;
  appendColorSteps(list, {wrapColorLut(first)});
  appendColorSteps(list, *colorStepsFromLuts(second));
  ASSERT_EQ(list.size(), 1u);
  // 0 goes to 10 in the first table and 10 to 20 in the second. Composed the other way round,
  // entry 0 would be 10.
  EXPECT_EQ(list[0].tables.red[0], 20);
  EXPECT_EQ(list[0].form, ColorStepTables);
  // A step made of tables leaves its parameters at zero.
  EXPECT_EQ(list[0].parameters, (std::array<float, 3>{0, 0, 0}));
}

TEST(CoreEffects, SaturationStepOfAMissingAmountIsTheIdentity) {
  const auto steps = test::row("saturation").lut(EffectValues{}, test::contextAt());
  ASSERT_TRUE(steps);
  ASSERT_EQ(steps->size(), 1u);
  // A missing amount reads as 0, which gives the factor 1. An amount of -1 gives 0, and both are
  // exact as floats.
  EXPECT_EQ((*steps)[0].parameters[0], 1.0f);
  EXPECT_EQ((*test::row("saturation").lut(valuesOf("saturation", {{"amount", -1}}), test::contextAt()))[0].parameters[0],
            0.0f);
}

}  // namespace
}  // namespace kd
