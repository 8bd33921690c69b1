// The looks part against its table (held here once as data), its shared plane routines, the
// exact pixels of the looks, the resolution rule, and determinism across runs and band layouts.

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "effect_fixtures.h"
#include "image_fixtures.h"
#include "render/effects/emboss_effect.h"
#include "render/effects/look_colour_effects.h"
#include "render/effects/look_effects.h"
#include "render/effects/look_pass.h"
#include "render/effects/look_planes.h"
#include "render/effects/sketch_effect.h"
#include "render/pixel_math.h"
#include "render/row_bands.h"

namespace kd {
namespace {

// The expected catalogue entry of one look, compared field by field with the definition at the
// same index. The id is also the key that LookParam::effect refers to, and the later tests that
// loop over kRows pass it on to apply the look.
struct LookRow {
  const char* id;
  const char* name;
  const char* category;
  const char* description;
};

// One expected parameter, tied to its look by the effect field. Percent rows hold fractions and a
// displayScale of 100, while degree and pixel rows use 1. For a choice, min and max are indices
// into the joined texts, so four texts give 0 to 3.
struct LookParam {
  const char* effect;
  const char* id;
  const char* label;
  const char* unit;  // for choices: the choice texts joined by '|'
  double min, max, defaultValue, step, displayScale;
  // Defaults to false so that number rows can leave it out. When true, the parameter must be of
  // kind Choice, not keyframable, and have an empty unit.
  bool choice = false;
};

// The order counts: row i is compared with entry i of looksEffectsCatalogue(). A look added here
// is also picked up by the transparency, premultiplication and determinism tests, which loop over
// this table.
const LookRow kRows[] = {
    {"black_white", "Black & White", "Looks", "Classic monochrome with adjustable contrast."},
    {"sepia", "Sepia", "Looks", "Warm brown tones of an old photograph."},
    {"cinematic", "Cinematic", "Looks", "Teal shadows and warm highlights, the blockbuster look."},
    {"vintage", "Vintage", "Looks", "Faded blacks, warm cast and soft colour, like an old print."},
    {"bleach_bypass", "Bleach Bypass", "Looks", "Gritty, desaturated and contrasty."},
    {"cross_process", "Cross Process", "Looks", "Punchy colours with yellow-green highlights."},
    {"color_pop", "Color Pop", "Looks", "Keeps one colour and turns everything else black & white."},
    {"night_vision", "Night Vision", "Looks", "Green night-vision goggles with sensor noise."},
    {"thermal", "Thermal", "Looks", "Heat-camera colours from dark blue to white hot."},
    {"hue_shift", "Hue Shift", "Looks", "Turns every colour round the colour wheel."},
    {"posterize", "Posterize", "Stylize", "Reduces the picture to a few flat colour levels."},
    {"comic_noir", "Comic Noir", "Stylize", "Hard black and white like a graphic novel."},
    {"halftone", "Halftone", "Stylize", "Printed dots like a newspaper or comic."},
    {"sketch", "Pencil Sketch", "Stylize", "Turns the picture into a pencil drawing."},
    {"cartoon", "Cartoon", "Stylize", "Flat colours with inked outlines."},
    {"emboss", "Emboss", "Stylize", "A raised relief in stone grey."},
    {"scanlines", "Scanlines", "Stylize", "Lines and phosphor dots of an old CRT screen."},
    {"vhs", "VHS", "Stylize", "Tape look: colour bleed, jitter, noise and a rolling tracking band."},
    {"letterbox", "Letterbox", "Stylize", "Black cinema bars for a widescreen look."},
    {"neon_edges", "Neon Edges", "Stylize", "Glowing neon outlines on a dark picture."},
};

// Only the order within one effect counts, because the catalogue test gathers the rows of each
// look by id and compares them by position with its parameters.
const LookParam kParams[] = {
    {"black_white", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"black_white", "contrast", "Contrast", "%", -0.5, 1, 0.2, 0.01, 100},
    {"sepia", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"cinematic", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"vintage", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"bleach_bypass", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"cross_process", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"color_pop", "hue", "Keep hue", "°", 0, 360, 0, 1, 1},
    {"color_pop", "range", "Range", "°", 5, 90, 25, 1, 1},
    {"night_vision", "noise", "Noise", "%", 0, 1, 0.3, 0.01, 100},
    {"thermal", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"hue_shift", "degrees", "Shift", "°", -180, 180, 120, 1, 1},
    {"posterize", "levels", "Levels", "", 2, 16, 5, 1, 1},
    {"comic_noir", "threshold", "Threshold", "%", 0, 1, 0.45, 0.01, 100},
    {"comic_noir", "softness", "Softness", "%", 0, 0.5, 0.06, 0.005, 100},
    {"halftone", "size", "Dot size", "px", 3, 60, 14, 0.5, 1},
    {"halftone", "style", "Style", "Black ink|Colour", 0, 1, 0, 1, 1, true},
    {"sketch", "strength", "Lines", "", 0.2, 3, 1.2, 0.05, 1},
    {"sketch", "shading", "Shading", "%", 0, 1, 0.5, 0.01, 100},
    {"cartoon", "levels", "Colours", "", 3, 12, 6, 1, 1},
    {"cartoon", "lines", "Outlines", "", 0, 2, 0.7, 0.05, 1},
    {"emboss", "depth", "Depth", "", 0.2, 4, 1.2, 0.05, 1},
    {"emboss", "mix", "Mix", "%", 0, 1, 1, 0.01, 100},
    {"scanlines", "spacing", "Spacing", "px", 2, 16, 4, 1, 1},
    {"scanlines", "darkness", "Darkness", "%", 0, 1, 0.35, 0.01, 100},
    {"vhs", "amount", "Amount", "%", 0, 1, 1, 0.01, 100},
    {"letterbox", "ratio", "Shape", "2.39 : 1 (cinema)|2 : 1|1.85 : 1|1 : 1 (square)", 0, 3, 0, 1, 1, true},
    {"neon_edges", "hue", "Colour", "°", 0, 360, 190, 1, 1},
    {"neon_edges", "mix", "Darken", "%", 0, 1, 0.85, 0.01, 100},
};

// Returns the stored premultiplied word and checks no bounds, so the image must have 32 bits per
// pixel and x and y must lie inside it.
QRgb at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

// The fill writes the word as it stands, so the caller passes colour bytes already multiplied by
// alpha, none of them above the alpha byte.
QImage filled(QSize size, QRgb premultiplied) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(premultiplied);
  return image;
}

// Applies a look to a uniform 8 by 8 picture and reads pixel (4, 4). Its direct neighbours are
// inside the picture and equal to it, so looks that work from edges see flat ground there, and
// only the colour mapping shows.
QRgb lookOf(const char* id, QRgb pixel, const std::map<QString, double>& values = {}, double scale = 1.0) {
  return at(test::applied(id, filled(QSize(8, 8), pixel), test::valuesOf(id, values), test::contextAt(scale)), 4, 4);
}

TEST(LooksCatalogue, TwentyRowsAndEveryParameterMatchTheTable) {
  const EffectCatalogue rows = looksEffectsCatalogue();
  // An assertion that ends the test, since the loop below indexes kRows by the catalogue's size
  // and would read past the table if the catalogue were longer.
  ASSERT_EQ(rows.size(), std::size(kRows));
  for (size_t i = 0; i < rows.size(); ++i) {
    const EffectDefinition& d = rows[i];
    SCOPED_TRACE(kRows[i].id);
    EXPECT_EQ(d.id, QString::fromUtf8(kRows[i].id));
    EXPECT_EQ(d.name, QString::fromUtf8(kRows[i].name));
    EXPECT_EQ(d.category, QString::fromUtf8(kRows[i].category));
    EXPECT_EQ(d.description, QString::fromUtf8(kRows[i].description));
    // Just these two looks carry the animated preview and the illustrated card, and both flags
    // must be off for the other rows.
    const bool live = d.id == QLatin1String("night_vision") || d.id == QLatin1String("vhs");
    EXPECT_EQ(d.animatedPreview, live);
    EXPECT_EQ(d.illustratedCard, live);
    EXPECT_FALSE(d.hidden);
    EXPECT_FALSE(d.drawnByCompositor);
    EXPECT_FALSE(d.lut);
    EXPECT_TRUE(d.apply);
    EXPECT_EQ(d.origin, QStringLiteral("built-in"));
    // Collects this look's rows in table order. The size check that follows must come before the
    // loop, as the loop indexes d.parameters by the expected count.
    std::vector<const LookParam*> expected;
    for (const LookParam& p : kParams)
      if (std::string(p.effect) == kRows[i].id) expected.push_back(&p);
    ASSERT_EQ(d.parameters.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      const EffectParameter& p = d.parameters[k];
      const LookParam& e = *expected[k];
      SCOPED_TRACE(e.id);
      EXPECT_EQ(p.id, QString::fromUtf8(e.id));
      EXPECT_EQ(p.label, QString::fromUtf8(e.label));
      EXPECT_DOUBLE_EQ(p.min, e.min);
      EXPECT_DOUBLE_EQ(p.max, e.max);
      EXPECT_DOUBLE_EQ(p.defaultValue, e.defaultValue);
      EXPECT_DOUBLE_EQ(p.step, e.step);
      EXPECT_DOUBLE_EQ(p.displayScale, e.displayScale);
      EXPECT_EQ(p.keyframable, !e.choice);
      EXPECT_EQ(p.kind, e.choice ? EffectParameter::Choice : EffectParameter::Number);
      // The unit column has two uses: for a choice it is split at '|' into the texts and the real
      // unit must be empty, and for a number it is the unit and the list of choices must be empty.
      EXPECT_EQ(p.choices, e.choice ? QString::fromUtf8(e.unit).split(QLatin1Char('|')) : QStringList());
      EXPECT_EQ(p.unit, e.choice ? QString() : QString::fromUtf8(e.unit));
    }
  }
  const EffectParameter amount = amountParameter();
  EXPECT_EQ(amount.id, QStringLiteral("amount"));
  EXPECT_DOUBLE_EQ(amount.defaultValue, 1.0);
}

TEST(LookPlanes, ReduceResizeSobelAndNoise) {
  // 1920 / 1.2 is exactly 1600, so this case needs no rounding.
  EXPECT_EQ(reducedSize(1920, 1.2), 1600);
  // Pins one noise value at the origin, so that a change to the hash or its scaling shows here and
  // not only as different grain in a picture.
  EXPECT_NEAR(lookNoise(0, 0, 0), -0.2778466, 1e-7);

  // On a flat plane the gradient must be exactly zero at the borders and corners too, which checks
  // that reads past the edge do not bring in a darker or brighter sample. The 1 by 1 plane below
  // is the extreme case, where the single sample is its own neighbour on each side.
  const Plane flat(30 * 20, 0.4f);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(sobelMagnitude(flat, 30, 20, x, y), 0.0f) << x << "," << y;
  EXPECT_EQ(sobelMagnitude(Plane{0.7f}, 1, 1, 0, 0), 0.0f);
  // A vertical step from 0 to 1 between columns 4 and 5. Read at column 5 on an inner row, it must
  // give exactly 1, which fixes the scale of the magnitude that the line and edge looks multiply
  // by their weights.
  Plane step(10 * 4, 0.0f);
  for (int y = 0; y < 4; ++y)
    for (int x = 5; x < 10; ++x) step[size_t(x + y * 10)] = 1.0f;
  EXPECT_EQ(sobelMagnitude(step, 10, 4, 5, 2), 1.0f);

  Plane ramp(13 * 7);
  double sum = 0;
  // The samples run through the steps 0 to 1 in tenths in a scattered order. The sum adds up the
  // floats as stored, in double, so the mean can be compared closely.
  for (size_t i = 0; i < ramp.size(); ++i) sum += ramp[i] = float((i * 37) % 11) / 10.0f;
  // Resizing or reducing to the same size must return the same floats, with no filtering at all.
  EXPECT_EQ(resizePlane(ramp, 13, 7, 13, 7), ramp);
  EXPECT_EQ(reducePlane(ramp, 13, 7, 13, 7), ramp);
  // Reducing to one sample must average all 91 inputs with equal weight, so a reduction that
  // merely picked one sample would fail.
  const Plane mean = reducePlane(ramp, 13, 7, 1, 1);
  ASSERT_EQ(mean.size(), 1u);
  EXPECT_NEAR(mean[0], sum / ramp.size(), 1e-6);
  EXPECT_EQ(resizePlane(Plane{0.25f}, 1, 1, 5, 3), Plane(15, 0.25f));
}

// The luma plane as first written: each channel's product in double, summed, divided, as float.
Plane plainLumaPlane(const QImage& image) {
  // Planes are stored row by row with no padding, so the sample of (x, y) is at x + y * width. The
  // same indexing is used by the other reference functions here.
  Plane plane(size_t(image.width()) * size_t(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
      // The sum stays in double and is rounded to float once. The comparison with lumaPlane is
      // exact, so rounding each product to float first could change the last bit and fail it. The
      // bytes are the premultiplied ones, so a translucent pixel has a lower luma here than its
      // straight colour.
      plane[size_t(x) + size_t(y) * size_t(image.width())] =
          float((0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255.0);
    }
  }
  return plane;
}

// The row forms of the luma, relief and edge planes give the floats of their one-pixel forms, on
// noisy, translucent, clear and odd-sized pictures (rows with remainders after groups), at preview,
// full and above-full scale (the reduced plane).
TEST(LookPlanes, RowFormsEqualTheOnePixelForms) {
  for (const test::NamedPicture& sample : test::exactnessPictures()) {
    const QImage& picture = sample.picture;
    const int w = picture.width(), h = picture.height();
    const Plane luma = lumaPlane(picture);
    // Ends the test on a mismatch, because the planes compared below are derived from this luma
    // and would only repeat the same difference.
    ASSERT_EQ(luma, plainLumaPlane(picture)) << sample.name;
    for (double scale : {0.5, 1.0, 2.0}) {
      SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(scale));
      // Zero depth gives a flat relief, 1.2 is the default of emboss and 4 is its greatest depth,
      // where the clamp takes hold soonest.
      for (double depth : {0.0, 1.2, 4.0}) {
        const Plane relief = planeByResolutionRule(luma, w, h, scale, true,
                                                   [depth](const Plane& p, int pw, int ph, int x, int y) {
                                                     return reliefAt(p, pw, ph, x, y, depth);
                                                   });
        EXPECT_EQ(reliefPlane(luma, w, h, scale, depth), relief) << depth;
      }
      const Plane edges = planeByResolutionRule(
          luma, w, h, scale, true, [](const Plane& p, int pw, int ph, int x, int y) { return sobelMagnitude(p, pw, ph, x, y); });
      // With the identity as its mapping, the row form must return the bare magnitudes, equal to
      // those of the form that asks for one pixel at a time.
      EXPECT_EQ(sobelPlaneByResolutionRule(luma, w, h, scale, true, [](float s) { return s; }), edges);
      // The weights are three times the sketch strength, as in plainSketch: 0.6, 3.6 and 9 stand
      // for the lowest strength 0.2, the default 1.2 and the highest 3.
      for (double weight : {0.6, 3.6, 9.0}) {
        EXPECT_EQ(sketchLinePlane(luma, w, h, scale, weight),
                  sobelPlaneByResolutionRule(luma, w, h, scale, true,
                                             [weight](float s) { return float(std::min(s * weight, 1.0)); }))
            << weight;
      }
    }
  }
}

TEST(Looks, ExactPixels) {
  // Expected bytes that can be worked out by hand. Pure red has luma 0.2126, and 0.2126 * 255 =
  // 54.2 gives 0x36. White in sepia gives 1.13 for red, which is capped to 0xFF, then 0.95 * 255 =
  // 242 (0xF2) and 0.72 * 255 = 184 (0xB8).
  EXPECT_EQ(lookOf("black_white", 0xFFFF0000u, {{"amount", 1}, {"contrast", 0}}), 0xFF363636u);
  EXPECT_EQ(lookOf("sepia", 0xFFFFFFFFu, {{"amount", 1}}), 0xFFFFF2B8u);
  EXPECT_EQ(lookOf("thermal", 0xFF000000u), 0xFF000000u);
  EXPECT_EQ(lookOf("thermal", 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(lookOf("hue_shift", 0xFFFF0000u, {{"degrees", 180}}), 0xFF00FFFFu);
  EXPECT_EQ(lookOf("hue_shift", 0xFFFF0000u, {{"degrees", 120}}), 0xFF00FF00u);
  // At depth 0 the relief is 0 everywhere, so with full mix the colour is replaced by a grey of
  // 0.5, and 0.5 * 255 rounds to 0x80.
  EXPECT_EQ(lookOf("emboss", 0xFF336699u, {{"depth", 0}, {"mix", 1}}), 0xFF808080u);
  // Flat ground has no lines, so with shading 0 only the paper remains: 0.97, 0.96 and 0.93 of 255
  // are 247, 245 and 237. With full shading, black keeps 1 - 0.6 = 0.4 of the paper, which gives
  // 99, 98 and 95.
  EXPECT_EQ(lookOf("sketch", 0xFF808080u, {{"shading", 0}}), 0xFFF7F5EDu);
  EXPECT_EQ(lookOf("sketch", 0xFF000000u, {{"shading", 1}}), 0xFF63625Fu);
  // Luma equal to the threshold: mid grey.
  const double l = (0.2126 * 100 + 0.7152 * 150 + 0.0722 * 50) / 255.0;
  EXPECT_EQ(lookOf("comic_noir", 0xFF649632u, {{"threshold", l}}), 0xFF808080u);

  // Thermal at luma 0.5 is the fourth palette colour: a grey whose luma is exactly 0.5 needs a
  // straight colour of 127.5, so use the half-transparent pixel that has it.
  QImage half = filled(QSize(2, 2), 0xFF000000u);
  // One over alpha two is a straight colour of exactly 0.5. Six palette steps times 0.5 is 3, a
  // whole number, so the result is palette entry 3 with no blending, premultiplied again by alpha
  // 2.
  half.setPixel(0, 0, 0x02010101u);  // straight 127.5 at alpha 2
  EXPECT_EQ(at(test::applied("thermal", half, test::valuesOf("thermal")), 0, 0),
            makePixel(2, premultiplyChannel(0xE6, 2), premultiplyChannel(0x1E, 2), premultiplyChannel(0x28, 2)));

  const QImage picture = test::testsrc2Frame(QSize(160, 90));
  // Two levels leave a single step, so each channel rounds to 0 or 1 and no byte other than 0 or
  // 255 may appear.
  const QImage poster = test::applied("posterize", picture, test::valuesOf("posterize", {{"levels", 2}}));
  for (int y = 0; y < poster.height(); ++y) {
    for (int x = 0; x < poster.width(); ++x) {
      const QRgb p = at(poster, x, y);
      for (int c : {pixelRed(p), pixelGreen(p), pixelBlue(p)}) ASSERT_TRUE(c == 0 || c == 255) << x << "," << y;
    }
  }

  const QImage white = filled(QSize(1920, 1080), 0xFFFFFFFFu);
  // Choice 3 is the square shape. In a 1920 by 1080 frame it keeps 1080 columns and leaves (1920 -
  // 1080) / 2 = 420 on each side, so columns 420 to 1499 stay. The columns checked lie on both
  // sides of each border, to catch a bar that is one pixel off.
  const QImage boxed = test::applied("letterbox", white, test::valuesOf("letterbox", {{"ratio", 3}}));
  for (const int x : {0, 419, 1500, 1919}) EXPECT_EQ(at(boxed, x, 500), 0xFF000000u) << x;
  for (const int x : {420, 960, 1499}) EXPECT_EQ(at(boxed, x, 500), 0xFFFFFFFFu) << x;
  EXPECT_EQ(boxed.copy(420, 0, 1080, 1080), white.copy(420, 0, 1080, 1080));

  const QImage grey = filled(QSize(12, 12), 0xFF808080u);
  const QImage lined = test::applied("scanlines", grey, test::valuesOf("scanlines", {{"spacing", 4}}));
  for (int y = 0; y < 8; ++y) {
    // A spacing of 4 makes two dark rows followed by two rows that must not fall below the input
    // grey of 128. Eight rows cover the pattern twice.
    const bool dark = y % 4 < 2;
    EXPECT_EQ(pixelGreen(at(lined, 1, y)) < 128, dark) << y;
  }
}

// The colour-only looks as first written, through the one-pixel pass with run reuse: the rows
// must give these bytes.
double plainClamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// One case for the byte comparison: the look's id, the values set on top of its defaults, and a
// reference target. The target takes the three source channels, their luma and the output array,
// and may leave values outside 0 to 1, as sepia does.
struct PlainLook {
  const char* id;
  std::map<QString, double> values;
  std::function<void(const double*, double, double*)> target;
  bool byAmount = true;  // the amount is the strength; else 1
  bool exact = true;     // the row gives these bytes; else (a float pass) within a step of them
};

// Hue shift's target as first written: the hue in sixths, turned, and the colour of the new hue
// by its sector.
void plainHueShift(const double* c, double shift, double* t) {
  // The gap between the largest and smallest channel is what the hue is measured against. A grey
  // has no gap and so no hue, and it is copied unchanged before the divisions below could divide
  // by zero.
  const double largest = std::max({c[0], c[1], c[2]}), smallest = std::min({c[0], c[1], c[2]});
  const double d = largest - smallest;
  if (!(d > 0.0)) {
    std::copy(c, c + 3, t);
    return;
  }
  double hue;
  if (largest == c[0]) {
    // With red largest, a blue above green gives a negative hue, moved up by six sixths. For (1,
    // 0, 0.5) this is -0.5 + 6 = 5.5, between magenta and red.
    hue = (c[1] - c[2]) / d;
    if (hue < 0.0) hue += 6.0;
  } else if (largest == c[1]) {
    hue = (c[2] - c[0]) / d + 2.0;
  } else {
    hue = (c[0] - c[1]) / d + 4.0;
  }
  // fmod keeps the sign of its argument, so large negative shifts need the second correction. Red
  // turned by -3000 degrees gives fmod(-7.33, 1) = -0.33, then 0.67, which is sector 4 and blue,
  // the same as a turn of 240 degrees.
  double turned = std::fmod(hue / 6.0 + shift + 1.0, 1.0);
  if (turned < 0) turned += 1.0;
  const double p = turned * 6.0;
  // Adding 1 to a tiny negative value can round to 1.0, which would make p 6 and index past the
  // table. Held at sector 5 with f equal to 1, the falling channel reaches the smallest, so the
  // colour is the one at the start of sector 0.
  const int sector = std::min(int(p), 5);
  // The fraction within the sector moves one channel while the other two stay at the largest and
  // smallest. Red turned by 120 degrees lands at p = 2, where the third row with f = 0 gives pure
  // green.
  const double f = p - sector;
  const double falling = largest - d * f, rising = smallest + d * f;
  const double table[6][3] = {{largest, rising, smallest}, {falling, largest, smallest},
                              {smallest, largest, rising}, {smallest, falling, largest},
                              {rising, smallest, largest}, {largest, smallest, falling}};
  std::copy(table[sector], table[sector] + 3, t);
}

TEST(Looks, ColourLooksGiveThePlainPassBytes) {
  // Builds a target that spreads the luma around mid grey. With 0.2, a luma of 0.6 becomes 0.62
  // and a luma of 1 becomes 1.1, capped at 1.
  const auto blackWhite = [](double q) {
    return [q](const double*, double l, double* t) { t[0] = t[1] = t[2] = plainClamp01((l - 0.5) * (1.0 + q) + 0.5); };
  };
  // Empty values mean the look's defaults, so the first case must use the default contrast of 0.2.
  // The contrasts 2.5 and -0.8 lie outside the parameter's range, and the reference uses them as
  // given.
  std::vector<PlainLook> looks = {
      {"black_white", {}, blackWhite(0.2)},
      {"black_white", {{"contrast", 2.5}, {"amount", 0.6}}, blackWhite(2.5)},
      {"black_white", {{"contrast", -0.8}, {"amount", 0.35}}, blackWhite(-0.8)},
      {"sepia", {{"amount", 0.7}},
       [](const double*, double l, double* t) {
         // No clamp here: white gives 1.13 for red, and the cap is left to the pass that applies
         // the target.
         t[0] = 1.07 * l + 0.06;
         t[1] = 0.93 * l + 0.02;
         t[2] = 0.72 * l;
       }},
      {"cinematic", {},
       [](const double* c, double l, double* t) {
         // The weight of the warm side: 0 up to a luma of 0.35, 0.5 at 0.6 and 1 from 0.85 on. The
         // rest of the weight goes to the teal side, which lowers red and raises blue before the
         // contrast is applied.
         const double w = plainClamp01(2.0 * (l - 0.35));
         t[0] = plainClamp01((c[0] + 0.1 * w - 0.06 * (1 - w) - 0.5) * 1.15 + 0.5);
         t[1] = plainClamp01((c[1] + 0.03 * w + 0.02 * (1 - w) - 0.5) * 1.15 + 0.5);
         t[2] = plainClamp01((c[2] + 0.08 * (1 - w) - 0.08 * w - 0.5) * 1.15 + 0.5);
       }},
      {"bleach_bypass", {{"amount", 0.45}},
       [](const double* c, double l, double* t) {
         // The 0.45 in this formula is the share of colour kept around the luma. It is fixed and
         // has nothing to do with the amount in the line above, which happens to be the same
         // number.
         for (int i = 0; i < 3; ++i) t[i] = plainClamp01(((c[i] - l) * 0.45 + l - 0.5) * 1.35 + 0.5);
       }},
  };
  // Thermal as first written: the palette blend of the luma's sixth, kept in 16 bits by QColor.
  const auto thermal = [](const double*, double l, double* t) {
    const double p = 6.0 * plainClamp01(l);
    // Capped at 5 so that the upper neighbour i + 1 stays inside the palette. At luma 1 this gives
    // i = 5 with a fraction of 1, which is exactly the last colour.
    const int i = std::min(int(p), 5);
    for (int ch = 0; ch < 3; ++ch) {
      const double lo = ((thermalPalette[size_t(i)] >> (16 - 8 * ch)) & 0xFF) / 255.0;
      const double hi = ((thermalPalette[size_t(i + 1)] >> (16 - 8 * ch)) & 0xFF) / 255.0;
      // The detour through QColor is part of the result: it rounds the blend to 16 bits, and
      // leaving it out could move a value across a byte's rounding step and fail the exact
      // comparison.
      t[ch] = QColor::fromRgbF(float(lo + (hi - lo) * (p - i)), 0.0f, 0.0f).redF();
    }
  };
  looks.push_back({"thermal", {}, thermal});
  for (int levels : {2, 5, 16}) {
    // N levels have N - 1 steps between them. With 5 levels, 0.4 * 4 = 1.6 rounds to 2 and gives
    // 0.5. The look has no amount, so its case runs at full strength.
    const double steps = levels - 1;
    looks.push_back({"posterize", {{"levels", double(levels)}},
                     [steps](const double* c, double, double* t) {
                       for (int i = 0; i < 3; ++i)
                         t[i] = std::clamp(int(std::lround(c[i] * steps)), 0, int(steps)) / steps;
                     },
                     false});
  }
  looks.push_back({"cross_process", {{"amount", 0.8}}, [](const double* c, double, double* t) {
                     t[0] = plainClamp01((c[0] - 0.5) * 1.35 + 0.5);
                     // The gain comes after the clamp, so green can reach 1.02. Blue is squeezed
                     // into 0.18 to 0.8 and needs no clamp.
                     t[1] = 1.02 * plainClamp01((c[1] - 0.5) * 1.2 + 0.5);
                     t[2] = 0.62 * c[2] + 0.18;
                   }});
  looks.push_back({"thermal", {{"amount", 0.55}}, thermal});
  // The angles cover a plain turn, a fractional negative one, one just short of the full circle,
  // no turn at all, and one far outside the parameter's range that has to wrap round several
  // times.
  for (double degrees : {120.0, -37.5, 359.0, 0.0, -3000.0}) {
    looks.push_back({"hue_shift",
                     {{"degrees", degrees}},
                     [degrees](const double* c, double, double* t) { plainHueShift(c, degrees / 360.0, t); },
                     false,
                     false});
  }
  std::vector<test::NamedPicture> samples = test::exactnessPictures();
  samples.push_back({"banded opaque", test::randomPremultiplied(103, 90, 8, true)});
  samples.push_back({"banded semi-transparent", test::randomPremultiplied(101, 70, 9)});
  for (int processors : test::kBandProcessorCounts) {
    // A named object, so that the limit holds for the whole body of this loop and ends before the
    // next count is set.
    const test::ProcessorLimit limit(processors);
    for (const test::NamedPicture& sample : samples) {
      for (const PlainLook& look : looks) {
        SCOPED_TRACE(std::string(sample.name) + " " + look.id + " processors " + std::to_string(processors));
        const QString id = QLatin1String(look.id);
        const EffectValues values = test::valuesOf(id, look.values);
        // The reference pass writes into its image, so it works on a copy and the sample stays as
        // it was for the next look.
        QImage expected = sample.picture.copy();
        // Looks without an amount parameter are not asked for one; their target replaces the
        // colour in full.
        lookPassByColour(expected, look.byAmount ? values.number(QStringLiteral("amount")) : 1.0, look.target);
        if (look.exact) {
          EXPECT_EQ(test::applied(id, sample.picture, values), expected);
        } else {
          test::expectWithinOneStep(test::applied(id, sample.picture, values), expected);
        }
      }
    }
  }
}

// Hue shift works in float: near every colour's rounding step, at the wheel's sector edges and for
// near-greys, within a step of the double form; each column alone as in the whole picture.
TEST(Looks, HueShiftWithinAStepForEveryColour) {
  const QImage opaque = test::everyOpaqueColour(),
               partial = test::everyColourAtAlphas({1, 3, 77, 200, 254}, 3);
  // One turn by whole sectors, which keeps pure colours on sector edges, and one negative turn
  // that puts them inside a sector.
  for (double degrees : {120.0, -37.5}) {
    for (const QImage* picture : {&opaque, &partial}) {
      SCOPED_TRACE(std::to_string(degrees) + " " + std::to_string(picture->width()));
      QImage expected = picture->copy();
      lookPassByColour(expected, 1.0, [degrees](const double* c, double, double* t) {
        plainHueShift(c, degrees / 360.0, t);
      });
      test::expectWithinOneStep(
          test::applied("hue_shift", *picture, test::valuesOf("hue_shift", {{"degrees", degrees}})),
          expected);
    }
  }
  // Checks that a column's result does not depend on its place in the row, where it may be handled
  // within a group of pixels or as part of the remainder.
  test::expectColumnsAloneAsInTheWhole("hue_shift", test::noisyPicture(QSize(21, 37), false, 1, 0x4Eu),
                                       test::valuesOf("hue_shift", {{"degrees", 75}}));
}

// Emboss as first written: the relief plane (by the row's own planes) and each straight channel
// mixed towards the relief's grey in double.
QImage plainEmboss(QImage picture, double depth, double mix, double scale) {
  const int w = picture.width(), h = picture.height();
  // The relief is computed in full before the loop below overwrites any pixel, since each value
  // needs the unchanged luma of two diagonal neighbours.
  const Plane relief = planeByResolutionRule(
      lumaPlane(picture), w, h, scale, true, [depth](const Plane& p, int pw, int ph, int x, int y) {
        // Reads past the border fall back to the nearest sample. A difference of 0.1 at depth 1.2
        // gives 0.48, and a difference of 0.2 would give 0.96 and is held at 0.5, the most that
        // can be added to mid grey.
        const float below = p[size_t(std::min(x + 1, pw - 1)) + size_t(std::min(y + 1, ph - 1)) * size_t(pw)];
        const float above = p[size_t(std::max(x - 1, 0)) + size_t(std::max(y - 1, 0)) * size_t(pw)];
        return std::clamp(float((below - above) * depth * 4.0), -0.5f, 0.5f);
      });
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = pixelAlpha(line[x]);
      // A clear pixel has no straight colour, and the division by alpha below would be by zero, so
      // it is left as it is.
      if (a == 0) continue;
      const double g = std::clamp(double(relief[size_t(x) + size_t(y) * size_t(w)]) + 0.5, 0.0, 1.0);
      const int c[3] = {pixelRed(line[x]), pixelGreen(line[x]), pixelBlue(line[x])};
      int out[3];
      for (int i = 0; i < 3; ++i) {
        const double s = double(c[i]) / a;
        // The mix is clamped before it is multiplied by alpha, so no channel can exceed alpha and
        // the pixel stays validly premultiplied. Adding 0.5 before the cut to int rounds to
        // nearest.
        out[i] = int(std::clamp(s + (g - s) * mix, 0.0, 1.0) * a + 0.5);
      }
      line[x] = makePixel(a, out[0], out[1], out[2]);
    }
  }
  return picture;
}

// Pencil sketch as first written: the row's own luma and edge planes, and the paper's target in
// double, put in by the one-pixel pass of the looks.
QImage plainSketch(QImage picture, double strength, double shading, double scale) {
  const int w = picture.width(), h = picture.height();
  // The default strength of 1.2 gives a weight of 3.6, so edges from about 0.28 upwards already
  // reach the cap of 1 and draw full black.
  const double weight = 3.0 * strength;
  const Plane luma = lumaPlane(picture);
  const Plane edges = sobelPlaneByResolutionRule(
      luma, w, h, scale, true, [weight](float s) { return float(std::min(s * weight, 1.0)); });
  lookPass(picture, 1.0, [&](const double*, double, int x, int y, double* t) {
    const size_t i = size_t(x) + size_t(y) * size_t(w);
    // Shading darkens the paper by at most 0.6 and the edges multiply what is left. An edge of 1
    // gives black whatever the shading, and white ground without edges keeps the paper colour.
    const double v = std::clamp((1.0 - (1.0 - luma[i]) * shading * 0.6) * (1.0 - edges[i]), 0.0, 1.0);
    t[0] = 0.97 * v;
    t[1] = 0.96 * v;
    t[2] = 0.93 * v;
  });
  return picture;
}

TEST(Looks, SketchWithinAStepOfThePlainForm) {
  std::vector<test::NamedPicture> samples = test::exactnessPictures();
  samples.push_back({"every colour at partial alphas", test::everyColourAtAlphas({1, 3, 77, 200, 254}, 3)});
  for (const test::NamedPicture& sample : samples) {
    // The defaults at full scale, the strongest lines and shading at preview scale, and the
    // weakest lines without shading at scale 2, where the reduced plane is used.
    for (const auto& [strength, shading, scale] :
         {std::tuple{1.2, 0.5, 1.0}, {3.0, 1.0, 0.5}, {0.2, 0.0, 2.0}}) {
      SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(strength) + " " + std::to_string(shading) +
                   " " + std::to_string(scale));
      const EffectValues values = test::valuesOf("sketch", {{"strength", strength}, {"shading", shading}});
      test::expectWithinOneStep(test::applied("sketch", sample.picture, values, test::contextAt(scale)),
                                plainSketch(sample.picture, strength, shading, scale));
    }
  }
}

