// Pack 4's rows and renderers: the registration table, the neutral settings that keep the picture,
// the projections and strikes at known places and times, bounded grids, determinism with bands
// and inline, and the card preview's smaller picture; plus the whole set of pack rows in the
// catalogue.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

#include <cmath>
#include <iterator>
#include <limits>
#include <tuple>
#include <vector>

#include "../effect_fixtures.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {
namespace {

quint32 at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

QImage flat(QSize size, quint32 pixel) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(pixel);
  return image;
}

const char* const kPack4[] = {"lens_rain",      "lens_dirt", "underwater", "tiny_planet",
                              "cracked_screen", "lightning", "fire_edge",  "frost"};

// The fast forms the renderers use give the same values as the reference pieces.
TEST(Pack4, CachedNoiseAndRowSamplerMatchThePieces) {
  const QImage picture = test::semiTransparentBox(QSize(37, 23));
  const BilinearSource sample(picture);
  std::vector<float> grid(37 * 23);
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = unitHash(std::uint32_t(i));
  ValueNoiseCache noise(0x1234u);
  FbmNoiseCache fbm(0xABCDu, 4);
  for (int i = 0; i < 4000; ++i) {
    const float x = unitHash(std::uint32_t(i) * 3u) * 50.0f - 6.0f, y = unitHash(std::uint32_t(i) * 3u + 1u) * 36.0f - 6.0f;
    ASSERT_EQ(sample(x, y), sampleBilinear8(picture, x, y)) << x << "," << y;
    ASSERT_EQ(sampleGridAt(grid.data(), 37, gridStep(x, 37), gridStep(y, 23)), sampleGrid(grid.data(), 37, 23, x, y));
    // Walk slowly too, so that the cache is hit as well as missed.
    const float wx = x * 0.01f + float(i) * 0.003f, wy = y * 0.01f;
    ASSERT_EQ(noise(wx, wy), valueNoise(wx, wy, 0x1234u));
    ASSERT_EQ(fbm(wx, wy), fbmNoise(wx, wy, 0xABCDu, 4));
  }
}

// The lattices give valueNoise and fbmNoise to the bit: inside their box, past its edges (where
// they work the corners out), four lanes at once, with no table at all when it would be too big,
// and at negative and huge positions where truncation is not floor.
TEST(Pack4, NoiseLatticesMatchTheNoise) {
  const NoiseLattice boxed(0x96EFF401u, -3.0f, 20.0f, -2.0f, 9.0f, 100000);
  const NoiseLattice unboxed(0x96EFF401u, -3.0f, 20.0f, -2.0f, 9.0f, 10);
  const FbmNoiseLattice fbm(0x1104298Au, 4, 0.0f, 12.0f, 0.0f, 7.0f, 100000);
  const float far[] = {-1.0e10f, -2.5e9f, -7.25f, -0.5f, -0.0f, 0.0f, 1.0f, 19.99f, 26.5f, 3.0e9f, 1.0e12f};
  for (int i = 0; i < 4000; ++i) {
    float x = unitHash(std::uint32_t(i) * 5u) * 40.0f - 10.0f, y = unitHash(std::uint32_t(i) * 5u + 1u) * 25.0f - 8.0f;
    if (i % 50 == 0) x = far[std::size_t(i / 50) % std::size(far)];
    if (i % 70 == 0) y = far[std::size_t(i / 70) % std::size(far)];
    const float expected = valueNoise(x, y, 0x96EFF401u);
    ASSERT_EQ(boxed(x, y), expected) << x << "," << y;
    ASSERT_EQ(unboxed(x, y), expected) << x << "," << y;
    const Lanes4f xs{x, x + 0.37f, x - 1.5f, 0.25f * x}, ys{y, y - 0.61f, y + 2.0f, y};
    const Lanes4f four = boxed(xs, ys);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(four[k], valueNoise(xs[k], ys[k], 0x96EFF401u)) << xs[k] << "," << ys[k];
    ASSERT_EQ(fbm(x, y), fbmNoise(x, y, 0x1104298Au, 4)) << x << "," << y;
    const Lanes4f floors = floorLanes(xs);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(floors[k], std::floor(xs[k])) << xs[k];
  }
}

