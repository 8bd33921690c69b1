// Pack 1: its rows, the looks against ffmpeg's geq with the same formula, the screen, lens, light
// and weather effects at their telling settings, determinism, transparency and the HDR gain
// following the CRT's bulge.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

#include "../effect_fixtures.h"
#include "render/clip_geometry.h"
#include "render/effects/effect_harness.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"
#include "support/test_support.h"

namespace kd {
namespace {

quint32 pixelAt(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

QImage filled(QSize size, quint32 pixel) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(pixel);
  return image;
}

const char* const kPack1[] = {"teal_orange", "cyberpunk", "golden_hour", "moody",   "pastel",   "matrix",
                              "infrared",    "faded_film", "crt",        "led_dots", "chromatic_aberration",
                              "god_rays",    "sparkles",  "fog",         "confetti", "dust"};

TEST(Pack1, RowsInOrderWithTheirFlags) {
  const EffectCatalogue pack = effectPack1();
  ASSERT_EQ(pack.size(), 16u);
  for (std::size_t i = 0; i < pack.size(); ++i) {
    const EffectDefinition& d = pack[i];
    EXPECT_EQ(d.id, QLatin1String(kPack1[i]));
    EXPECT_TRUE(d.apply);
    EXPECT_FALSE(d.lut);
    EXPECT_EQ(d.animatedPreview, i >= 12) << d.id.toStdString();
    EXPECT_EQ(movesPixels(d), i >= 8 && i <= 10) << d.id.toStdString();
  }
  EXPECT_EQ(pack[0].parameters.size(), 1u);
  EXPECT_EQ(pack[0].parameters[0].displayScale, 100.0);
  EXPECT_EQ(pack[10].parameters[0].step, 0.5);
  EXPECT_EQ(pack[13].parameters[1].min, -1.0);
  // In the catalogue, together and in pack order.
  const EffectDefinition* first = findEffect(test::builtInEffects(), QStringLiteral("teal_orange"));
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(first[i].id, QLatin1String(kPack1[i]));
}

TEST(Pack1, LooksAmountAndFormat) {
  EffectValues full = test::valuesOf(QStringLiteral("teal_orange"));
  EXPECT_EQ(pixelAt(test::applied(QStringLiteral("teal_orange"), filled({1, 1}, 0xFF000000u), full), 0, 0),
            makePixel(255, 0, 0, 13));
  const QImage source = test::testsrc2Frame(QSize(64, 36)).convertToFormat(QImage::Format_RGB32);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kPack1[i]);
    QImage picture = source;
    test::row(QLatin1String(kPack1[i])).apply(picture, test::valuesOf(QLatin1String(kPack1[i]), {{"amount", 0}}),
                                              test::contextAt());
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(test::maxChannelDifference(picture, source.convertToFormat(QImage::Format_ARGB32_Premultiplied)), 0);
    // Above 1 counts as 1.
    const QString id = QLatin1String(kPack1[i]);
    EXPECT_EQ(test::applied(id, source, test::valuesOf(id, {{"amount", 3}})), test::applied(id, source, test::valuesOf(id)));
  }
}