// Emboss mixes in float: within a step of the double form at preview and full scale, on every
// colour at partial alphas and on noisy and odd-sized pictures. (Its mix is the float pass the
// colour looks share, whose groups of eight those hold to the one-pixel form.)
TEST(Looks, EmbossWithinAStepOfThePlainForm) {
  std::vector<test::NamedPicture> samples = test::exactnessPictures();
  samples.push_back({"every colour at partial alphas", test::everyColourAtAlphas({1, 3, 77, 200, 254}, 3)});
  for (const test::NamedPicture& sample : samples) {
    // Full mix at the default depth, a partial mix at preview scale, and at scale 2 a mix so small
    // that the result is almost the input, where rounding decides most bytes.
    for (const auto& [depth, mix, scale] : {std::tuple{1.2, 1.0, 1.0}, {3.0, 0.55, 0.5}, {0.2, 0.05, 2.0}}) {
      SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(depth) + " " + std::to_string(mix) + " " +
                   std::to_string(scale));
      const QImage actual =
          test::applied("emboss", sample.picture, test::valuesOf("emboss", {{"depth", depth}, {"mix", mix}}),
                        test::contextAt(scale));
      test::expectWithinOneStep(actual, plainEmboss(sample.picture, depth, mix, scale));
    }
  }
}

