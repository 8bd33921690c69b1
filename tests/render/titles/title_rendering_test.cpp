/*
 * Checks the pictures that renderTitle draws and the rules for fonts, depth layers and letter
 * colours behind them. The picture tests build a style from plain(), draw it at a chosen reveal,
 * scale, font size and time, and then compare whole pictures, their sizes or single pixels; a
 * negative time draws the title static. The font, depth and colour helpers are also called
 * directly, which pins their limits without a picture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cmath>

#include "model/text_style.h"
#include "render/titles/letter_animations.h"
#include "render/titles/letter_poses.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_layout.h"
#include "render/titles/title_rendering.h"

namespace kd {
namespace {

// Sets only the text and the family; everything else stays at the TextStyle defaults, on which
// pixel checks below rely.
TextStyle plain(const QString& text) {
  TextStyle style;
  style.text = text;
  style.fontFamily = QStringLiteral("DejaVu Sans");
  return style;
}

bool sameImage(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a == b;
}

int alphaAt(const QImage& image, int x, int y) {
  return qAlpha(image.pixel(x, y));
}

void saveArtefact(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral("artefacts"));
  image.save(QStringLiteral("artefacts/") + name);
}

TEST(TitleRenderingTest, BoxOnlyAtRevealZero) {
  TextStyle style = plain(QStringLiteral("Hi"));
  style.background = true;
  style.backgroundPadding = 18;
  // Reveal 0 hides the letters but leaves the box, and the picture is as large as with all letters
  // shown, so the box does not grow while the title types on.
  const TitleImage none = renderTitle(style, 0, 1, 96, -1, 0);
  const TitleImage full = renderTitle(style, 1, 1, 96, -1, 0);
  const QImage& image = none.image;
  EXPECT_EQ(image.size(), full.image.size());
  // Margin 20: the box's padding plus 2.
  const TitleLayout layout(style, 1, 96, false);
  EXPECT_EQ(layout.margin, 20);
  EXPECT_EQ(image.width(), int(std::ceil(40 + layout.blockWidth)));
  const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
  // 153 of 255 is an opacity of 0.6, and channels that sum to 0 make the box black.
  EXPECT_EQ(qAlpha(centre), 153);
  EXPECT_EQ(qRed(centre) + qGreen(centre) + qBlue(centre), 0);
  EXPECT_EQ(none.rect, QRectF(-image.width() / 2.0, -image.height() / 2.0, image.width(), image.height()));
  EXPECT_FALSE(sameImage(none.image, full.image));
  EXPECT_EQ(alphaAt(image, 0, 0), 0);
}

TEST(TitleRenderingTest, TypeOnShowsWholeCharactersInReadingOrder) {
  TextStyle two = plain(QStringLiteral("abcd\nef"));
  // Left alignment starts abc at the same place in both pictures; centred, it would shift with the
  // width of the widest line.
  two.alignment = TextAlignment::Left;
  TextStyle three = plain(QStringLiteral("abc"));
  three.alignment = TextAlignment::Left;
  const QImage half = renderTitle(two, 0.5, 1, 48, -1, 0).image;
  const QImage abc = renderTitle(three, 1, 1, 48, -1, 0).image;
  // Half of the text is abc. The larger two-line picture is cropped to the size of the one-line
  // one, and the two must then match exactly.
  EXPECT_EQ(half.copy(abc.rect()), abc);
  // Nothing of the second line.
  const int lineTwo = abc.height();
  for (int y = lineTwo; y < half.height(); ++y)
    for (int x = 0; x < half.width(); ++x) ASSERT_EQ(alphaAt(half, x, y), 0) << x << "," << y;

  // A cut inside a surrogate pair shows one character fewer.
  const TextStyle pair =
      plain(QString::fromUtf8("a\xF0\x9F\x98\x80"
                              "b"));  // a, U+1F600 (two units), b
  // The text is 4 UTF-16 units long. Reveal 0.5 ends after 2, inside the emoji, and falls back to
  // the 1 unit of reveal 0.25; 0.75 ends after 3 and shows the emoji whole.
  EXPECT_EQ(renderTitle(pair, 0.5, 1, 48, -1, 0).image, renderTitle(pair, 0.25, 1, 48, -1, 0).image);
  EXPECT_NE(renderTitle(pair, 0.75, 1, 48, -1, 0).image, renderTitle(pair, 0.25, 1, 48, -1, 0).image);
}

TEST(TitleRenderingTest, DepthLayersAndItsThreshold) {
  TextStyle style = plain(QStringLiteral("H"));
  style.depthColor = QStringLiteral("#00ff00");
  style.depth = 0.3;
  // A depth of 0.3 at scale 2 still counts as one layer, yet no green may be drawn: white letters
  // have equal channels, so a pixel with more green than red could only come from the depth
  // colour.
  EXPECT_EQ(depthLayerCount(style, 2), 1);
  const QImage thin = renderTitle(style, 1, 2, 48, -1, 0).image;
  for (int y = 0; y < thin.height(); ++y)
    for (int x = 0; x < thin.width(); ++x)
      ASSERT_LE(qGreen(thin.pixel(x, y)), qRed(thin.pixel(x, y))) << x << "," << y;
  style.depth = 500;
  EXPECT_EQ(depthLayerCount(style, 1), 240);
  style.depth = 40;
  const TitleImage deep = renderTitle(style, 1, 1, 96, -1, 0);
  saveArtefact(deep.image, QStringLiteral("depth_40.png"));
  // The block runs down and to the right: green below-right of the letter, none above-left.
  const QImage& image = deep.image;
  QRect green, white;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qGreen(p) > 100 && qRed(p) < 60) green |= QRect(x, y, 1, 1);
      if (qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250) white |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(green.isEmpty());
  EXPECT_GE(green.left(), white.left());
  EXPECT_GE(green.top(), white.top());
  EXPECT_GT(green.right(), white.right() + 20);
  EXPECT_GT(green.bottom(), white.bottom() + 20);
}

TEST(TitleRenderingTest, FontRules) {
  // Weights are held to the range 100 to 900.
  EXPECT_EQ(makeTextFont(QString(), 50, false, 10).weight(), QFont::Weight(100));
  EXPECT_EQ(makeTextFont(QString(), 1000, false, 10).weight(), QFont::Weight(900));
  // QFont takes no pixel size of 0 or less, so 0.3 is raised to 1; 10.5 rounds up to 11.
  EXPECT_EQ(makeTextFont(QString(), 700, false, 0.3).pixelSize(), 1);
  EXPECT_EQ(makeTextFont(QString(), 700, true, 10.5).pixelSize(), 11);
  EXPECT_TRUE(makeTextFont(QString(), 700, true, 10).italic());
  EXPECT_TRUE(isFontAvailable(QString()));
  EXPECT_FALSE(isFontAvailable(QStringLiteral("NoSuchFont Kd")));
  EXPECT_FALSE(fontFamilyOrDefault(QString()).isEmpty());
  // A family that is missing still draws, with the fallback.
  TextStyle missing = plain(QStringLiteral("Hello"));
  missing.fontFamily = QStringLiteral("NoSuchFont Kd");
  EXPECT_GT(renderTitle(missing, 1, 1, 48, -1, 0).image.width(), 40);
}

TEST(TitleRenderingTest, UnknownLetterAnimationDrawsPlain) {
  TextStyle style = plain(QStringLiteral("Plain"));
  const QImage reference = renderTitle(style, 1, 1, 48, 0.5, 3).image;
  style.letterAnim = QStringLiteral("no_such_animation");
  EXPECT_EQ(renderTitle(style, 1, 1, 48, 0.5, 3).image, reference);
  style.letterAnim = QStringLiteral("fade");
  // The reference was drawn at time 0.5 without a letter animation, so the match also needs such a
  // title to look the same at both times.
  EXPECT_EQ(renderTitle(style, 1, 1, 48, -1, 3).image, reference);  // negative time: not animated
}

TEST(TitleRenderingTest, ExtremeStyleIsCappedKeepingItsPlace) {
  TextStyle style = plain(QStringLiteral("Big"));
  style.shadow = true;
  style.shadowOffsetX = 1000;
  style.shadowOffsetY = -1000;
  style.shadowBlur = 1000;
  style.background = true;
  style.backgroundPadding = 2000;
  const TitleImage one = renderTitle(style, 1, 1, 96, -1, 0);
  const TitleImage two = renderTitle(style, 1, 2, 96, -1, 0);
  EXPECT_LE(double(two.image.width()) * two.image.height(), kMaxTitlePixels);
  EXPECT_LE(double(one.image.width()) * one.image.height(), kMaxTitlePixels);
  // Still in title units and centred: about 4000 + 2 x 2000 units across at either scale.
  EXPECT_NEAR(two.rect.width(), one.rect.width(), one.rect.width() * 0.02);
  EXPECT_NEAR(two.rect.center().x(), 0, 1e-9);
  EXPECT_GT(one.rect.width(), 8000);
}

TEST(LetterColourTest, Shifts) {
  const QColor orange = letterColor(QColor(255, 0, 0), QStringLiteral("x"), 30);
  EXPECT_EQ(orange.hsvHue(), 30);
  EXPECT_EQ(orange.hsvSaturation(), 255);
  // Grey has no hue to turn, so the shift leaves it alone, and white likewise.
  EXPECT_EQ(letterColor(QColor(128, 128, 128), QStringLiteral("x"), 77), QColor(128, 128, 128));
  EXPECT_EQ(letterColor(Qt::white, QStringLiteral("x"), 200), QColor(Qt::white));
  const QColor rainbow = letterColor(Qt::white, QStringLiteral("rainbow"), 400);
  // 400 wraps round the colour circle to 40.
  EXPECT_EQ(rainbow.hsvHue(), 40);
  // Rainbow brings its own saturation, even to white, which has none, and lifts black to a
  // brightness of 0.85 while white keeps 1.0.
  EXPECT_NEAR(rainbow.hsvSaturationF(), 0.75, 0.005);
  EXPECT_NEAR(rainbow.valueF(), 1.0, 0.005);
  EXPECT_NEAR(letterColor(QColor(0, 0, 0), QStringLiteral("rainbow"), 0).valueF(), 0.85, 0.005);
}

}  // namespace
}  // namespace kd
