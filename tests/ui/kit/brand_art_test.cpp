#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "golden_image.h"
#include "ui/kit/brand_art.h"

namespace kd {
namespace {

// Text must not depend on what is installed: the display font falls back to the application font.
class BrandArt : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  void TearDown() override { QApplication::setFont(saved_); }
  QFont saved_;
};

QImage film(bool indeterminate, double progress, double time) {
  QImage image(300, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintFilmProgress(painter, QRectF(0, 0, 300, 40), indeterminate, progress, time);
  return image;
}

bool hasColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour.rgba()) return true;
  return false;
}

TEST_F(BrandArt, LogoMatchesItsGoldenImages) {
  QList<QImage> marks;
  for (const int size : {27, 28, 96})
    for (const bool tile : {false, true})
      for (const double angle : {0.0, 60.0, 180.0}) marks.append(logoPixmap(size, tile, angle).toImage());
  const test::GoldenResult result = test::compareWithGolden(test::sheet(marks), QStringLiteral("logo_sheet"));
  EXPECT_TRUE(result.ok) << result.message.toStdString();
}

TEST_F(BrandArt, TileOnlyWhenAsked) {
  // (10, 10) of a 64 px logo lies inside the tile's rounded corner and outside every blade.
  EXPECT_EQ(qAlpha(logoPixmap(64, false, 0).toImage().pixel(10, 10)), 0);
  EXPECT_EQ(qAlpha(logoPixmap(64, true, 0).toImage().pixel(10, 10)), 255);
  // The simple mark is a different drawing, not the full one scaled down.
  const QImage simple = logoPixmap(27, false, 0).toImage();
  const QImage full = logoPixmap(28, false, 0).toImage().scaled(27, 27, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int strongAlphaSimple = 0, strongAlphaFull = 0;
  for (int y = 0; y < 27; ++y)
    for (int x = 0; x < 27; ++x) {
      strongAlphaSimple += qAlpha(simple.pixel(x, y)) > 200;
      strongAlphaFull += qAlpha(full.pixel(x, y)) > 200;
    }
  EXPECT_GT(strongAlphaSimple, strongAlphaFull);  // widened blades, no holes
}

TEST_F(BrandArt, FilmProgressCellsAndMotion) {
  const QColor amber(0xff, 0xc8, 0x4a);
  EXPECT_FALSE(hasColour(film(false, 0.0, 0.3), amber));
  EXPECT_TRUE(hasColour(film(false, 1.0, 0.3), amber));
  EXPECT_EQ(film(false, 1.7, 0.3), film(false, 1.0, 0.3));
  EXPECT_EQ(film(false, -0.5, 0.3), film(false, 0.0, 0.3));
  // At progress 1 no empty cell is left in the band's middle row.
  const QImage full = film(false, 1.0, 0.3);
  for (int x = 0; x < 300; ++x) {
    const QRgb pixel = full.pixel(x, 20);
    EXPECT_TRUE(pixel == amber.rgba() || qRed(pixel) < 0x40) << x;  // amber, or the dark gap between cells
  }
  // Cells and perforations repeat every second; the indeterminate sweep does not.
  EXPECT_EQ(film(false, 0.5, 0.25), film(false, 0.5, 1.25));
  EXPECT_NE(film(true, 0.0, 0.25), film(true, 0.0, 1.25));

  QList<QImage> bars;
  for (const double time : {0.0, 0.4})
    for (const double progress : {0.0, 0.5, 1.0}) bars.append(film(false, progress, time));
  bars.append(film(true, 0, 0.4));
  QImage column(300, bars.size() * 48, QImage::Format_ARGB32);
  column.fill(Qt::transparent);
  QPainter painter(&column);
  for (int i = 0; i < bars.size(); ++i) painter.drawImage(0, i * 48, bars.at(i));
  painter.end();
  const test::GoldenResult result = test::compareWithGolden(test::sheet({column}), QStringLiteral("film_progress"));
  EXPECT_TRUE(result.ok) << result.message.toStdString();
}

TEST_F(BrandArt, DisplayFontAndWordmark) {
  const QFont font = displayFont(700, 0.4);
  EXPECT_EQ(font.pixelSize(), 1);
  EXPECT_EQ(font.weight(), QFont::Bold);
  EXPECT_EQ(font.letterSpacingType(), QFont::PercentageSpacing);
  EXPECT_DOUBLE_EQ(font.letterSpacing(), 97.0);
  EXPECT_EQ(displayFont(300, 23.9).pixelSize(), 23);

  const QPixmap small = wordmarkPixmap(30);
  const QPixmap large = wordmarkPixmap(60);
  EXPECT_EQ(small.height(), 30);
  EXPECT_EQ(large.height(), 60);
  EXPECT_GT(small.width(), 42);
  EXPECT_GT(large.width(), small.width() * 3 / 2);
  const test::GoldenResult result =
      test::compareWithGolden(test::sheet({small.toImage(), large.toImage()}), QStringLiteral("wordmark"));
  EXPECT_TRUE(result.ok) << result.message.toStdString();
}

}  // namespace
}  // namespace kd