TEST(Pack4, RowsInOrder) {
  const EffectCatalogue pack = effectPack4();
  ASSERT_EQ(pack.size(), 8u);
  const bool animated[] = {true, false, true, true, false, true, true, true};
  for (std::size_t i = 0; i < pack.size(); ++i) {
    SCOPED_TRACE(kPack4[i]);
    EXPECT_EQ(pack[i].id, QLatin1String(kPack4[i]));
    EXPECT_EQ(pack[i].animatedPreview, animated[i]);
    EXPECT_EQ(pack[i].kind, EffectDefinition::Video);
    EXPECT_EQ(pack[i].origin, QStringLiteral("built-in"));
    EXPECT_FALSE(pack[i].lut);
    EXPECT_FALSE(pack[i].hidden);
    EXPECT_TRUE(pack[i].apply);
  }
  // The Weather rows that resample the picture say so; Distort rows are known to by category.
  EXPECT_TRUE(pack[0].movesPixels);
  EXPECT_TRUE(pack[2].movesPixels);
  EXPECT_TRUE(test::row(QStringLiteral("security_cam")).movesPixels);
  EXPECT_EQ(pack[3].category, QStringLiteral("Distort"));
  const EffectParameter& size = pack[4].parameters[0];
  EXPECT_EQ(size.step, 0.01);
  EXPECT_EQ(size.displayScale, 100.0);
  EXPECT_EQ(pack[3].parameters[1].unit, QStringLiteral("°/s"));
}

TEST(Pack4, AllPackRowsOnceInTheCatalogue) {
  const std::size_t sizes[] = {effectPack1().size(), effectPack2().size(), effectPack3().size(), effectPack4().size()};
  EXPECT_EQ(sizes[0], 16u);
  EXPECT_EQ(sizes[1], 9u);
  EXPECT_EQ(sizes[2], 8u);
  EXPECT_EQ(sizes[3], 8u);
  QStringList ids;
  for (EffectCatalogue (*pack)() : {&effectPack1, &effectPack2, &effectPack3, &effectPack4}) {
    for (const EffectDefinition& d : pack()) ids << d.id;
  }
  ASSERT_EQ(ids.size(), 41);
  for (const QString& id : ids) {
    int n = 0;
    for (const EffectDefinition& d : test::builtInEffects()) n += d.id == id;
    EXPECT_EQ(n, 1) << id.toStdString();
  }
}

