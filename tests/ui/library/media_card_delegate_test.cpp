/*
 * Checks a card delegate's mouse handling and painting without a view. OneCard supplies a one-row
 * model, a style option with a fixed rectangle and the grid flag. send() feeds mouse events
 * straight to editorEvent(), and paint() renders into an image whose pixels are compared.
 * Positions in the tests are therefore plain card coordinates that start at (0, 0).
 */
#include "ui/library/media_card_delegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include "ui/library/media_bin_model.h"

namespace kd {
namespace {

// One card's roles in a plain model, painted at 150x128 at (0, 0).
struct OneCard {
  QStandardItemModel model;
  bool grid = true;
  // The delegate gets the address of grid, so setting card.grid later switches between card and
  // list mode without a new delegate.
  MediaCardDelegate delegate{&grid};
  QStyleOptionViewItem option;

  OneCard() {
    auto* item = new QStandardItem(QStringLiteral("clip.mp4"));
    item->setData(QStringLiteral("m1"), MediaBinModel::IdRole);
    item->setData(QStringLiteral("0:03.00"), MediaBinModel::DurationRole);
    item->setData(0, MediaBinModel::TypeRole);
    model.appendRow(item);
    option.rect = QRect(0, 0, 150, 128);
    option.state = QStyle::State_Enabled;
  }
  QModelIndex index() const { return model.index(0, 0); }

  // Returns whether the delegate consumed the event. False means that the view would handle it,
  // for selecting or dragging.
  bool send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(at), QPointF(at), button, button, Qt::NoModifier);
    return delegate.editorEvent(&event, &model, option, index());
  }

  QImage paint(QStyle::State extra = {}) {
    QImage image(150, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Working on a copy keeps extra states such as hovering out of later calls.
    QStyleOptionViewItem o = option;
    o.state |= extra;
    delegate.paint(&painter, o, index());
    return image;
  }
};

TEST(MediaCardDelegate, ClicksOnStarAndAddButton) {
  OneCard card;
  QSignalSpy added(&card.delegate, &MediaCardDelegate::addClicked);
  QSignalSpy starred(&card.delegate, &MediaCardDelegate::favoriteToggled);
  // Picture 134x75 at (8, 8): its last row is 82; the add button is at (13, 55, 22, 22), the star at
  // (120, 12, 18, 18).
  EXPECT_EQ(MediaCardDelegate::thumbnailRect(card.option.rect), QRect(8, 8, 134, 75));
  // Both points lie well inside their buttons: the add button's middle is 13 + 11 = 24 and 55 + 11
  // = 66.
  const QPoint add(24, 66), star(128, 20);

  EXPECT_TRUE(card.send(QEvent::MouseButtonPress, add));
  // The signal belongs to the release, so a press alone must not add anything.
  EXPECT_EQ(added.count(), 0);
  EXPECT_TRUE(card.send(QEvent::MouseButtonRelease, add));
  EXPECT_EQ(added.count(), 1);

  EXPECT_TRUE(card.send(QEvent::MouseButtonPress, star));
  EXPECT_FALSE(card.send(QEvent::MouseButtonRelease, QPoint(70, 40)));  // released elsewhere
  EXPECT_EQ(starred.count(), 0);
  EXPECT_TRUE(card.send(QEvent::MouseButtonRelease, star));
  EXPECT_EQ(starred.count(), 1);

  EXPECT_FALSE(card.send(QEvent::MouseButtonRelease, add, Qt::RightButton));
  EXPECT_FALSE(card.send(QEvent::MouseButtonPress, QPoint(70, 40)));  // the view selects and drags
  EXPECT_EQ(added.count(), 1);

  // In list mode nothing on the row is a button.
  card.grid = false;
  card.send(QEvent::MouseButtonRelease, star);
  EXPECT_EQ(starred.count(), 1);
  EXPECT_EQ(card.delegate.sizeHint(card.option, card.index()), QSize(260, 44));
}

TEST(MediaCardDelegate, OfflineVeilAndFilmstripScrub) {
  OneCard card;
  QImage poster(192, 108, QImage::Format_RGB32);
  poster.fill(QColor(0, 0, 200));
  QImage strip(960, 54, QImage::Format_RGB32);
  // Ten slots of 96 pixels fill the strip's 960. Each has its own red value, slot times 25, so a
  // painted pixel tells which slot was drawn.
  for (int slot = 0; slot < 10; ++slot)
    QPainter(&strip).fillRect(QRect(96 * slot, 0, 96, 54), QColor(slot * 25, 200, 0));
  auto* item = card.model.item(0);
  item->setData(poster, Qt::DecorationRole);
  item->setData(strip, MediaBinModel::FilmstripRole);

  const QPoint centre(75, 45);
  EXPECT_EQ(card.paint().pixelColor(centre), QColor(0, 0, 200));

  // The hovered frame follows the mouse: fraction 0.75 shows slot 7.
  card.delegate.setHoverScrub(card.index(), 0.75);
  const QColor scrubbed = card.paint(QStyle::State_MouseOver).pixelColor(centre);
  // Slot 7 has red 7 * 25 = 175: 0.75 * 10 is 7.5, rounded down. The tolerance of 3 allows for
  // scaling.
  EXPECT_NEAR(scrubbed.red(), 175, 3);
  EXPECT_NEAR(scrubbed.green(), 200, 3);
  card.delegate.setHoverScrub(QModelIndex(), 0.5);
  // An invalid index ends scrubbing: the fraction becomes -1 whatever value was passed with it.
  EXPECT_EQ(card.delegate.scrubFraction(), -1.0);

  item->setData(true, MediaBinModel::OfflineRole);
  const QColor veiled = card.paint().pixelColor(QPoint(20, 70));
  // The poster is pure blue with no red, so red above blue can come only from the veil painted
  // over it.
  EXPECT_GT(veiled.red(), veiled.blue());
  EXPECT_GT(veiled.red(), 100);
}

}  // namespace
}  // namespace kd
