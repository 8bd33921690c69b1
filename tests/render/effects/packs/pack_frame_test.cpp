// The pack frame's pixel operations, time rule and builders, and the procedural pieces, against
// values worked out by hand or by a short float32 script of the formulas.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "../effect_fixtures.h"
#include "render/effect_context.h"
#include "render/effects/packs/near_cosine.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/power_table.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"

namespace kd {
namespace {

TEST(PackFrame, PixelOperationsLumaAndSeconds) {
  EXPECT_EQ(scalePremultipliedPixel(0x80808080u, 2.0f), 0x80808080u);  // clamped to alpha
  EXPECT_EQ(scalePremultipliedPixel(0x80808080u, 0.5f), 0x80404040u);
  EXPECT_EQ(scalePremultipliedPixel(0xFF102030u, -1.0f), 0xFF000000u);
  EXPECT_EQ(addLightToPixel(0xFF000000u, 1, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(addLightToPixel(0x00000000u, 1, 1, 1), 0x00000000u);
  EXPECT_EQ(addLightToPixel(0x80102030u, 0.25f, 0, -1), 0x80302000u);

  QImage picture(3, 1, QImage::Format_ARGB32_Premultiplied);
  auto* line = reinterpret_cast<quint32*>(picture.scanLine(0));
  line[0] = makePixel(128, 128, 0, 0);
  line[1] = 0xFFFFFFFFu;
  line[2] = 0x00000000u;
  std::vector<float> plane;
  straightLumaPlane(picture, plane);
  ASSERT_EQ(plane.size(), 3u);
  EXPECT_EQ(plane[0], 0.2126f);
  EXPECT_EQ(plane[1], 1.0f);
  EXPECT_EQ(plane[2], 0.0f);

  struct Case {
    FrameRate rate;
    double frame, pack1, packs;
  };
  const Case cases[] = {{{0, 1}, 45, 45, 1.5},       {{30, 1}, 45, 1.5, 1.5},  {{1, 1}, 7, 7, 7},
                        {{30000, 1001}, 30, 1.001, 1.001}, {{-5, 1}, 60, 60, 2}, {{30, 0}, 60, 60, 2}};
  for (const Case& c : cases) {
    EffectContext context = test::contextAt(1.0, c.frame);
    context.frameRate = c.rate;
    EXPECT_DOUBLE_EQ(pack1Seconds(context), c.pack1) << c.rate.num << "/" << c.rate.den;
    EXPECT_DOUBLE_EQ(packSeconds(context), c.packs) << c.rate.num << "/" << c.rate.den;
  }
}

TEST(PackFrame, BuildersKeepStepAndDisplayScaleApart) {
  const EffectParameter n = numberParameter("rate", "Rate", "Hz", 0.2, 6, 1, 0.1, 1);
  EXPECT_EQ(n.step, 0.1);
  EXPECT_EQ(n.displayScale, 1.0);
  const EffectParameter scaled = numberParameter("x", "X", "%", 0, 1, 0.5, 0.01, 100);
  EXPECT_EQ(scaled.step, 0.01);
  EXPECT_EQ(scaled.displayScale, 100.0);
  const EffectParameter amount = amountParameter();
  EXPECT_EQ(amount.id, QStringLiteral("amount"));
  EXPECT_EQ(amount.label, QStringLiteral("Amount"));
  EXPECT_EQ(amount.unit, QStringLiteral("%"));
  EXPECT_EQ(amount.defaultValue, 1.0);
  EXPECT_EQ(amount.step, 0.01);
  EXPECT_EQ(amount.displayScale, 100.0);
  EXPECT_TRUE(amount.keyframable);
  const EffectParameter percent = percentParameter("glow", "Glow", 0.6);
  EXPECT_EQ(percent.max, 1.0);
  EXPECT_EQ(percent.displayScale, 100.0);
  EXPECT_EQ(percent.step, 0.01);
}

// A step and display scale swapped by a caller (both are doubles) show up as a step larger than
// the range or a display scale that is no power of ten.
TEST(PackFrame, EveryBuiltInNumberParameterHasASensibleStepAndScale) {
  for (const EffectDefinition& d : test::builtInEffects()) {
    for (const EffectParameter& p : d.parameters) {
      if (p.kind != EffectParameter::Number) continue;
      SCOPED_TRACE(QString(d.id + QLatin1Char('.') + p.id).toStdString());
      EXPECT_GT(p.step, 0.0);
      if (p.max > p.min) {
        EXPECT_LE(p.step, p.max - p.min);
      }
      // Powers of ten, and 60 for a turn of -1..1 shown in degrees (the HSL hues).
      if (p.displayScale == 60.0 && p.unit == QString::fromUtf8("°")) continue;
      const double decades = std::log10(p.displayScale);
      EXPECT_NEAR(decades, std::round(decades), 1e-9);
    }
  }
}

// The checked passes rest on the table's 1e-6: every 251st float of 0..1 (all exponents and
// mantissas reached), for the exponents the looks take and the ends of the range it is used for.
TEST(PackFrame, TablePowersStayWithinAMillionthOfStdPow) {
  const std::uint32_t one = 0x3F800000u;  // 1.0f
  for (float exponent : {1.0f, 1.05f, 1.3f, 1.4f, 1.24f, 2.6f, 8.0f}) {
    const std::shared_ptr<const UnitPowerTable> table = unitPowerTable(exponent);
    ASSERT_TRUE(table->close());
    float worst = 0.0f, worstAt = 0.0f;
    const auto check = [&](std::uint32_t bits) {
      float x;
      std::memcpy(&x, &bits, sizeof x);
      const float error = std::abs((*table)(splat<Lanes4f>(x))[0] - std::pow(x, exponent));
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
    };
    for (std::uint32_t bits = 0; bits < one; bits += 251) check(bits);
    check(one);
    EXPECT_LE(worst, 1e-6f) << exponent << " at " << worstAt;
  }
  // Below 1 the slope at 0 has no bound: std::pow itself, lane by lane.
  const std::shared_ptr<const UnitPowerTable> root = unitPowerTable(0.5f);
  EXPECT_FALSE(root->close());
  const Lanes4f x = {0.0f, 1e-6f, 0.3f, 1.0f}, got = tablePower(x, *root);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], std::pow(x[i], 0.5f)) << i;
  // Outside 0..1 the same: a bright colour of a picture whose channels exceed its alpha.
  const Lanes4f over = {0.5f, 1.5f, 0.2f, 0.1f}, overGot = tablePower(over, *unitPowerTable(1.3f));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(overGot[i], std::pow(over[i], 1.3f)) << i;
}

// sameTablePower decides each number alike on its own and in a lane of four or eight, whatever its
// neighbours in the lane: inside 0..1 and out, NaN, and exponents where the table holds and where it
// does not.
TEST(PackFrame, SameTablePowerGivesOneLaneItsOwnBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float exponent : {0.5f, 1.0f, 1.3f, 1.64f, 2.6f, 8.0f}) {
    const std::shared_ptr<const UnitPowerTable> table = unitPowerTable(exponent);
    std::vector<float> xs = {0.0f, 1.0f, -0.0f, -1e-7f, 1.0000001f, 1.5f, nan, 0.25f};
    for (std::uint32_t bits = 0; bits < 0x3F800000u; bits += 4099) xs.push_back(std::bit_cast<float>(bits));
    for (std::size_t i = 0; i + 4 <= xs.size(); i += 3) {
      const Lanes4f x = {xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
      const Lanes4f got = sameTablePower(x, *table);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[k]), std::bit_cast<std::uint32_t>(sameTablePower(x[k], *table)))
            << exponent << " at " << x[k];
      }
    }
    for (std::size_t i = 0; i + 8 <= xs.size(); i += 3) {
      float got[8];
      sameTablePowersInEights(xs.data() + i, got, 8, *table);
      for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[k]), std::bit_cast<std::uint32_t>(sameTablePower(xs[i + k], *table)))
            << exponent << " at " << xs[i + k];
      }
    }
  }
}