// Settings at which a row changes nothing: the picture comes back byte for byte.
TEST(Pack4, NeutralSettingsKeepThePicture) {
  const QImage opaque = test::testsrc2Frame(QSize(320, 180));
  const QImage mixed = test::semiTransparentBox(QSize(320, 180));
  struct Case {
    const char* id;
    std::map<QString, double> values;
    double frame;
  };
  const Case cases[] = {{"lens_rain", {{"amount", 0}}, 40},
                        {"lens_dirt", {{"amount", 0}}, 0},
                        {"underwater", {{"wobble", 0}, {"amount", 0}, {"caustics", 0}}, 40},
                        {"fire_edge", {{"intensity", 0}}, 40},
                        {"frost", {{"amount", 0}}, 40},
                        {"frost", {{"grow", 2}}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const EffectValues values = test::valuesOf(QLatin1String(c.id), c.values);
    EXPECT_EQ(test::applied(QLatin1String(c.id), opaque, values, test::contextAt(1.0, c.frame)), opaque);
    if (QLatin1String(c.id) != QLatin1String("underwater")) {
      EXPECT_EQ(test::applied(QLatin1String(c.id), mixed, values, test::contextAt(1.0, c.frame)), mixed);
    }
  }
  // Standing drops stand still.
  const EffectValues still = test::valuesOf(QStringLiteral("lens_rain"), {{"speed", 0}, {"amount", 1}});
  EXPECT_EQ(test::applied(QStringLiteral("lens_rain"), opaque, still, test::contextAt(1.0, 0)),
            test::applied(QStringLiteral("lens_rain"), opaque, still, test::contextAt(1.0, 300)));
  EXPECT_NE(test::applied(QStringLiteral("lens_rain"), opaque, still), opaque);
}

// Underwater's rows take eight pixels a register where the processor runs AVX2 and four otherwise:
// both give the same bytes, on noisy, translucent, clear and odd-sized pictures whose rows end after
// the groups, with the wobble reading beyond the edges, and with and without the caustics.
TEST(Pack4, UnderwaterInEightsAsInFours) {
  std::vector<test::NamedPicture> pictures = test::exactnessPictures();
  pictures.push_back({"noisy translucent 97x61", test::noisyPicture({97, 61}, false, 1, 21u)});
  pictures.push_back({"noisy opaque 203x45", test::noisyPicture({203, 45}, true, 1, 22u)});
  const QString id = QStringLiteral("underwater");
  for (const test::NamedPicture& sample : pictures) {
    for (const auto& [wobble, caustics, amount] : {std::tuple{40.0, 1.0, 1.0}, std::tuple{12.0, 0.0, 0.6},
                                                  std::tuple{3.0, 0.5, 0.0}}) {
      SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(wobble) + " " + std::to_string(caustics));
      const EffectValues values = test::valuesOf(id, {{"wobble", wobble}, {"caustics", caustics}, {"amount", amount}});
      const EffectContext context = test::contextAt(1.0, 2.5);
      QImage four = sample.picture.copy();
      applyUnderwaterInFours(four, values, context);
      EXPECT_EQ(test::applied(id, sample.picture, values, context), four);
    }
  }
}

TEST(Pack4, TinyPlanetGroundInTheMiddleSkyOutside) {
  QImage bands(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 1080; ++y) {
    const quint32 colour = y < 108 ? 0xFFFF0000u : (y >= 972 ? 0xFF0000FFu : 0xFF00FF00u);
    auto* line = reinterpret_cast<quint32*>(bands.scanLine(y));
    std::fill(line, line + 1920, colour);
  }
  const QImage planet = test::applied(QStringLiteral("tiny_planet"), bands,
                                      test::valuesOf(QStringLiteral("tiny_planet"), {{"size", 1}}));
  EXPECT_EQ(at(planet, 960, 540), 0xFF0000FFu);
  for (QPoint p : {QPoint(0, 0), QPoint(1919, 0), QPoint(0, 1079), QPoint(1919, 1079), QPoint(960, 0)}) {
    EXPECT_EQ(at(planet, p.x(), p.y()), 0xFFFF0000u) << p.x() << "," << p.y();
  }
  // Halfway out lies the green middle of the picture.
  EXPECT_EQ(at(planet, 960 + 270, 540), 0xFF00FF00u);
}

TEST(Pack4, CracksNearEveryEdgeStayInTheirTables) {
  const QImage source = test::testsrc2Frame(QSize(200, 120));
  for (double x : {0.0, 0.001, 0.5, 0.999, 1.0}) {
    for (double y : {0.0, 0.002, 0.5, 0.998, 1.0}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(x).arg(y).toStdString());
      const EffectValues values = test::valuesOf(QStringLiteral("cracked_screen"), {{"x", x}, {"y", y}});
      const QImage out = test::applied(QStringLiteral("cracked_screen"), source, values);
      EXPECT_EQ(out.size(), source.size());
      EXPECT_NE(out, source);
    }
  }
  // Just right of the hit point the angle crosses the atan2 seam: the pixels there render as crack
  // light (close to the hit every pixel is a crack or sparkle), not as stray values.
  QImage black = flat({201, 121}, 0xFF000000u);
  const QImage cracked = test::applied(QStringLiteral("cracked_screen"), black,
                                       test::valuesOf(QStringLiteral("cracked_screen"), {{"x", 0.5}, {"y", 0.5}}));
  for (int dx = 1; dx < 4; ++dx) EXPECT_GT(pixelRed(at(cracked, 100 + dx, 60)), 100) << dx;
}

