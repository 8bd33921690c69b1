// The HSL row: its catalogue entry, the colour table it builds, the table cache, and the table run
// through the ffmpeg tool's lut3d filter beside applyLut3d, and the float lookup against the double
// one of applyLut3d.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
#include <thread>

#include "effect_fixtures.h"
#include "float_tolerance.h"
#include "image_fixtures.h"
#include "render/effects/hsl_effect.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "support/test_support.h"

namespace kd {
namespace {

// The order counts: a range's number times 3 is where its three values start in HslValues. It has
// to agree with the key list in valuesFrom and with the catalogue, where parameter 4 is orange_sat
// (3 * 1 + 1) and parameter 23 is magenta_lum (3 * 7 + 2).
enum Range { Red, Orange, Yellow, Green, Aqua, Blue, Purple, Magenta };
enum Part { Hue, Sat, Lum };

// Starts from all zeros, so a range not listed stays neutral and a test sees the listed values
// alone. {Green, Sat, -0.7} lands at index 3 * 3 + 1 = 10; a pair listed twice keeps its last
// value.
HslValues only(std::initializer_list<std::tuple<Range, Part, double>> settings) {
  HslValues v{};
  for (const auto& [range, part, value] : settings) v[size_t(3 * range + part)] = value;
  return v;
}

// Red runs fastest, then green, then blue, three floats an entry: (32, 0, 0) starts at float 96
// and (0, 32, 0) at 32 * 33 * 3 = 3168. The edge of 33 is fixed here and nothing is
// bounds-checked, so the table must have size 33 and each index lie in 0..32.
std::array<float, 3> entry(const Lut3d& table, int r, int g, int b) {
  const float* e = table.values.data() + ((size_t(b) * 33 + g) * 33 + r) * 3;
  return {e[0], e[1], e[2]};
}

// Grid indices go in, colours in 0..1 come out. The margin of 1e-5 covers float storage and is far
// below one 8-bit step (about 0.004).
void expectEntry(const Lut3d& table, int r, int g, int b, std::array<double, 3> want, const char* what) {
  const auto got = entry(table, r, g, b);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1e-5) << what << " channel " << c;
}

// Writes all 24 keys, zeros included, unlike an empty EffectValues, where the row has to supply
// its own defaults. The two key lists must follow the order of Range and Part.
EffectValues valuesFrom(const HslValues& v) {
  static const char* const keys[8] = {"red", "orange", "yellow", "green", "aqua", "blue", "purple", "magenta"};
  static const char* const suffixes[3] = {"_hue", "_sat", "_lum"};
  EffectValues values;
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 3; ++j)
      values.numbers[QLatin1String(keys[k]) + QLatin1String(suffixes[j])] = v[size_t(3 * k + j)];
  return values;
}

TEST(HslEffect, CatalogueRowHasTwentyFourColourValues) {
  const EffectDefinition& d = test::row(QStringLiteral("hsl"));
  EXPECT_EQ(d.name, QStringLiteral("HSL"));
  EXPECT_EQ(d.category, QStringLiteral("Color"));
  EXPECT_EQ(d.kind, EffectDefinition::Video);
  EXPECT_FALSE(d.hidden);
  EXPECT_FALSE(d.drawnByCompositor);
  EXPECT_FALSE(d.lut);
  ASSERT_TRUE(d.apply);
  ASSERT_EQ(d.parameters.size(), 24u);
  const EffectParameter& first = d.parameters[0];
  EXPECT_EQ(first.id, QStringLiteral("red_hue"));
  EXPECT_EQ(first.label, QStringLiteral("Red hue"));
  EXPECT_EQ(first.unit, QString::fromUtf8("°"));
  // Values are stored as -1..1 and a hue of 1 is shown as 60 degrees, the same turn that takes red
  // to yellow in the next test.
  EXPECT_EQ(first.displayScale, 60.0);
  EXPECT_EQ(d.parameters[4].id, QStringLiteral("orange_sat"));
  EXPECT_EQ(d.parameters[4].label, QStringLiteral("Orange saturation"));
  EXPECT_EQ(d.parameters[4].displayScale, 100.0);
  EXPECT_EQ(d.parameters[23].id, QStringLiteral("magenta_lum"));
  EXPECT_EQ(d.parameters[23].label, QStringLiteral("Magenta lightness"));
  for (const EffectParameter& p : d.parameters) {
    EXPECT_EQ(p.min, -1.0);
    EXPECT_EQ(p.max, 1.0);
    EXPECT_EQ(p.defaultValue, 0.0);
    EXPECT_EQ(p.step, 0.01);
    EXPECT_TRUE(p.keyframable);
  }
}

