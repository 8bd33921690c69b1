/*
 * Drives the card delegate without a view: mouse events go straight into editorEvent and painting
 * goes into an image. One shared fixture supplies the model, the style option and the card
 * rectangle, so the tests can use fixed pixel positions for the buttons and the badge.
 */
#include "ui/library/effect_card_delegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include "ui/kit/theme.h"

namespace kd {
namespace {

// One library card at 132x104 at (0, 0): picture (7, 7, 118, 66), last picture row 72.
struct Card {
  QStandardItemModel model;
  EffectCardDelegate delegate;
  QStyleOptionViewItem option;

  Card() {
    auto* item = new QStandardItem(QStringLiteral("Blur"));
    item->setData(QStringLiteral("blur"), Qt::UserRole);
    model.appendRow(item);
    option.rect = QRect(QPoint(0, 0), delegate.cardSize);
    option.state = QStyle::State_Enabled;
    option.font = QApplication::font();
  }
  QModelIndex index() const { return model.index(0, 0); }
  // Returns the delegate's own answer, true when it took the event.
  bool send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(at), QPointF(at), button, button, Qt::NoModifier);
    return delegate.editorEvent(&event, &model, option, index());
  }
};

// (109, 57) lies on the add button and (112, 19) on the star; a press is taken but emits nothing.
TEST(EffectCardDelegate, AddAndStarReactOnReleaseOnly) {
  Card card;
  QSignalSpy added(&card.delegate, &EffectCardDelegate::addClicked);
  QSignalSpy starred(&card.delegate, &EffectCardDelegate::favoriteToggled);
  EXPECT_TRUE(card.send(QEvent::MouseButtonPress, QPoint(109, 57)));
  EXPECT_EQ(added.count(), 0);
  EXPECT_TRUE(card.send(QEvent::MouseButtonRelease, QPoint(109, 57)));
  EXPECT_EQ(added.count(), 1);

  EXPECT_TRUE(card.send(QEvent::MouseButtonPress, QPoint(112, 19)));
  // Where the release lands decides, so letting go away from the star cancels the toggle.
  EXPECT_FALSE(card.send(QEvent::MouseButtonRelease, QPoint(10, 10)));
  EXPECT_EQ(starred.count(), 0);
  EXPECT_FALSE(card.send(QEvent::MouseButtonRelease, QPoint(109, 57), Qt::RightButton));
  EXPECT_EQ(added.count(), 1);

  card.delegate.showAdd = false;  // the transition picker's cards have no add button
  EXPECT_FALSE(card.send(QEvent::MouseButtonRelease, QPoint(109, 57)));
  EXPECT_EQ(card.delegate.sizeHint(card.option, card.index()), QSize(132, 104));
}

TEST(EffectCardDelegate, NewBadgeTakesTheTagsPlace) {
  applyTheme(qApp);
  Card card;
  card.option.font = QApplication::font();
  card.model.item(0)->setData(true, Qt::UserRole + 7);
  QImage image(132, 104, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    card.delegate.paint(&painter, card.option, card.index());
  }
  // The badge is 16 px high from (11, 11) in the accent colour; above and left of it the plain picture.
  const QColor accent = theme()[ThemeRole::accent];
  // The badge covers rows 11 to 26: y = 19 and 25 are inside, y = 29 is below, and x = 9 is left
  // of it.
  EXPECT_EQ(image.pixelColor(13, 19), accent);
  EXPECT_EQ(image.pixelColor(13, 25), accent);
  EXPECT_NE(image.pixelColor(13, 29), accent);
  EXPECT_NE(image.pixelColor(9, 19), accent);
}

}  // namespace
}  // namespace kd