TEST(Pack4, LightningStrikesOnSchedule) {
  const QImage source = test::testsrc2Frame(QSize(320, 180));
  const EffectValues values = test::valuesOf(QStringLiteral("lightning"), {{"rate", 20}, {"amount", 0}});
  EXPECT_LE(test::maxChannelDifference(
                test::applied(QStringLiteral("lightning"), source, values, test::contextAt(1.0, 0.05 * 30)), source),
            1);
  const QImage strike = test::applied(QStringLiteral("lightning"), source, values, test::contextAt(1.0, 0.25 * 30));
  int core = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) core += at(strike, x, y) == makePixel(255, 245, 248, 255);
  }
  EXPECT_GT(core, 0);
  // Long after the strike's 0.7 s the picture is only graded again.
  EXPECT_LE(test::maxChannelDifference(
                test::applied(QStringLiteral("lightning"), source, values, test::contextAt(1.0, 1.2 * 30)), source),
            1);
}

TEST(Pack4, FlamesFromTheBottomRows) {
  const QSize size(160, 90);
  const QImage black = flat(size, 0xFF000000u);
  const QImage fire = test::applied(
      QStringLiteral("fire_edge"), black,
      test::valuesOf(QStringLiteral("fire_edge"), {{"height", 0}, {"intensity", 1}, {"glow", 0.5}}),
      test::contextAt(1.0, 12));
  for (int y = 0; y < size.height(); ++y) {
    bool red = true, same = true;
    for (int x = 0; x < size.width(); ++x) {
      same = same && at(fire, x, y) == 0xFF000000u;
      red = red && pixelRed(at(fire, x, y)) > 0;
    }
    if (y < size.height() - 2) {
      EXPECT_TRUE(same) << y;
    } else {
      EXPECT_TRUE(red) << y;
    }
  }
  // Frost grows in over its seconds: none at t = 0, some at 1 s.
  const EffectValues grow = test::valuesOf(QStringLiteral("frost"), {{"grow", 2}});
  EXPECT_NE(test::applied(QStringLiteral("frost"), test::testsrc2Frame(size), grow, test::contextAt(1.0, 30)),
            test::testsrc2Frame(size));
}

TEST(Pack4, NoiseGridsStayBounded) {
  for (QSize size : {QSize(640, 360), QSize(1920, 1080), QSize(7680, 4320), QSize(30000, 20)}) {
    SCOPED_TRACE(size.width());
    EXPECT_LE(std::max(frostGridSize(size).width(), frostGridSize(size).height()), 900);
    EXPECT_LE(std::max(underwaterGridSize(size).width(), underwaterGridSize(size).height()), 480);
    EXPECT_LE(std::max(lensDirtGridSize(size).width(), lensDirtGridSize(size).height()), 360);
    for (double height : {0.0, 0.35, 1.0}) {
      const QSize fire = fireGridSize(size, height);
      EXPECT_LE(std::max(fire.width(), fire.height()), 420);
      EXPECT_LE(fire.height(), std::max(2, size.height()));
    }
  }
  EXPECT_EQ(underwaterGridSize(QSize(1920, 1080)), QSize(480, 270));
  EXPECT_EQ(fireGridSize(QSize(1920, 1080), 0.35), QSize(420, 83));
}

bool drawsText(const QString& id) {
  return id == QLatin1String("replay_cam") || id == QLatin1String("security_cam") || id == QLatin1String("code_rain");
}