TEST(HslEffect, RedHueOneTurnsRedIntoYellow) {
  const HslValues v = only({{Red, Hue, 1.0}});
  const Lut3d table = buildHslTable(v);
  ASSERT_EQ(table.size, 33);
  // 33 * 33 * 33 entries of three floats make 107811.
  ASSERT_EQ(table.values.size(), 107811u);
  expectEntry(table, 32, 0, 0, {1, 1, 0}, "pure red");

  QImage picture(8, 4, QImage::Format_ARGB32_Premultiplied);
  // Opaque red reads the same premultiplied or not, and 255 falls on the last grid point, so the
  // lookup has nothing to interpolate and the bytes can be compared exactly.
  picture.fill(qRgba(255, 0, 0, 255));
  applyHsl(picture, valuesFrom(v), test::contextAt());
  EXPECT_EQ(picture.pixel(3, 2), qRgba(255, 255, 0, 255));
}

TEST(HslEffect, GreysAndFaintColoursKeepTheirGridColour) {
  HslValues all{};
  all.fill(1.0);
  for (const Lut3d& table : {buildHslTable(all), buildHslTable(only({{Red, Sat, -1}, {Blue, Hue, -1}}))}) {
    for (int i = 0; i < 33; i += 4) expectEntry(table, i, i, i, {i / 32.0, i / 32.0, i / 32.0}, "grey");
    // (17, 16, 16) has saturation 1/32 / (33/32) ~ 0.03, below the gate.
    expectEntry(table, 17, 16, 16, {17 / 32.0, 0.5, 0.5}, "faint red");
  }
}

TEST(HslEffect, SaturationAndLightnessAtARangeCentre) {
  HslValues desaturate{};
  // Every range is desaturated, so the red and the blue entry can both be read from one table.
  // Each must become the grey of its own lightness: (1 + 0.25) / 2 = 0.625 for the red.
  for (int k = 0; k < 8; ++k) desaturate[size_t(3 * k + Sat)] = -1.0;
  const Lut3d grey = buildHslTable(desaturate);
  // (32, 8, 8): lightness 0.625, saturation 1.
  expectEntry(grey, 32, 8, 8, {0.625, 0.625, 0.625}, "desaturated red");
  expectEntry(grey, 0, 0, 32, {0.5, 0.5, 0.5}, "desaturated blue");

  // Pure green (lightness 0.5) at the centre of its range: 60 % of the way to white or black.
  const Lut3d lighter = buildHslTable(only({{Green, Lum, 1.0}}));
  const Lut3d darker = buildHslTable(only({{Green, Lum, -1.0}}));
  // The move covers 60 % of the distance left: 0.5 + 0.6 * 0.5 = 0.8. At full saturation that
  // lightness leaves a spread of 0.4 between the channels, hence 1.0 and 0.6.
  expectEntry(lighter, 0, 32, 0, {0.6, 1.0, 0.6}, "lighter green");  // L' = 0.8
  expectEntry(darker, 0, 32, 0, {0.0, 0.4, 0.0}, "darker green");    // L' = 0.2
}

TEST(HslEffect, RangeWeightsAtThirtyAndFortyFiveDegrees) {
  // (32, 16, 0) lies at exactly 30°: orange alone moves it.
  expectEntry(buildHslTable(only({{Orange, Hue, 0.5}})), 32, 16, 0, {1, 1, 0}, "30 degrees by orange");
  // Yellow saturation at -1 would pull the colour towards grey if yellow had any weight at 30°, so
  // an unchanged entry shows that both neighbours weigh nothing there.
  expectEntry(buildHslTable(only({{Red, Hue, 1}, {Yellow, Hue, 1}, {Yellow, Sat, -1}})), 32, 16, 0, {1, 0.5, 0},
              "30 degrees by red and yellow");
  // (32, 24, 0) lies at 45°: orange and yellow at half weight each, 0.4 turning it by 12° to 57°.
  const std::array<double, 3> at57{1, 57.0 / 60.0, 0};
  expectEntry(buildHslTable(only({{Orange, Hue, 0.4}})), 32, 24, 0, at57, "45 degrees by orange");
  expectEntry(buildHslTable(only({{Yellow, Hue, 0.4}})), 32, 24, 0, at57, "45 degrees by yellow");
  // Each range adds 0.5 * 0.2 * 60 = 6°, and the two sum to the same 12° as one range at 0.4.
  expectEntry(buildHslTable(only({{Orange, Hue, 0.2}, {Yellow, Hue, 0.2}})), 32, 24, 0, at57, "45 degrees by both");
}