TEST(Looks, AmountZeroAndTransparentPixelsChangeNothing) {
  const QImage picture = test::testsrc2Frame(QSize(160, 90));
  for (const char* id : {"black_white", "sepia", "cinematic", "vintage", "bleach_bypass", "cross_process", "thermal"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(test::applied(id, picture, test::valuesOf(id, {{"amount", 0}})), picture);
    // A negative amount must behave like zero and not push the colours away from the look.
    EXPECT_EQ(test::applied(id, picture, test::valuesOf(id, {{"amount", -1}})), picture);
  }
  EXPECT_EQ(test::applied("emboss", picture, test::valuesOf("emboss", {{"mix", 0}})), picture);

  // Rows that paint the whole frame (paper, bars, the dark neon ground) are left out.
  const QImage box = test::semiTransparentBox(QSize(160, 90));
  // Makes sure the sampled centre really is fully clear, as the loop below would prove nothing on
  // a painted pixel.
  ASSERT_EQ(at(box, 80, 45), 0u);
  for (const LookRow& r : kRows) {
    const std::string id = r.id;
    if (id == "halftone" || id == "letterbox" || id == "neon_edges") continue;
    SCOPED_TRACE(id);
    const QImage out = test::applied(QString::fromStdString(id), box, test::valuesOf(QString::fromStdString(id)));
    EXPECT_EQ(at(out, 80, 45), 0u);
  }
}

TEST(Looks, NoColourByteAboveItsAlpha) {
  const QImage box = test::semiTransparentBox(QSize(320, 180));
  for (const LookRow& r : kRows) {
    // Several times are tried because the animated looks can break the rule on one frame and keep
    // it on another.
    for (const double time : {0.0, 17.0, 200.0}) {
      SCOPED_TRACE(testing::Message() << r.id << " at " << time);
      const QImage out = test::applied(QString::fromUtf8(r.id), box, test::valuesOf(QString::fromUtf8(r.id)),
                                       test::contextAt(1, time));
      // Ends both loops at the first bad pixel, so a broken look reports one position and not
      // thousands.
      bool valid = true;
      for (int y = 0; y < out.height() && valid; ++y) {
        for (int x = 0; x < out.width() && valid; ++x) {
          const QRgb p = at(out, x, y);
          // In a premultiplied pixel each colour byte is at most alpha; a greater one would mean a
          // straight colour above 1. At alpha 0 this leaves only the all-zero word.
          valid = pixelRed(p) <= pixelAlpha(p) && pixelGreen(p) <= pixelAlpha(p) && pixelBlue(p) <= pixelAlpha(p);
          EXPECT_TRUE(valid) << x << "," << y;
          if (QLatin1String(r.id) == QLatin1String("vhs") && pixelAlpha(at(box, x, y)) == 0 &&
              pixelAlpha(p) == 0) {
            EXPECT_EQ(p, 0u);
          }
        }
      }
    }
  }
}

TEST(Looks, SketchLinesFollowTheResolutionRule) {
  // A faint vertical step: the edge stays below the cap, so the factor shows in full.
  QImage step = filled(QSize(200, 100), 0xFF646464u);
  {
    QPainter painter(&step);
    painter.fillRect(100, 0, 100, 100, QColor(110, 110, 110));
  }
  // Measures how far the red byte falls below the bare paper, which is 247 with shading 0. Flat
  // ground therefore gives 0 and only the drawn line counts.
  const auto darkness = [&](double scale, int x) {
    const QImage out = test::applied("sketch", step, test::valuesOf("sketch", {{"shading", 0}}), test::contextAt(scale));
    return 247 - pixelRed(at(out, x, 50));
  };
  const int full = darkness(1.0, 100), half = darkness(0.5, 100);
  // The line has to be clearly visible first, since the comparison with twice the half-scale value
  // would also pass if both were close to zero.
  ASSERT_GT(full, 40);
  // The line weight follows the scale, so half the scale gives half the darkness. The tolerance
  // allows for byte rounding, which the doubling enlarges.
  EXPECT_NEAR(half * 2, full, 3);
  // At scale 2 the edge comes from the half-size plane, brought back smoothly: wider and softer.
  int wide1 = 0, wide2 = 0;
  // Counts the columns around the step that are more than 5 levels darker than the paper, as a
  // measure of the line's width at each scale.
  for (int x = 90; x < 110; ++x) {
    wide1 += darkness(1.0, x) > 5;
    wide2 += darkness(2.0, x) > 5;
  }
  EXPECT_GT(wide2, wide1);
}

// Runs the look from inside an image kernel with a single band, so the callback writes the result
// once and ignores its row range. The wait is needed because the callback refers to locals of this
// function, and it makes the image ready to read on return.
QImage runInline(const QString& id, const QImage& picture, const EffectContext& context) {
  QImage out;
  std::vector<RowBand> bands{{0, 1}};
  startImageKernel(bands, [&](int, int) { out = test::applied(id, picture, test::valuesOf(id), context); })
      .waitForFinished();
  return out;
}

TEST(Looks, SameBytesTwiceAndBandedEqualsInline) {
  for (const QSize size : {QSize(1920, 1080), QSize(641, 361)}) {
    const QImage picture = test::testsrc2Frame(size);
    // The scale follows the width as in a preview render: 1 at 1920 and about 0.33 at 641. Time 17
    // is fixed, so the looks with noise must repeat themselves too.
    const EffectContext context = test::contextAt(size.width() / 1920.0, 17);
    for (const LookRow& r : kRows) {
      SCOPED_TRACE(testing::Message() << r.id << " at " << size.width());
      const QString id = QString::fromUtf8(r.id);
      const QImage first = test::applied(id, picture, test::valuesOf(id), context);
      EXPECT_EQ(test::applied(id, picture, test::valuesOf(id), context), first);
      EXPECT_EQ(runInline(id, picture, context), first);
    }
  }
  const QImage picture = test::testsrc2Frame(QSize(320, 180));
  const QImage night = test::applied("night_vision", picture, test::valuesOf("night_vision"), test::contextAt(1, 17));
  EXPECT_EQ(test::applied("night_vision", picture, test::valuesOf("night_vision"), test::contextAt(1, 17)), night);
  // The noise depends on the time, so the next one must give a different picture.
  EXPECT_NE(test::applied("night_vision", picture, test::valuesOf("night_vision"), test::contextAt(1, 18)), night);
}

}  // namespace
}  // namespace kd