// The looks as ffmpeg geq expressions on opaque rgb24 (c = byte / 255). Registers 0..2 hold the
// colour after the look's steps; out(k) writes channel k at amount 1.
QString geqLook(const char* id) {
  const QString in = QStringLiteral("st(0,r(X,Y)/255);st(1,g(X,Y)/255);st(2,b(X,Y)/255);");
  const QString luma = QStringLiteral("(0.2126*ld(0)+0.7152*ld(1)+0.0722*ld(2))");
  const auto saturate = [&](double k) {
    return QStringLiteral("st(3,%1);st(0,(ld(0)-ld(3))*%2+ld(3));st(1,(ld(1)-ld(3))*%2+ld(3));"
                          "st(2,(ld(2)-ld(3))*%2+ld(3));")
        .arg(luma)
        .arg(k);
  };
  // Split toning: shift = shadow below t = 0, highlight above 1, smoothstep between.
  const auto split = [&](double pre, const double sh[3], const double hi[3]) {
    QString s = pre != 0.0 ? saturate(pre) : QString();
    s += QStringLiteral("st(4,(%1-0.25)/0.55);st(5,if(lt(ld(4),0),0,if(gt(ld(4),1),1,ld(4)*ld(4)*(3-2*ld(4)))));")
             .arg(luma);
    for (int k = 0; k < 3; ++k)
      s += QStringLiteral("st(%1,ld(%1)+%2*(1-ld(5))+%3*ld(5));").arg(k).arg(sh[k]).arg(hi[k]);
    return s;
  };
  QString body;
  QString finish[3] = {QStringLiteral("ld(0)"), QStringLiteral("ld(1)"), QStringLiteral("ld(2)")};
  const QString name = QLatin1String(id);
  if (name == QLatin1String("teal_orange")) {
    const double sh[3] = {-0.08, 0.02, 0.10}, hi[3] = {0.12, 0.03, -0.10};
    body = split(0, sh, hi);
    for (int k = 0; k < 3; ++k) finish[k] = QStringLiteral("(ld(%1)-0.5)*1.12+0.5").arg(k);
  } else if (name == QLatin1String("cyberpunk")) {
    const double sh[3] = {-0.02, 0.06, 0.16}, hi[3] = {0.16, -0.06, 0.14};
    body = split(1.35, sh, hi);
    for (int k = 0; k < 3; ++k) finish[k] = QStringLiteral("(ld(%1)-0.5)*%2+0.5").arg(k).arg(k == 1 ? 1.10 : 1.18);
  } else if (name == QLatin1String("moody")) {
    const double sh[3] = {-0.02, 0.03, 0.03}, hi[3] = {0.02, 0.0, -0.03};
    body = split(0.65, sh, hi);
    for (int k = 0; k < 3; ++k) finish[k] = QStringLiteral("pow(clip(ld(%1),0,1),1.25)*0.86+0.06").arg(k);
  } else if (name == QLatin1String("golden_hour")) {
    body = QStringLiteral("st(6,hypot(X/W,Y/H)/1.2);st(6,if(lte(ld(6),1),1-ld(6),0));"
                          "st(0,1.08*ld(0)+0.1*ld(6)+0.03);st(1,1.02*ld(1)+0.05*ld(6));st(2,0.86*ld(2));") +
           saturate(1.1);
  } else if (name == QLatin1String("pastel")) {
    body = saturate(0.75) + QStringLiteral("st(0,ld(0)*0.8+0.21);st(1,ld(1)*0.8+0.16);st(2,ld(2)*0.8+0.20);");
  } else if (name == QLatin1String("matrix")) {
    body = QStringLiteral("st(3,%1);").arg(luma);
    finish[0] = QStringLiteral("0.35*ld(3)");
    finish[1] = QStringLiteral("1.05*pow(ld(3),0.8)");
    finish[2] = QStringLiteral("0.3*ld(3)");
  } else if (name == QLatin1String("infrared")) {
    body = QStringLiteral(
               "st(3,3*(ld(1)-max(ld(0),ld(2))));st(4,clip(ld(3),0,1));"
               "st(5,%1);st(6,clip(ld(5)+0.6*ld(4),0,1));st(7,(0.85-0.1*ld(4))*ld(6));"
               "st(8,clip(0.7*ld(5)+0.1*(1-ld(4)),0,1));st(9,ld(2)-ld(7));"
               "st(8,if(gte(ld(9),0),ld(8)*(1-0.8*min(ld(9),1)),ld(8)));")
               .arg(luma);
    finish[0] = QStringLiteral("0.05+ld(6)");
    finish[1] = QStringLiteral("ld(7)");
    finish[2] = QStringLiteral("ld(8)");
  } else if (name == QLatin1String("faded_film")) {
    body = QStringLiteral("st(0,0.8*ld(0)+0.11);st(1,0.8*ld(1)+0.12);st(2,0.8*ld(2)+0.09);") + saturate(0.85);
  }
  const auto channel = [&](int k) {
    return QStringLiteral("'%1%2trunc(clip(%3,0,1)*255+0.5)'").arg(in, body, finish[k]);
  };
  return QStringLiteral("geq=r=%1:g=%2:b=%3").arg(channel(0), channel(1), channel(2));
}