// The checked foil rests on the near cosine's 3e-7: every 97th float up to its reach, both signs
// (so every quarter and exponent), and std::cos itself from the reach on, for NaN and infinities.
TEST(PackFrame, NearCosinesStayWithin3e7OfStdCos) {
  float worst = 0.0f, worstAt = 0.0f;
  const std::uint32_t reach = std::bit_cast<std::uint32_t>(kNearCosineReach);
  for (std::uint32_t bits = 0; bits < reach; bits += 97) {
    const float x = std::bit_cast<float>(bits);
    const Lanes4f got = nearCosines(Lanes4f{x, -x, x, -x});
    for (int k = 0; k < 2; ++k) {
      const float error = std::abs(got[k] - std::cos(k == 0 ? x : -x));
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
    }
  }
  EXPECT_LE(worst, 3e-7f) << "at " << worstAt;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Lanes4f far = {kNearCosineReach, 3.5f, -2.0e7f, 1.0f}, odd = {nan, inf, -inf, 0.5f};
  const Lanes4f farGot = nearCosines(far), oddGot = nearCosines(odd);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(farGot[k], std::cos(far[k])) << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(oddGot[k]), std::bit_cast<std::uint32_t>(std::cos(odd[k]))) << k;
  }
}

// A lane form a little off its float form gives the float form's bytes through the checked pass,
// on every opaque colour and at partial alphas, banded as the effects run it.
TEST(PackFrame, CheckedLanesGiveTheFloatBytes) {
  const auto look = [](auto& r, auto& g, auto& b, auto column, int y) {
    using T = std::remove_reference_t<decltype(r)>;
    T off{};
    if constexpr (std::is_same_v<T, Lanes4f>) off = splat<Lanes4f>(2e-6);
    r = r * 0.7f + off;
    g = g * g - off + column * 0.0f;
    b = (b + float(y % 3) * 0.1f) * 0.9f + off;
  };
  for (const QImage& picture : {test::everyOpaqueColour(), test::everyColourAtAlphas({1, 2, 77, 254}, 3)}) {
    QImage expected = picture.copy(), got = picture.copy();
    forEachStraightPixel(expected, [&](float& r, float& g, float& b, int x, int y) { look(r, g, b, float(x), y); });
    forEachStraightPixelInLanesChecked(got, kTablePowerMargin, look);
    EXPECT_TRUE(got == expected) << picture.width();
  }
}