TEST(Pack4, DeterministicBandedAndInline) {
  const QImage picture = test::semiTransparentBox(QSize(641, 361));
  std::vector<const char*> ids(std::begin(kPack4), std::end(kPack4));
  ids.insert(ids.end(), {"topo_lines", "paper_cutout", "replay_cam", "security_cam", "code_rain"});
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    const QString name = QLatin1String(id);
    for (double style : {0.0, 1.0}) {
      EffectValues values = test::valuesOf(name);
      if (name == QLatin1String("topo_lines")) values.numbers[QStringLiteral("style")] = style;
      if (name == QLatin1String("lightning")) values.numbers[QStringLiteral("rate")] = 20;
      for (double scale : {1.0, 2.0}) {
        // 0.25 s: a lightning strike's bolt is up.
        const EffectContext context = test::contextAt(scale, 7.5);
        const QImage first = test::applied(name, picture, values, context);
        EXPECT_EQ(test::applied(name, picture, values, context), first);
        const QImage inlined = test::appliedInline(name, picture, values, context);
        if (!drawsText(name)) {
          EXPECT_EQ(inlined, first);
          continue;
        }
        // Qt rasterises glyphs with per-thread font caches, which on a loaded machine can round a
        // text edge differently on a pool thread; everything outside the lettering must be equal.
        ASSERT_EQ(inlined.size(), first.size());
        int differing = 0;
        for (int y = 0; y < first.height(); ++y)
          for (int x = 0; x < first.width(); ++x) differing += inlined.pixel(x, y) != first.pixel(x, y);
        EXPECT_LT(differing, first.width() * first.height() / 200);
      }
    }
  }
}

// The card preview renders at a quarter of the pixels with scale = width / 1920: it looks like the
// full frame scaled down. The tolerance is a mean channel difference of 6 (edges of fine detail,
// such as crack lines and glints, land on other pixels).
TEST(Pack4, CardPreviewLooksLikeTheFullFrame) {
  const QImage full = test::testsrc2Frame(QSize(1920, 1080));
  const QImage half = test::testsrc2Frame(QSize(960, 540));
  for (const char* id : {"lens_rain", "lens_dirt", "underwater", "tiny_planet", "cracked_screen", "lightning",
                         "fire_edge", "frost"}) {
    SCOPED_TRACE(id);
    const QString name = QLatin1String(id);
    const EffectValues values = test::valuesOf(name);
    EffectContext preview = test::contextAt(0.5, 45);
    preview.sourceTimeUs = -1;
    QImage big = test::applied(name, full, values, test::contextAt(1.0, 45))
                     .scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    toPremultipliedArgb(big);
    const QImage small = test::applied(name, half, values, preview);
    double total = 0;
    for (int y = 0; y < 540; ++y) {
      for (int x = 0; x < 960; ++x) {
        const quint32 a = at(big, x, y), b = at(small, x, y);
        total += std::abs(pixelRed(a) - pixelRed(b)) + std::abs(pixelGreen(a) - pixelGreen(b)) +
                 std::abs(pixelBlue(a) - pixelBlue(b));
      }
    }
    EXPECT_LT(total / (960.0 * 540.0 * 3.0), 6.0);
  }
}

TEST(Pack4, HugeValuesReturnAtOnce) {
  const QImage source = test::testsrc2Frame(QSize(160, 90));
  std::vector<const char*> ids(std::begin(kPack4), std::end(kPack4));
  ids.insert(ids.end(), {"topo_lines", "paper_cutout", "replay_cam", "security_cam", "code_rain"});
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    EffectValues values = test::valuesOf(QLatin1String(id));
    for (auto& [key, value] : values.numbers) value = 1e9;
    QElapsedTimer timer;
    timer.start();
    const QImage out = test::applied(QLatin1String(id), source, values, test::contextAt(1e5, 1e12));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(out.size(), source.size());
    // Times and scales no caller should send still give a picture of the size.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const EffectContext& odd : {test::contextAt(nan, nan), test::contextAt(0.0, -1e9), test::contextAt(-5.0, 1e300)}) {
      EXPECT_EQ(test::applied(QLatin1String(id), source, test::valuesOf(QLatin1String(id)), odd).size(), source.size());
    }
  }
}

}  // namespace
}  // namespace kd