TEST(Pack1, LooksMatchGeqOnTestsrc2) {
  const QString input = QDir(test::scratchDir()).filePath(QStringLiteral("pack1-in.png"));
  test::testsrc2Frame(QSize(320, 180)).convertToFormat(QImage::Format_RGB888).save(input);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kPack1[i]);
    const QString out = QDir(test::scratchDir()).filePath(QStringLiteral("pack1-%1.png").arg(i));
    ASSERT_TRUE(test::runFfmpeg({"-y", "-i", input, "-vf", geqLook(kPack1[i]), "-pix_fmt", "rgb24", out}));
    QImage expected(out);
    toPremultipliedArgb(expected);
    EffectHarnessRun run;
    run.effectId = QLatin1String(kPack1[i]);
    QImage picture(input);
    ASSERT_TRUE(runEffectRow(test::builtInEffects(), run, picture));
    EXPECT_LE(test::maxChannelDifference(picture, expected), 1);
  }
}

// The looks as they were first written, in double one pixel at a time through the plain pass: the
// rows of the double looks must give these bytes on every picture and amount, those of the float
// looks the same within a step.
namespace plain {

struct LookColour {
  double r, g, b;
};
using LookFunction = LookColour (*)(LookColour c, int x, int y, int width, int height);

double clamp01(double x) {
  return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}
double luma(const LookColour& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}
LookColour saturated(LookColour c, double k) {
  const double y = luma(c);
  return {(c.r - y) * k + y, (c.g - y) * k + y, (c.b - y) * k + y};
}
double contrast(double c, double k) {
  return (c - 0.5) * k + 0.5;
}
LookColour splitToned(LookColour c, double pre, LookColour shadow, LookColour highlight) {
  if (pre != 0.0) c = saturated(c, pre);
  const double t = (luma(c) - 0.25) / 0.55;
  LookColour shift = shadow;
  if (t > 1.0) {
    shift = highlight;
  } else if (t >= 0.0) {
    const double s = t * t * (3.0 - 2.0 * t);
    shift = {shadow.r * (1 - s) + highlight.r * s, shadow.g * (1 - s) + highlight.g * s,
             shadow.b * (1 - s) + highlight.b * s};
  }
  return {c.r + shift.r, c.g + shift.g, c.b + shift.b};
}
LookColour tealOrange(LookColour c, int, int, int, int) {
  const LookColour s = splitToned(c, 0.0, {-0.08, 0.02, 0.10}, {0.12, 0.03, -0.10});
  return {contrast(s.r, 1.12), contrast(s.g, 1.12), contrast(s.b, 1.12)};
}
LookColour cyberpunk(LookColour c, int, int, int, int) {
  const LookColour s = splitToned(c, 1.35, {-0.02, 0.06, 0.16}, {0.16, -0.06, 0.14});
  return {contrast(s.r, 1.18), contrast(s.g, 1.10), contrast(s.b, 1.18)};
}
LookColour moody(LookColour c, int, int, int, int) {
  const LookColour s = splitToned(c, 0.65, {-0.02, 0.03, 0.03}, {0.02, 0.0, -0.03});
  const auto finish = [](double v) { return std::pow(clamp01(v), 1.25) * 0.86 + 0.06; };
  return {finish(s.r), finish(s.g), finish(s.b)};
}
LookColour goldenHour(LookColour c, int x, int y, int width, int height) {
  const double d = std::hypot(double(x) / width, double(y) / height) / 1.2;
  const double glow = d <= 1.0 ? 1.0 - d : 0.0;
  return saturated({1.08 * c.r + 0.1 * glow + 0.03, 1.02 * c.g + 0.05 * glow, 0.86 * c.b}, 1.1);
}
LookColour pastel(LookColour c, int, int, int, int) {
  const LookColour s = saturated(c, 0.75);
  return {s.r * 0.8 + 0.18 + 0.03, s.g * 0.8 + 0.16, s.b * 0.8 + 0.18 + 0.02};
}
LookColour matrix(LookColour c, int, int, int, int) {
  const double y = luma(c);
  return {0.35 * y, 1.05 * std::pow(std::max(y, 0.0), 0.8), 0.3 * y};
}
LookColour infrared(LookColour c, int, int, int, int) {
  const double f = 3.0 * (c.g - std::max(c.r, c.b));
  double blueLift = 0.1, greenFactor = 0.85, redBoost = 0.0;
  if (f > 1.0) {
    blueLift = 0.0;
    greenFactor = 0.75;
    redBoost = 0.6;
  } else if (f >= 0.0) {
    blueLift = 0.1 * (1.0 - f);
    greenFactor = 0.85 - 0.1 * f;
    redBoost = 0.6 * f;
  }
  const double y = luma(c);
  const double m = clamp01(y + redBoost);
  const double g = greenFactor * m;
  double b = clamp01(0.7 * y + blueLift);
  const double k = c.b - g;
  if (k >= 0.0) b *= 1.0 - 0.8 * std::min(k, 1.0);
  return {0.05 + m, g, b};
}
LookColour fadedFilm(LookColour c, int, int, int, int) {
  return saturated({0.8 * c.r + 0.1 + 0.01, 0.8 * c.g + 0.1 + 0.02, 0.8 * c.b + 0.1 - 0.01}, 0.85);
}

int lookByte(double newValue, double c, double amount, int alpha) {
  const double out = (clamp01(newValue) - c) * amount + c;
  const double v = out * alpha + 0.5;
  if (!(v > 0.0)) return 0;
  return std::min(static_cast<int>(v), alpha);
}

// Every pixel with alpha mixed towards its look colour by amount, one at a time.
void applyLookPass(QImage& picture, double amount, LookFunction look) {
  amount = std::clamp(amount, 0.0, 1.0);
  const int w = picture.width(), h = picture.height();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const quint32 p = line[x];
      const int a = pixelAlpha(p);
      if (a == 0) continue;
      const double unit = 255.0 / a;
      const LookColour c{pixelRed(p) * unit / 255.0, pixelGreen(p) * unit / 255.0, pixelBlue(p) * unit / 255.0};
      const LookColour n = look(c, x, y, w, h);
      line[x] = makePixel(a, lookByte(n.r, c.r, amount, a), lookByte(n.g, c.g, amount, a), lookByte(n.b, c.b, amount, a));
    }
  }
}

}  // namespace plain

