// Pack 2 and the first renderers of pack 3 at the settings that pin their formulas, their amount-0
// paths, and determinism with bands and inline.

#include <gtest/gtest.h>

#include <vector>

#include "../effect_fixtures.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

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

bool allPixels(const QImage& image, quint32 pixel) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (pixelAt(image, x, y) != pixel) return false;
    }
  }
  return true;
}

const char* const kPack2[] = {"esports_vivid", "frozen",    "sodium_night", "horror_green", "hdr_pop",
                              "digicam_flash", "camcorder", "xray",         "low_hp"};
const char* const kPack3[] = {"impact_frames", "liquid_chrome", "holo_foil",    "topo_lines",
                              "paper_cutout",  "replay_cam",    "security_cam", "code_rain"};

TEST(Pack2, RowsAndLooks) {
  const EffectCatalogue pack = effectPack2();
  ASSERT_EQ(pack.size(), 9u);
  for (std::size_t i = 0; i < pack.size(); ++i) {
    EXPECT_EQ(pack[i].id, QLatin1String(kPack2[i]));
    EXPECT_EQ(pack[i].animatedPreview, i == 3 || i == 8) << kPack2[i];
  }
  const EffectCatalogue three = effectPack3();
  ASSERT_EQ(three.size(), 8u);
  for (std::size_t i = 0; i < three.size(); ++i) EXPECT_EQ(three[i].id, QLatin1String(kPack3[i]));

  const EffectValues sodium = test::valuesOf(QStringLiteral("sodium_night"));
  EXPECT_EQ(pixelAt(test::applied(QStringLiteral("sodium_night"), filled({4, 4}, 0xFFFFFFFFu), sodium), 0, 0),
            makePixel(255, 255, 237, 168));
  EXPECT_EQ(pixelAt(test::applied(QStringLiteral("sodium_night"), filled({4, 4}, 0xFF000000u), sodium), 0, 0),
            0xFF000000u);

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
  QImage rows = test::testsrc2Frame(QSize(64, 8));
  const QImage before = rows.copy();
  bleedColourRight(rows, 1);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(pixelAt(rows, 0, y), pixelAt(before, 0, y)) << y;
}

TEST(Pack3, ImpactFramesAtTheBeat) {
  const QImage white = filled({64, 64}, 0xFFFFFFFFu);
  const EffectValues values =
      test::valuesOf(QStringLiteral("impact_frames"), {{"streaks", 0}, {"amount", 1}, {"rate", 1}, {"length", 3}});
  const auto at = [&](double frame) {
    return test::applied(QStringLiteral("impact_frames"), white, values, test::contextAt(1.0, frame));
  };
  EXPECT_TRUE(allPixels(at(1), makePixel(255, 247, 245, 240)));
  for (double frame : {0.0, 2.0, 30.0}) EXPECT_TRUE(allPixels(at(frame), makePixel(255, 8, 8, 10))) << frame;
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

TEST(Pack2, DeterministicBandedAndInline) {
  const QImage picture = test::semiTransparentBox(QSize(641, 361));
  std::vector<const char*> ids(std::begin(kPack2), std::end(kPack2));
  ids.insert(ids.end(), {"impact_frames", "liquid_chrome", "holo_foil"});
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
  QImage large = small.scaled(320, 180, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  toPremultipliedArgb(large);
  std::vector<float> luma, atOne, atTwo;
  xrayEdgePlane(small, 1.0, luma, atOne);
  xrayEdgePlane(large, 2.0, luma, atTwo);
  double total = 0.0;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 160; ++x) {
      const float two = atTwo[std::size_t(2 * y) * 320 + std::size_t(2 * x)];
      total += std::abs(two - atOne[std::size_t(y) * 160 + std::size_t(x)]);
    }
  }
  EXPECT_LT(total / (160.0 * 90.0), 0.08);
}

}  // namespace
}  // namespace kd
