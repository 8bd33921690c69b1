/*
 * Checks the pictures drawn on library cards, from the samples that effects run on to the finished
 * cards of effects, transitions and elements. Many checks ask for the same picture twice and
 * compare the whole images, so the drawing must not depend on randomness, the clock or an earlier
 * call. The definitions are built by hand and passed straight to the drawing functions, so no
 * effect has to be registered first.
 */
#include "ui/library/card_pictures.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "render/effect_catalogue.h"
#include "ui/library/effect_card_pictures.h"
#include "ui/library/sample_pictures.h"

namespace kd {
namespace {

TEST(SamplePictures, SameSizeSamePixelsAndOpaque) {
  const QSize size(192, 108);
  EXPECT_EQ(sceneSamplePicture(size, true), sceneSamplePicture(size, true));
  EXPECT_EQ(noisySamplePicture(size), noisySamplePicture(size));
  EXPECT_NE(sceneSamplePicture(size, true), sceneSamplePicture(size, false));
  const QImage noisy = noisySamplePicture(size);
  const QImage clean = sceneSamplePicture(size, true);
  for (int y = 0; y < noisy.height(); y += 7)
    for (int x = 0; x < noisy.width(); x += 7) {
      ASSERT_EQ(qAlpha(noisy.pixel(x, y)), 255);
      // The small picture is 20 x 10, so the remainders keep the read inside it. As 7 shares no
      // factor with 20 or 10, the steps reach each of its pixels.
      ASSERT_EQ(qAlpha(keyingSamplePicture(QSize(20, 10)).pixel(x % 20, y % 10)), 255);
    }
  EXPECT_NE(noisy, clean);
  const QImage tiny = sceneSamplePicture(QSize(100, 50), true);  // 1 x 1 windows still walk the grid
  EXPECT_EQ(tiny.size(), QSize(100, 50));
}

TEST(SamplePictures, CheckerboardCells) {
  // Both expected cell sizes equal height / 8 in whole numbers: 39 gives 4 and 108 gives 13.
  for (const auto& [height, cell] : {std::pair{39, 4}, std::pair{108, 13}}) {
    QImage image(60, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintCheckerboard(painter, image.rect());
    painter.end();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x2a, 0x2d, 0x32)) << height;
    // Column cell starts the second square and column cell - 1 ends the first, so a cell one pixel
    // too wide or too narrow fails here.
    EXPECT_EQ(image.pixelColor(cell, 0), QColor(0x3a, 0x3e, 0x45)) << height;
    EXPECT_EQ(image.pixelColor(cell - 1, 0), QColor(0x2a, 0x2d, 0x32)) << height;
  }
}

// The id is tested before the category, and its case counts: "denoise" wins over Keying, while
// "Denoise" falls through to the keying sample. Color has no sample of its own here and gets the
// scene.
TEST(SamplePictures, EffectsPickTheirSample) {
  EffectDefinition definition;
  const QSize size(64, 36);
  definition.id = QStringLiteral("denoise");
  definition.category = QStringLiteral("Keying");
  EXPECT_EQ(effectSamplePicture(definition, size), noisySamplePicture(size));
  definition.id = QStringLiteral("Denoise");
  EXPECT_EQ(effectSamplePicture(definition, size), keyingSamplePicture(size));
  definition.category = QStringLiteral("Color");
  EXPECT_EQ(effectSamplePicture(definition, size), sceneSamplePicture(size, true));
}

// Phases 0 and 1 both show the pure after picture, so a looping animation has no jump at its seam;
// a phase below 0 shows it too.
TEST(CardPictures, BeforeAfterBlendPulses) {
  QImage before(8, 8, QImage::Format_ARGB32_Premultiplied);
  before.fill(Qt::black);
  QImage after(8, 8, QImage::Format_ARGB32_Premultiplied);
  after.fill(Qt::white);
  EXPECT_EQ(blendBeforeAfter(before, after, 0).pixelColor(4, 4), QColor(Qt::white));
  EXPECT_EQ(blendBeforeAfter(before, after, 1).pixelColor(4, 4), QColor(Qt::white));
  EXPECT_EQ(blendBeforeAfter(before, after, -1).pixelColor(4, 4), QColor(Qt::white));
  // 35 % of the white picture over black gives 0.35 * 255 = 89.25; the tolerance of 2 leaves room
  // for rounding.
  EXPECT_NEAR(blendBeforeAfter(before, after, 0.5).pixelColor(4, 4).red(), 89, 2);  // 35 %
}

// The id "blur" has a preview radius of 40 in place of its default 5, while "mix" has no override
// and keeps 1. With a plugin's origin the same id gets its plain defaults.
TEST(CardPictures, PreviewValuesOverrideDefaultsOfBuiltInEffectsOnly) {
  EffectDefinition definition;
  definition.id = QStringLiteral("blur");
  definition.parameters.push_back(numberParameter(QStringLiteral("radius"), QStringLiteral("Radius"), {}, 0, 100, 5));
  definition.parameters.push_back(numberParameter(QStringLiteral("mix"), QStringLiteral("Mix"), {}, 0, 1, 1));
  EffectPreviewValues values = effectPreviewValues(definition);
  EXPECT_DOUBLE_EQ(values[QStringLiteral("radius")], 40);
  EXPECT_DOUBLE_EQ(values[QStringLiteral("mix")], 1);
  definition.origin = QStringLiteral("glow");
  values = effectPreviewValues(definition);
  EXPECT_DOUBLE_EQ(values[QStringLiteral("radius")], 5);
  // Pins the number of table entries, so adding or removing one means changing this count.
  EXPECT_EQ(effectPreviewTable().size(), 37u);
}

TEST(CardPictures, AudioEffectsShowAMeterShapedByTheEffect) {
  EffectDefinition gain;
  gain.id = QStringLiteral("audio.gain");
  gain.kind = EffectDefinition::Audio;
  EffectDefinition gate = gain;
  gate.id = QStringLiteral("audio.gate");
  const QImage a = effectCardPicture(gain, QSize(192, 108));
  EXPECT_EQ(a.size(), QSize(192, 108));
  EXPECT_NE(a, effectCardPicture(gate, QSize(192, 108)));
  EXPECT_EQ(a, effectCardPicture(gain, QSize(192, 108)));
}

TEST(CardPictures, StagedEffectsAreNotThePlainScene) {
  const QSize size(192, 108);
  // The plain scene goes over the checkerboard as well, so the backdrop alone cannot make a card
  // differ from it.
  const QImage plain = overCheckerboard(sceneSamplePicture(size, true));
  QImage sheet(size.width() * 4, size.height() * 2, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::black);
  QPainter painter(&sheet);
  int n = 0;
  for (const char* id : {"drop_shadow", "blur_fill", "stabilize", "movement_blur", "corner_pin", "denoise", "lut"}) {
    EffectDefinition definition;  // no apply callable: what shows is the staging alone
    definition.id = QString::fromLatin1(id);
    const QImage card = effectCardPicture(definition, size);
    EXPECT_EQ(card.size(), size) << id;
    EXPECT_NE(card, plain) << id;
    EXPECT_EQ(card, effectCardPicture(definition, size)) << id;
    // Four cards to a row: n = 5 lands in column 1, row 1, at (192, 108). The seven ids fit the 4
    // x 2 sheet.
    painter.drawImage(QPoint(n % 4 * size.width(), n / 4 * size.height()), card);
    ++n;
  }
  painter.end();
  // The sheet is for looking at only: it is written when the variable is set, and a failed save
  // does not fail the test.
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR");
  if (!folder.isEmpty()) sheet.save(folder + QStringLiteral("/effect-card-stages.png"));
}

TEST(CardPictures, TransitionsAndUnknownElements) {
  const QSize size(96, 54);
  EXPECT_EQ(transitionCardPicture(QStringLiteral("crossfade"), size, 0.35),
            transitionCardPicture(QStringLiteral("crossfade"), size, 0.35));
  EXPECT_NE(transitionCardPicture(QStringLiteral("crossfade"), size, 0.1),
            transitionCardPicture(QStringLiteral("crossfade"), size, 0.9));
  // An unknown element id falls back to the scene drawn with false, the variant that differs from
  // the one used as an effect sample.
  EXPECT_EQ(elementCardPicture(QStringLiteral("no-such-element"), size, 0.5), sceneSamplePicture(size, false));
}

}  // namespace
}  // namespace kd