const plain::LookFunction kPlainLooks[8] = {&plain::tealOrange, &plain::cyberpunk, &plain::goldenHour,
                                            &plain::moody,      &plain::pastel,    &plain::matrix,
                                            &plain::infrared,   &plain::fadedFilm};
// teal_orange works in double and gives the plain bytes; the seven after it work in float and
// stay within a step of them.
constexpr int kFirstFloatLook = 1;

TEST(Pack1, LooksAgainstThePlainPass) {
  for (const test::NamedPicture& sample : test::exactnessPictures()) {
    for (int i = 0; i < 8; ++i) {
      for (double amount : {1.0, 0.55, 0.05, 0.0}) {
        SCOPED_TRACE(std::string(sample.name) + " " + kPack1[i] + " " + std::to_string(amount));
        QImage expected = sample.picture.copy();
        if (amount > 0.0) plain::applyLookPass(expected, amount, kPlainLooks[i]);
        const QString id = QLatin1String(kPack1[i]);
        const QImage actual = test::applied(id, sample.picture, test::valuesOf(id, {{"amount", amount}}));
        if (i < kFirstFloatLook || amount == 0.0) {
          EXPECT_EQ(actual, expected);
        } else {
          test::expectWithinOneStep(actual, expected);
        }
      }
    }
  }
}

// The float looks near every colour's rounding step and at the ends of the luma range: every opaque
// colour, and the colours of a few partial alphas (unpremultiplied to far above 1 at alpha 1).
TEST(Pack1, FloatLooksWithinAStepForEveryColour) {
  const QImage opaque = test::everyOpaqueColour(),
               partial = test::everyColourAtAlphas({1, 3, 77, 200, 254}, 3);
  for (int i = kFirstFloatLook; i < 8; ++i) {
    for (const auto& [picture, amount] :
         {std::pair{&opaque, 1.0}, std::pair{&partial, 1.0}, std::pair{&partial, 0.55}}) {
      SCOPED_TRACE(std::string(kPack1[i]) + " " + std::to_string(picture->width()) + " " +
                   std::to_string(amount));
      QImage expected = picture->copy();
      plain::applyLookPass(expected, amount, kPlainLooks[i]);
      const QString id = QLatin1String(kPack1[i]);
      test::expectWithinOneStep(test::applied(id, *picture, test::valuesOf(id, {{"amount", amount}})),
                                expected);
    }
  }
}

