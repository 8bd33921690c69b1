/*
 * Renders the icons to pixmaps and checks their pixels: colour by mode and state, ids out of
 * range, geometry, fixed sizes and a golden sheet. Colour checks go through opaqueColours, which
 * skips the half-transparent edge pixels whose colour depends on antialiasing. Images are
 * converted to one format before they are compared or their alpha is read in bulk.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

#include "golden_image.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"

namespace kd {
namespace {

// Colours of the fully opaque pixels (the inside of strokes and fills, away from antialiased edges).
QSet<QRgb> opaqueColours(const QImage& image) {
  QSet<QRgb> colours;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) == 255) colours.insert(argb.pixel(x, y) | 0xff000000u);
  return colours;
}

TEST(VectorIcons, ColourFollowsModeAndState) {
  // Disabled wins over On, and On gives the accent colour. An icon with its own colour ignores On
  // but still turns grey when disabled.
  const struct {
    QIcon icon;
    QIcon::Mode mode;
    QIcon::State state;
    QColor expected;
  } cases[] = {
      {icon(IconId::Snap), QIcon::Normal, QIcon::On, theme()[ThemeRole::accent]},
      {icon(IconId::Snap), QIcon::Normal, QIcon::Off, theme()[ThemeRole::text]},
      {icon(IconId::Snap), QIcon::Disabled, QIcon::Off, theme()[ThemeRole::textDisabled]},
      {icon(IconId::Snap), QIcon::Disabled, QIcon::On, theme()[ThemeRole::textDisabled]},
      {icon(IconId::Snap), QIcon::Active, QIcon::Off, theme()[ThemeRole::text]},
      {icon(IconId::Snap), QIcon::Selected, QIcon::On, theme()[ThemeRole::accent]},
      {iconWithColor(IconId::Export, Qt::red), QIcon::Normal, QIcon::Off, QColor(Qt::red)},
      {iconWithColor(IconId::Export, Qt::red), QIcon::Normal, QIcon::On, QColor(Qt::red)},
      {iconWithColor(IconId::Export, Qt::red), QIcon::Active, QIcon::On, QColor(Qt::red)},
      {iconWithColor(IconId::Export, Qt::red), QIcon::Disabled, QIcon::Off, theme()[ThemeRole::textDisabled]},
  };
  for (const auto& c : cases) {
    const QImage image = c.icon.pixmap(QSize(32, 32), c.mode, c.state).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    // Comparing whole sets means a single stray opaque colour fails, and so does an icon without
    // any opaque pixel.
    EXPECT_EQ(opaqueColours(image), QSet<QRgb>{c.expected.rgb()}) << int(c.mode) << " " << int(c.state);
  }
}

TEST(VectorIcons, EveryIdDrawsAndOthersDrawNothing) {
  for (int id = 0; id < kIconCount; ++id)
    EXPECT_FALSE(opaqueColours(icon(id).pixmap(QSize(32, 32)).toImage()).isEmpty()) << id;
  // One id below the range, the first one past the 72 icons, and one far beyond. They still give a
  // pixmap of the requested size, just fully transparent.
  for (const int id : {-1, 72, 1000}) {
    const QImage image = icon(id).pixmap(QSize(20, 12)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(20, 12));
    bool transparent = true;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) transparent = transparent && qAlpha(image.pixel(x, y)) == 0;
    EXPECT_TRUE(transparent) << id;
  }
}

TEST(VectorIcons, DrawingFollowsTheGrid) {
  // A 24 x 16 pixmap stretches only x: the rectangle (2.5, 4, 11, 8) spans about 3.75..20.25 across.
  const QImage wide = icon(IconId::Rectangle).pixmap(QSize(24, 16)).toImage();
  // Start values lie outside the row, so a row without a visible pixel keeps 24 and -1 and fails
  // both checks.
  int left = 24, right = -1;
  // Row 8 runs through the middle of the rectangle, which spans y 4 to 12, so just its two upright
  // sides are met. With x stretched by 24 / 16 = 1.5, they lie at 2.5 x 1.5 = 3.75, in column 3,
  // and 13.5 x 1.5 = 20.25, in column 20.
  for (int x = 0; x < 24; ++x)
    if (qAlpha(wide.pixel(x, 8)) > 128) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_EQ(left, 3);
  EXPECT_EQ(right, 20);

  // Redo is Undo mirrored.
  const QImage undo = icon(IconId::Undo).pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage redo = icon(IconId::Redo).pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
  int different = 0;
  const QImage mirrored = undo.mirrored(true, false);
  // Counts pixels whose alpha differs by more than 8. Up to 4 of the 1024 may do so, since
  // antialiasing need not be exactly symmetric.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) different += std::abs(qAlpha(mirrored.pixel(x, y)) - qAlpha(redo.pixel(x, y))) > 8;
  EXPECT_LE(different, 4);

  // The record dot keeps its red whatever the icon's colour, even disabled.
  for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
    const QImage record = iconWithColor(IconId::Record, Qt::blue).pixmap(QSize(32, 32), mode).toImage();
    EXPECT_EQ(record.pixelColor(16, 16), theme()[ThemeRole::error]) << int(mode);
  }

  // QIcon::paint into a painter draws the same as the pixmap, at the rectangle's place.
  QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    // The inner block ends the painter before the canvas is read.
    QPainter painter(&canvas);
    icon(IconId::Play).paint(&painter, QRect(16, 16, 32, 32));
  }
  EXPECT_EQ(canvas.copy(16, 16, 32, 32).convertToFormat(QImage::Format_ARGB32),
            icon(IconId::Play).pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(VectorIcons, ApplicationIconSizes) {
  const QList<QSize> sizes = applicationIcon().availableSizes();
  QList<QSize> expected;
  // The lists are compared in order, so a missing, extra or misplaced size fails.
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) expected.append(QSize(side, side));
  EXPECT_EQ(sizes, expected);
  EXPECT_EQ(logoMarkPixmap(24).size(), QSize(24, 24));
}

TEST(VectorIcons, SheetMatchesTheGoldenImage) {
  // All 72 icons in rows of 12, at 16 and 32 px, in Off, On and Disabled.
  const struct {
    QIcon::Mode mode;
    QIcon::State state;
  } looks[] = {{QIcon::Normal, QIcon::Off}, {QIcon::Normal, QIcon::On}, {QIcon::Disabled, QIcon::Off}};
  QList<QImage> blocks;
  for (const int side : {16, 32}) {
    for (const auto& look : looks) {
      // The 6 extra pixels leave a margin of 3 around an icon. At 16 px a cell is 22 wide and a
      // block 264 x 132; id 13 falls in column 1, row 1 and is drawn at (25, 25).
      const int cell = side + 6;
      QImage block(12 * cell, 6 * cell, QImage::Format_ARGB32);
      block.fill(Qt::transparent);
      QPainter painter(&block);
      for (int id = 0; id < kIconCount; ++id)
        painter.drawPixmap((id % 12) * cell + 3, (id / 12) * cell + 3,
                           icon(id).pixmap(QSize(side, side), look.mode, look.state));
      // Painting has to end before the block is shared with the list. Two sizes in three looks
      // give six blocks.
      painter.end();
      blocks.append(block);
    }
  }
  const test::GoldenResult result = test::compareWithGolden(test::sheet(blocks), QStringLiteral("icon_sheet"));
  EXPECT_TRUE(result.ok) << result.message.toStdString();
}

}  // namespace
}  // namespace kd
