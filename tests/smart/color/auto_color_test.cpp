// The auto colour effect's picture work: its byte tables from the nine values and the curves text,
// amount blending, and the saturation pass.

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <cmath>
#include <limits>

#include "render/effect_values.h"
#include "smart/color/auto_color.h"
#include "smart/tracking_effects.h"

namespace kd {
namespace {

// Ids left out of the map stay missing from the values, and the effect then uses their defaults,
// so a test names just what it changes.
EffectValues valuesOf(std::map<QString, double> numbers) {
  EffectValues values;
  values.numbers = std::move(numbers);
  return values;
}

// A colourful picture covering many levels.
QImage colourful() {
  QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
  // Red climbs from 0 to 252 in steps of 4 while green falls from 255 to 3, and blue is scattered
  // by the modulo. qRgb gives full alpha, so the premultiplied format stores these colours
  // unchanged.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 4, 255 - x * 4, (x * 7 + y * 13) % 256));
  return image;
}

// Samples f at k / 64, so 65 numbers run from 0 to 1 with both ends included; a count of 64 stops
// at 63/64 and gives a part of the wrong length. Four decimals make each number from 0 to 1 six
// characters long, which the NaN case relies on when it overwrites the first one.
QString curvePart(double (*f)(double), int count = 65) {
  QStringList numbers;
  for (int k = 0; k < count; ++k) numbers.append(QString::number(f(k / 64.0), 'f', 4));
  return numbers.join(QLatin1Char(','));
}

double inverted(double x) { return 1.0 - x; }
double identity(double x) { return x; }

// The comparison is exact: one entry a single level off is enough to make a table count as
// changed.
bool isIdentity(const ChannelLut& lut) {
  for (int i = 0; i < 256; ++i)
    if (lut[size_t(i)] != i) return false;
  return true;
}

TEST(AutoColor, DefinitionRows) {
  const EffectCatalogue catalogue = autoColorEffectDefinition();
  ASSERT_EQ(catalogue.size(), 1u);
  const EffectDefinition& d = catalogue.front();
  EXPECT_EQ(d.id, QStringLiteral("auto_color"));
  EXPECT_EQ(d.category, QStringLiteral("Color"));
  EXPECT_TRUE(bool(d.apply));
  EXPECT_FALSE(bool(d.lut));
  struct Row {
    const char* id;
    const char* unit;
    double min, max, value, step, scale;
  };
  // The rows are compared by position, so their order is part of what is checked. A scale of 100
  // goes with the % unit: a saturation of 2 is shown as 200 %.
  const Row rows[] = {
      {"amount", "%", 0, 1, 1, 0.01, 100},      {"gainR", "", 0.4, 2.5, 1, 0.01, 1},
      {"gainG", "", 0.4, 2.5, 1, 0.01, 1},      {"gainB", "", 0.4, 2.5, 1, 0.01, 1},
      {"offsetR", "", -0.6, 0.6, 0, 0.005, 1},  {"offsetG", "", -0.6, 0.6, 0, 0.005, 1},
      {"offsetB", "", -0.6, 0.6, 0, 0.005, 1},  {"gamma", "", 0.5, 2, 1, 0.01, 1},
      {"saturation", "%", 0, 2, 1, 0.01, 100},
  };
  // This must stop the test on a mismatch, because the loop below indexes the parameters by row
  // number and would read past the end of a shorter list.
  ASSERT_EQ(d.parameters.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const EffectParameter& p = d.parameters[i];
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(p.id, QLatin1String(rows[i].id));
    EXPECT_EQ(p.unit, QLatin1String(rows[i].unit));
    EXPECT_EQ(p.min, rows[i].min);
    EXPECT_EQ(p.max, rows[i].max);
    EXPECT_EQ(p.defaultValue, rows[i].value);
    EXPECT_EQ(p.step, rows[i].step);
    EXPECT_EQ(p.displayScale, rows[i].scale);
    EXPECT_TRUE(p.keyframable);
    EXPECT_EQ(p.kind, EffectParameter::Number);
  }
}

TEST(AutoColor, TablesFromValues) {
  // The defaults: identity, and the picture is untouched (no saturation pass below 0.001).
  const ChannelLuts neutral = autoColorTables(EffectValues(), QString());
  EXPECT_TRUE(isIdentity(neutral.red) && isIdentity(neutral.green) && isIdentity(neutral.blue));
  QImage picture = colourful();
  const QImage before = picture.copy();
  applyAutoColor(picture, valuesOf({{QStringLiteral("saturation"), 1.0009}}), QString());
  EXPECT_EQ(picture, before);

  // Mid-tones 2 lift level 64 to 128.
  EXPECT_EQ(autoColorTables(valuesOf({{QStringLiteral("gamma"), 2.0}}), QString()).green[64], 128);

  // Missing and non-finite values fall back to the defaults.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Gain, mid-tones and amount are spoilt together: each has to be replaced by its own default
  // before any arithmetic, or the non-finite value would spread into the table entries.
  const ChannelLuts fallback = autoColorTables(
      valuesOf({{QStringLiteral("gainR"), nan}, {QStringLiteral("gamma"), std::numeric_limits<double>::infinity()},
                {QStringLiteral("amount"), nan}}),
      QString());
  EXPECT_TRUE(isIdentity(fallback.red) && isIdentity(fallback.green));

  // Order: curve, then gain and offset, then gamma. Red curve inverted, gain 0.5: level 0 -> 0.5.
  const QString curves = curvePart(inverted) + QLatin1Char(';') + curvePart(identity) + QLatin1Char(';') +
                         curvePart(identity);
  const ChannelLuts ordered = autoColorTables(
      valuesOf({{QStringLiteral("gainR"), 0.5}, {QStringLiteral("offsetB"), 0.2}}), curves);
  // The inverted curve turns 0 into 1, the gain makes it 0.5, and 127.5 rounds to 128. With the
  // gain first, 0 would stay 0 and the curve would lift it to 255, so this entry tells the two
  // orders apart.
  EXPECT_EQ(ordered.red[0], 128);
  EXPECT_EQ(ordered.red[255], 0);
  // The offset alone acts on level 0: 0.2 x 255 = 51. At level 255 the sum is 1.2, which is held
  // to 1 and so stays 255.
  EXPECT_EQ(ordered.blue[0], 51);
  EXPECT_EQ(ordered.blue[255], 255);
}

TEST(AutoColor, AmountBlends) {
  // Strong settings for the tables and the saturation pass alike, so a picture left untouched at
  // amount 0 shows that the amount governs both. The same settings feed the table comparison
  // further down.
  const std::map<QString, double> far = {{QStringLiteral("gainR"), 2.5},     {QStringLiteral("offsetG"), -0.6},
                                         {QStringLiteral("gamma"), 2.0},     {QStringLiteral("saturation"), 2.0},
                                         {QStringLiteral("offsetB"), 0.6}};
  // A negative amount has to act as 0; blending with it as it stands would push the picture away
  // from the effect's result.
  for (const double amount : {0.0, -0.5}) {
    SCOPED_TRACE(amount);
    std::map<QString, double> numbers = far;
    numbers[QStringLiteral("amount")] = amount;
    QImage picture = colourful();
    const QImage before = picture.copy();
    applyAutoColor(picture, valuesOf(numbers), QString());
    EXPECT_EQ(picture, before);
  }
  std::map<QString, double> full = far;
  full[QStringLiteral("amount")] = 1.0;
  std::map<QString, double> half = far;
  half[QStringLiteral("amount")] = 0.5;
  const ChannelLuts a = autoColorTables(valuesOf(full), QString());
  const ChannelLuts b = autoColorTables(valuesOf(half), QString());
  for (int i = 0; i < 256; ++i) {
    // The half table should lie midway between the input level and the full table. For red at
    // level 16, 16 x 2.5 / 255 is 0.157, its square root 0.396, so the full entry is 101 and the
    // midpoint 58.5. The tolerance of 1 covers rounding in both tables: up to a quarter level from
    // the full one and half a level from the other.
    EXPECT_NEAR(b.red[size_t(i)], (i + a.red[size_t(i)]) / 2.0, 1.0) << i;
    EXPECT_NEAR(b.green[size_t(i)], (i + a.green[size_t(i)]) / 2.0, 1.0) << i;
  }
  // Half the amount halves the saturation change: amount 0.5 at 200 % is amount 1 at 150 %.
  QImage halved = colourful();
  applyAutoColor(halved, valuesOf({{QStringLiteral("amount"), 0.5}, {QStringLiteral("saturation"), 2.0}}), QString());
  QImage direct = colourful();
  applyAutoColor(direct, valuesOf({{QStringLiteral("saturation"), 1.5}}), QString());
  EXPECT_EQ(halved, direct);
  // Guards the equality above, which two pictures left unchanged would also satisfy.
  EXPECT_NE(halved, colourful());
}

TEST(AutoColor, CurvesTextIsCheckedPartByPart) {
  const QString in = curvePart(inverted);
  // One number short of a full part, with every number valid, so its length is the sole reason to
  // refuse it.
  const QString short64 = curvePart(inverted, 64);
  QString withNan = in;
  // Overwrites exactly the first number, "1.0000". The part still has 65 entries, so it is refused
  // for its content and not for its length.
  withNan.replace(0, 6, QStringLiteral("nan"));
  struct Case {
    const char* label;
    QString text;
    bool red, green, blue;  // true: the channel stays identity
  };
  // Two levels of refusal are told apart here: a wrong number of parts drops the curves of all
  // three channels, while a bad part in a text of three drops the curve of its own channel alone.
  const Case cases[] = {
      {"two parts", in + QLatin1Char(';') + in, true, true, true},
      {"four parts", in + QLatin1Char(';') + in + QLatin1Char(';') + in + QLatin1Char(';') + in, true, true, true},
      {"green has 64 values", in + QLatin1Char(';') + short64 + QLatin1Char(';') + in, false, true, false},
      {"green holds NaN", in + QLatin1Char(';') + withNan + QLatin1Char(';') + in, false, true, false},
      {"green holds text", in + QStringLiteral(";x;") + in, false, true, false},
      {"all three", in + QLatin1Char(';') + in + QLatin1Char(';') + in, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ChannelLuts luts = autoColorTables(EffectValues(), c.text);
    EXPECT_EQ(isIdentity(luts.red), c.red);
    EXPECT_EQ(isIdentity(luts.green), c.green);
    EXPECT_EQ(isIdentity(luts.blue), c.blue);
    if (!c.red) {
      // The inverted curve sends 0 to 1, so 255 here shows that the given curve was applied, not
      // merely that the table differs from identity.
      EXPECT_EQ(luts.red[0], 255);
    }
  }
  // Numbers outside 0..1 are held to it.
  QStringList big;
  // A full 65 numbers, so the part passes the length check and its values are what is tested: 7 is
  // held to 1, which puts level 0 at 255.
  for (int k = 0; k < 65; ++k) big.append(QStringLiteral("7"));
  const QString high = big.join(QLatin1Char(','));
  const ChannelLuts held = autoColorTables(EffectValues(), high + QLatin1Char(';') + high + QLatin1Char(';') + high);
  EXPECT_EQ(held.red[0], 255);
}

}  // namespace
}  // namespace kd