TEST(Procedural, HashesAndNoiseMatchTheReference) {
  EXPECT_EQ(lowBiasHash(0u), 0u);
  EXPECT_EQ(lowBiasHash(1u), 0x688990C0u);
  EXPECT_EQ(lowBiasHash(0x12345678u), 0xF5E71C96u);
  EXPECT_EQ(lowBiasHash(0xFFFFFFFFu), 0x6768824Au);
  EXPECT_EQ(unitHash2(3, 5, 0xC7922D58u), 0.8370478749275208f);
  struct Case {
    float x, y;
    std::uint32_t salt;
    float value;
  };
  const Case cases[] = {{0.25f, 0.75f, 0xD11B38B3u, 0.5806531310081482f},
                        {-1.5f, 2.25f, 7u, 0.3223196268081665f},
                        {3.0f, 4.0f, 0u, 0.8443517684936523f},
                        {10.6f, -7.3f, 0xB780E33Eu, 0.6391085982322693f}};
  for (const Case& c : cases) EXPECT_EQ(valueNoise(c.x, c.y, c.salt), c.value) << c.x << "," << c.y;
  // At a lattice point the noise is its corner, read row first.
  EXPECT_EQ(valueNoise(3.0f, 4.0f, 0u), unitHash2(4, 3, 0u));
  EXPECT_NE(valueNoise(3.0f, 4.0f, 0u), unitHash2(3, 4, 0u));
  // Continuous across a cell border, and floor (not truncation) on the negative side.
  EXPECT_NEAR(valueNoise(1.9999f, 0.5f, 9u), valueNoise(2.0f, 0.5f, 9u), 1e-3);
  EXPECT_EQ(valueNoise(-1.0f, -1.0f, 9u), unitHash2(std::uint32_t(-1), std::uint32_t(-1), 9u));
  const float f = fbmNoise(0.3f, 0.7f, 1234u, 4);
  EXPECT_GE(f, 0.0f);
  EXPECT_LT(f, 1.0f);
}

TEST(Procedural, SizesSamplersAndBlend) {
  EXPECT_EQ(reducedSize(QSize(1920, 1080), 480), QSize(480, 270));
  EXPECT_EQ(reducedSize(QSize(100, 50), 480), QSize(100, 50));
  EXPECT_EQ(reducedSize(QSize(4000, 1), 360), QSize(360, 2));

  QImage picture(4, 2, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) reinterpret_cast<quint32*>(picture.scanLine(y))[x] = makePixel(255, 60 * x, 100 * y, 7);
  }
  const auto at = [&](int x, int y) { return reinterpret_cast<const quint32*>(picture.constScanLine(y))[x]; };
  EXPECT_EQ(sampleBilinear8(picture, -3.0f, 0.0f), at(0, 0));
  EXPECT_EQ(sampleBilinear8(picture, 9.0f, 1.0f), at(3, 1));
  EXPECT_EQ(sampleBilinear8(picture, 2.0f, 1.0f), at(2, 1));
  EXPECT_EQ(sampleBilinear8(picture, 0.5f, 0.5f), makePixel(255, 30, 50, 7));

  const float grid[] = {0, 1, 2, 3};
  EXPECT_FLOAT_EQ(sampleGrid(grid, 2, 2, 0.5f, 0.5f), 1.5f);
  EXPECT_FLOAT_EQ(sampleGrid(grid, 2, 2, -4.0f, 7.0f), 2.0f);

  const quint32 a = 0xFF204060u, b = 0x80A0C0E0u;
  EXPECT_EQ(blendPixels8(a, b, 0.0f), a);
  EXPECT_EQ(blendPixels8(a, b, 1.0f), b);
  EXPECT_EQ(blendPixels8(a, b, -2.0f), a);
  EXPECT_EQ(blendPixels8(a, b, 0.5f), 0xBF6080A0u);
  EXPECT_FLOAT_EQ(smoothStep(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(smoothStep(1.0f, 0.0f, 0.25f), smoothStep(0.75f));
}

}  // namespace
}  // namespace kd