// The float looks take eight pixels a register and the rest of a row one by one: each column alone
// (a one-pixel-wide picture, all of it one by one) gives the bytes it has in the whole picture.
// Golden hour's glow depends on the column, so its whole picture is held against its pass one
// pixel at a time instead, on opaque and translucent pictures whose rows end after the groups.
TEST(Pack1, FloatLooksDoNotDependOnTheirGroups) {
  const QImage picture = test::noisyPicture(QSize(21, 37), false, 1, 0x5EEDu);
  for (int i = kFirstFloatLook; i < 8; ++i) {
    SCOPED_TRACE(kPack1[i]);
    if (QLatin1String(kPack1[i]) == QLatin1String("golden_hour")) {
      for (const QImage& sample : {picture, test::noisyPicture(QSize(45, 9), true, 1, 0x60Du)}) {
        QImage one = sample.copy();
        applyGoldenHourPixelByPixel(one, 0.7);
        EXPECT_EQ(test::applied(QStringLiteral("golden_hour"), sample, test::valuesOf(QStringLiteral("golden_hour"), {{"amount", 0.7}})),
                  one);
      }
      continue;
    }
    const QString id = QLatin1String(kPack1[i]);
    test::expectColumnsAloneAsInTheWhole(id, picture, test::valuesOf(id, {{"amount", 0.7}}));
  }
}

TEST(Pack1, ScreenAndLens) {
  const QImage led =
      test::applied(QStringLiteral("led_dots"), filled({100, 100}, 0u), test::valuesOf(QStringLiteral("led_dots")));
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(pixelAlpha(pixelAt(led, x, y)), 255) << x << "," << y;
  }
  EXPECT_EQ(pixelAt(led, 0, 0), makePixel(255, 8, 8, 10));
  EXPECT_EQ(pixelAt(led, 6, 6), makePixel(255, 0, 0, 0));
  // The cut last cell column starts at 96 and keeps the full cell's centre, x = 102.
  EXPECT_LE(pixelRed(pixelAt(led, 99, 6)), 1);  // the antialiased edge of the dot is 2.5 px away
  EXPECT_EQ(pixelAt(led, 96, 6), makePixel(255, 8, 8, 10));

  const QImage source = test::semiTransparentBox(QSize(97, 61));
  EXPECT_EQ(test::applied(QStringLiteral("chromatic_aberration"), source,
                          test::valuesOf(QStringLiteral("chromatic_aberration"), {{"strength", 0}})),
            source);

  // At curvature 0 the geometry stays; row 0 has scanline factor 0.72 (times edge and 1.12).
  const QImage grey = filled({40, 20}, 0xFF646464u);
  const QImage crt =
      test::applied(QStringLiteral("crt"), grey, test::valuesOf(QStringLiteral("crt"), {{"curvature", 0}}));
  for (int x = 0; x < 40; ++x) {
    const double nx = (x + 0.5) / 40 * 2 - 1, ny = 0.5 / 20 * 2 - 1;
    const double edge = 1 - 0.45 * std::pow(std::max(std::abs(nx), std::abs(ny)), 6);
    const int expected = int(100 * 0.72 * edge * 1.12);
    EXPECT_EQ(pixelAt(crt, x, 0), makePixel(255, expected, expected, expected)) << x;
  }
  // At curvature 1 the corners are outside the glass: opaque black even where the input was clear.
  const QImage bulged = test::applied(QStringLiteral("crt"), filled({40, 20}, 0u), test::valuesOf(QStringLiteral("crt"), {{"curvature", 1}}));
  EXPECT_EQ(pixelAt(bulged, 0, 0), 0xFF000000u);
  EXPECT_EQ(pixelAt(bulged, 20, 10), 0u);
}

TEST(Pack1, LightAndWeatherLeaveThePictureAtZero) {
  const QImage grey = filled({120, 80}, 0xFF7F7F7Fu);
  EXPECT_EQ(test::applied(QStringLiteral("god_rays"), grey, test::valuesOf(QStringLiteral("god_rays"), {{"intensity", 1}})),
            grey);
  const QImage source = test::testsrc2Frame(QSize(120, 80));
  const struct {
    const char* id;
    const char* parameter;
  } zeros[] = {{"sparkles", "amount"}, {"confetti", "amount"}, {"dust", "amount"}, {"fog", "density"},
               {"god_rays", "intensity"}};
  for (const auto& z : zeros) {
    const QString id = QLatin1String(z.id);
    EXPECT_EQ(test::applied(id, source, test::valuesOf(id, {{QLatin1String(z.parameter), 0}}), test::contextAt(1, 17)),
              source)
        << z.id;
  }
  EXPECT_EQ(fogLayerSize(QSize(1920, 1080)), QSize(240, 135));
  EXPECT_EQ(fogLayerSize(QSize(64, 64)), QSize(8, 8));
  // The particle effects change the picture at their defaults and move with time.
  for (const char* id : {"sparkles", "fog", "confetti", "dust"}) {
    const QString name = QLatin1String(id);
    const QImage at10 = test::applied(name, source, test::valuesOf(name), test::contextAt(1, 10));
    EXPECT_NE(at10, source) << id;
    EXPECT_NE(test::applied(name, source, test::valuesOf(name), test::contextAt(1, 70)), at10) << id;
  }
}