TEST(HslEffect, DefaultValuesTouchNothingAndTheCacheIsCapped) {
  // The cache outlives a single call, so tables left by tests run earlier in the process would
  // upset the counts below.
  clearHslTableCache();
  const QImage source = test::testsrc2Frame(QSize(64, 36)).convertToFormat(QImage::Format_RGB32);
  QImage picture = source;
  applyHsl(picture, test::valuesOf(QStringLiteral("hsl")), test::contextAt());
  applyHsl(picture, EffectValues{}, test::contextAt());
  EXPECT_EQ(picture.format(), QImage::Format_RGB32);
  EXPECT_EQ(picture, source);
  // Neutral values must return before a table is built and before the picture is converted, which
  // is why the RGB32 format is checked as well.
  EXPECT_EQ(hslCachedTableCount(), 0u);

  // Beyond +-1 reads as +-1, also in the cache key.
  QImage a = source, b = source;
  applyHsl(a, valuesFrom(only({{Blue, Hue, 2.0}})), test::contextAt());
  applyHsl(b, valuesFrom(only({{Blue, Hue, 1.0}})), test::contextAt());
  EXPECT_EQ(hslCachedTableCount(), 1u);
  EXPECT_EQ(a, b);

  clearHslTableCache();
  for (int i = 1; i <= 33; ++i) {
    QImage p = source;
    applyHsl(p, valuesFrom(only({{Aqua, Sat, i / 100.0}})), test::contextAt());
    // Each step brings a new key. The cache fills up to 32 tables, and the 33rd setting empties it
    // before its own table goes in, so the count drops to 1 instead of staying at 32.
    EXPECT_EQ(hslCachedTableCount(), i <= 32 ? size_t(i) : 1u) << i;
  }
}

TEST(HslEffect, TableThroughFfmpegLut3dMatchesApplyLut3d) {
  const HslValues v = only({{Red, Hue, 0.6}, {Green, Sat, -0.7}, {Blue, Lum, 0.5}, {Yellow, Hue, -0.4}, {Magenta, Sat, 0.8}});
  const Lut3d table = buildHslTable(v);
  const QString dir = test::scratchDir();
  const QString cube = QDir(dir).filePath(QStringLiteral("hsl.cube"));
  {
    QFile file(cube);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text = "LUT_3D_SIZE 33\n";
    // A .cube file also lists its entries with red fastest, so the table's floats can be written
    // in the order they are stored.
    for (size_t i = 0; i < table.values.size(); i += 3) {
      text += QByteArray::number(table.values[i], 'f', 7) + ' ' + QByteArray::number(table.values[i + 1], 'f', 7) + ' ' +
              QByteArray::number(table.values[i + 2], 'f', 7) + '\n';
    }
    file.write(text);
  }
  const QString in = QDir(dir).filePath(QStringLiteral("hsl-in.png"));
  const QString out = QDir(dir).filePath(QStringLiteral("hsl-out.png"));
  test::testsrc2Frame(QSize(320, 180)).convertToFormat(QImage::Format_RGB888).save(in);
  // Trilinear is asked for by name because the filter's default is tetrahedral, which gives other
  // values between grid points. Staying in rgb24 avoids a trip through YUV and its rounding.
  ASSERT_TRUE(test::runFfmpeg({"-i", in, "-vf", QStringLiteral("lut3d=file='%1':interp=trilinear").arg(cube),
                               "-pix_fmt", "rgb24", out}));
  QImage ffmpeg(out);
  toPremultipliedArgb(ffmpeg);
  QImage ours(in);
  applyHsl(ours, valuesFrom(v), test::contextAt());
  EXPECT_LE(test::maxChannelDifference(ours, ffmpeg), 1);
  // The effect did change the picture.
  QImage plain(in);
  // Without this, a table that changed nothing would pass the comparison above, as both sides
  // would return the input.
  EXPECT_GT(test::maxChannelDifference(ours, toPremultipliedArgb(plain)), 8);
}

