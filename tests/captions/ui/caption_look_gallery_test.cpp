// The caption look gallery: cards mirroring a look combo box, their pictures and the hover animation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QTimer>
#include <QToolButton>

#include "captions/caption_looks.h"
#include "captions/ui/caption_look_gallery.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Brings a card's icon to the preview size and to the pixel format that still() uses, so the two
// images can be compared with ==.
QImage iconImage(const QToolButton* card) {
  return card->icon().pixmap(QSize(96, 46)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage still(const QString& id, int frame) {
  return captionLookPreviewFrame(id, frame, 1.0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Builds a combo box with the gallery over it. Both are children of the dialog, which deletes
// them. The box is filled before the gallery is created from it, and withExtras adds an item
// without data and one whose id belongs to no look.
struct Fixture {
  QWidget dialog;
  QComboBox* box = new QComboBox(&dialog);
  CaptionLookGallery* gallery = nullptr;

  explicit Fixture(bool withExtras = false) {
    for (const CaptionLook& look : captionLooks()) box->addItem(look.name, look.id);
    if (withExtras) {
      box->addItem(QStringLiteral("No look"));
      box->addItem(QStringLiteral("odd"), QStringLiteral("not-a-look"));
    }
    gallery = new CaptionLookGallery(box, &dialog);
  }
  // The tests rely on the order of this list: position i is the card for item i of the box.
  QList<QToolButton*> cards() const {
    return gallery->findChildren<QToolButton*>(QStringLiteral("lookCard"), Qt::FindDirectChildrenOnly);
  }
  QTimer* timer() const { return gallery->findChild<QTimer*>(); }
};

TEST(CaptionLookGallery, PreviewFrames) {
  // At 18 frames a word, frame 27 lies halfway through the second word (18 to 35).
  const QImage pop = captionLookPreviewFrame(QStringLiteral("pop"), 27, 1.0);
  EXPECT_EQ(pop.size(), QSize(96, 46));
  EXPECT_EQ(pop.pixel(0, 0), qRgb(0x26, 0x29, 0x2e));
  EXPECT_EQ(pop.format(), QImage::Format_ARGB32_Premultiplied);
  // A scale of 2 doubles the pixels and sets the device pixel ratio to match, so the picture keeps
  // its size on screen.
  const QImage sharp = captionLookPreviewFrame(QStringLiteral("pop"), 27, 2.0);
  EXPECT_EQ(sharp.size(), QSize(192, 92));
  EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
  // Something is drawn, the animation moves, and the loop repeats after (words + 1) x 18 frames.
  EXPECT_NE(pop, captionLookPreviewFrame(QStringLiteral("pop"), 0, 1.0).convertToFormat(pop.format()));
  EXPECT_NE(pop, captionLookPreviewFrame(QStringLiteral("reveal"), 27, 1.0));
  // Five words give a loop of (5 + 1) x 18 = 108 frames, so frames 27 and 135 must be identical.
  EXPECT_EQ(still(QStringLiteral("pop"), 27), still(QStringLiteral("pop"), 27 + 6 * 18));
}

TEST(CaptionLookGallery, CardsMirrorTheComboBox) {
  Fixture f(true);
  const QList<QToolButton*> cards = f.cards();
  // Twelve looks plus the two extra items.
  ASSERT_EQ(cards.size(), 14);
  auto* grid = qobject_cast<QGridLayout*>(f.gallery->layout());
  ASSERT_NE(grid, nullptr);
  for (int i = 0; i < cards.size(); ++i) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(cards[i]), &row, &column, &rows, &columns);
    // Rows hold six cards, so card 13 sits in row 2, column 1.
    EXPECT_EQ(row, i / 6);
    EXPECT_EQ(column, i % 6);
  }
  EXPECT_EQ(cards[3]->text(), captionLooks()[3].name);
  EXPECT_EQ(cards[3]->toolTip(), captionLooks()[3].description);
  EXPECT_EQ(cards[3]->property("look").toString(), QStringLiteral("pop"));
  // An item without data: its own text, no tooltip, a plain card picture.
  EXPECT_EQ(cards[12]->text(), QStringLiteral("No look"));
  EXPECT_TRUE(cards[12]->toolTip().isEmpty());
  // A point inside the picture still has the background colour, so no caption was drawn there.
  EXPECT_EQ(iconImage(cards[12]).pixel(40, 17), qRgb(0x26, 0x29, 0x2e));
  // An unknown id: the id as text, no tooltip.
  EXPECT_EQ(cards[13]->text(), QStringLiteral("not-a-look"));
  EXPECT_TRUE(cards[13]->toolTip().isEmpty());

  // A combo box selects its first item when it is filled, and the gallery takes that over.
  EXPECT_TRUE(cards[0]->isChecked());
  // The selection runs both ways: a click moves the box, and a change of the box moves the check
  // mark, clearing the earlier card.
  cards[3]->click();
  EXPECT_EQ(f.box->currentIndex(), 3);
  EXPECT_TRUE(cards[3]->isChecked());
  f.box->setCurrentIndex(7);
  EXPECT_TRUE(cards[7]->isChecked());
  EXPECT_FALSE(cards[3]->isChecked());

  QComboBox empty;
  CaptionLookGallery none(&empty);
  EXPECT_TRUE(none.findChildren<QToolButton*>().isEmpty());
}

// Events are sent directly and the animation is stepped by hand. The event loop does not run in
// between, so the 33 ms timer cannot add frames and the expected frame numbers are exact.
TEST(CaptionLookGallery, HoverPlaysTheLook) {
  Fixture f;
  QToolButton* card = f.cards()[3];
  // At rest a card shows frame 27, which is also where the hover animation begins.
  EXPECT_EQ(iconImage(card), still(QStringLiteral("pop"), 27));
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(card, &enter);
  // Looked up after the Enter event, as findChild gives null while the gallery has no timer.
  ASSERT_NE(f.timer(), nullptr);
  EXPECT_TRUE(f.timer()->isActive());
  EXPECT_EQ(f.timer()->interval(), 33);
  f.gallery->advanceHoverAnimation();
  EXPECT_EQ(iconImage(card), still(QStringLiteral("pop"), 28));
  f.gallery->advanceHoverAnimation();
  EXPECT_EQ(iconImage(card), still(QStringLiteral("pop"), 29));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  EXPECT_FALSE(f.timer()->isActive());
  EXPECT_EQ(iconImage(card), still(QStringLiteral("pop"), 27));

  // Moving to another card: the first stops, the next starts from frame 27.
  QApplication::sendEvent(card, &enter);
  QApplication::sendEvent(card, &leave);
  QToolButton* next = f.cards()[4];
  QApplication::sendEvent(next, &enter);
  f.gallery->advanceHoverAnimation();
  EXPECT_EQ(iconImage(next), still(QStringLiteral("reveal"), 28));
  // Guards against a step meant for the hovered card also repainting the one that was left.
  EXPECT_EQ(iconImage(card), still(QStringLiteral("pop"), 27));
  QApplication::sendEvent(next, &leave);

  // A disabled gallery never animates.
  f.gallery->setEnabled(false);
  QApplication::sendEvent(card, &enter);
  EXPECT_FALSE(f.timer()->isActive());
}

}  // namespace
}  // namespace kd