// Same bytes twice, and the same bytes with every pass inline (as on one core) as in bands. The
// opaque picture's transparent box stays transparent except where the LED wall and the CRT's
// border paint opaque.
TEST(Pack1, DeterministicBandedAndKeepsTransparency) {
  const QImage picture = test::semiTransparentBox(QSize(641, 361));
  const int boxX = 641 / 2, boxY = 361 / 2;
  for (const char* id : kPack1) {
    SCOPED_TRACE(id);
    const QString name = QLatin1String(id);
    const EffectValues values = test::valuesOf(name);
    const EffectContext context = test::contextAt(1.0, 23);
    const QImage first = test::applied(name, picture, values, context);
    EXPECT_EQ(test::applied(name, picture, values, context), first);
    EXPECT_EQ(test::appliedInline(name, picture, values, context), first);
    if (name != QLatin1String("led_dots")) {
      for (int y = boxY - 40; y < boxY + 40; ++y) {
        for (int x = boxX - 80; x < boxX + 80; x += 3) ASSERT_EQ(pixelAt(first, x, y), 0u) << x << "," << y;
      }
    }
  }
}

// After the CRT's bulge, the HDR gain reference follows the picture.
TEST(Pack1, GainReferenceFollowsTheCrtBulge) {
  QImage gain = filled({200, 100}, 0xFF000000u);
  reinterpret_cast<quint32*>(gain.scanLine(20))[30] = 0xFFFFFFFFu;
  const EffectDefinition& crt = test::row(QStringLiteral("crt"));
  ASSERT_TRUE(movesPixels(crt));
  const EffectValues values = test::valuesOf(QStringLiteral("crt"), {{"curvature", 1}});
  QImage moved = gain;
  rebuildGainAfterEffect(moved, [&](QImage& image) { crt.apply(image, values, test::contextAt()); });
  // The dot's new place: where the CRT takes its red from that source pixel.
  QImage probe = gain;
  crt.apply(probe, values, test::contextAt());
  int found = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (pixelRed(pixelAt(moved, x, y)) > 0) {
        ++found;
        EXPECT_NE(QPoint(x, y), QPoint(30, 20));
        EXPECT_GT(pixelRed(pixelAt(probe, x, y)), 0);
      }
    }
  }
  EXPECT_GT(found, 0);
  EXPECT_EQ(pixelRed(pixelAt(moved, 30, 20)), 0);
}

// The LED wall's dots laid from coverage masks give the painter's bytes for every cell size they
// serve, on pictures whose sizes leave partial cells at the right and the bottom.
TEST(Pack1, LedDotsFromMasksGiveThePaintersBytes) {
  std::vector<test::NamedPicture> pictures = test::exactnessPictures();
  pictures.push_back({"noisy translucent 97x61", test::noisyPicture({97, 61}, false, 1, 21u)});
  pictures.push_back({"noisy opaque 130x70", test::noisyPicture({130, 70}, true, 1, 22u)});
  for (const test::NamedPicture& named : pictures) {
    for (const int n : {3, 4, 5, 6, 7, 8, 13, 16, 31, 64}) {
      QImage painted(named.picture.size(), QImage::Format_ARGB32_Premultiplied);
      painted.fill(QColor(8, 8, 10));
      QImage laid(named.picture.size(), QImage::Format_ARGB32_Premultiplied);
      laid.fill(0x12345678u);  // every pixel is laid, the wall's plain colour too
      paintLedDots(named.picture, painted, n);
      laySampledLedDots(named.picture, laid, n);
      EXPECT_TRUE(painted == laid) << named.name << " cells of " << n;
    }
  }
}

}  // namespace
}  // namespace kd