// The row looks its table up in float: within one step of the double lookup of applyLut3d on
// every channel, alpha kept, clear pixels clear, and the same bytes in one band or several.
TEST(HslEffect, FloatLookupKeepsWithinAStepOfTheDoubleOne) {
  const HslValues mixed = only({{Red, Hue, 0.6}, {Green, Sat, -0.7}, {Blue, Lum, 0.5}, {Yellow, Hue, -0.4},
                                {Magenta, Sat, 0.8}, {Aqua, Lum, -0.9}});
  HslValues half{}, full{}, least{};
  half.fill(0.5);
  full.fill(1.0);
  least.fill(-1.0);
  const std::pair<const char*, HslValues> settings[] = {
      {"one value", only({{Blue, Hue, 0.01}})}, {"mixed", mixed}, {"all 0.5", half}, {"all 1", full}, {"all -1", least}};
  for (const test::TolerancePicture& source : test::tolerancePictures()) {
    for (const auto& [name, v] : settings) {
      const QString what = QStringLiteral("%1, %2").arg(QLatin1String(source.name), QLatin1String(name));
      QImage want = source.picture.copy();
      applyLut3d(want, buildHslTable(v), 1.0);
      // Holds the result of the first processor count. Only that one is measured against the
      // double lookup; the later counts must equal it byte for byte and so keep the same
      // tolerance.
      QImage once;
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        QImage got = source.picture.copy();
        applyHsl(got, valuesFrom(v), test::contextAt());
        if (once.isNull()) {
          test::expectWithinOneStep(got, want, what);
          test::expectClearStaysClear(source.picture, got, what);
          once = got;
        }
        EXPECT_EQ(got, once) << what.toStdString() << ", processors " << processors;
      }
    }
  }
}

// The lookup takes two visible pixels a register and the others one by one: each column alone
// (every pixel one by one) gives the bytes it has in the whole, on noisy opaque and translucent
// pictures with clear pixels beside visible ones, and odd widths.
TEST(HslEffect, PairsGiveTheBytesOfOnePixelAtATime) {
  const EffectValues values = valuesFrom(only({{Red, Hue, 0.6}, {Green, Sat, -0.7}, {Blue, Lum, 0.5}}));
  for (const test::NamedPicture& sample : test::exactnessPictures()) {
    SCOPED_TRACE(sample.name);
    test::expectColumnsAloneAsInTheWhole(QStringLiteral("hsl"), sample.picture, values);
  }
}

TEST(HslEffect, ThreadsWithDifferentValuesGiveTheirOwnBytes) {
  const QImage source = test::testsrc2Frame(QSize(320, 180));
  const EffectValues first = valuesFrom(only({{Red, Hue, 0.8}, {Blue, Sat, -0.5}}));
  const EffectValues second = valuesFrom(only({{Green, Lum, 0.7}, {Yellow, Hue, -0.9}}));
  const auto run = [&](const EffectValues& values) {
    QImage p = source.copy();
    applyHsl(p, values, test::contextAt());
    return p;
  };
  const QImage alone1 = run(first), alone2 = run(second);
  // If both settings gave the same picture, a thread that picked up the other's table would go
  // unnoticed.
  ASSERT_NE(alone1, alone2);
  for (int round = 0; round < 4; ++round) {
    // The runs above left both tables in the cache. Clearing it each round makes the two threads
    // look up, build and store at the same time rather than just read.
    clearHslTableCache();
    QImage together1, together2;
    std::thread a([&] { together1 = run(first); });
    std::thread b([&] { together2 = run(second); });
    // Each thread writes its own image, and both must be joined before the images are read.
    a.join();
    b.join();
    EXPECT_EQ(together1, alone1) << round;
    EXPECT_EQ(together2, alone2) << round;
  }
}

}  // namespace
}  // namespace kd
