/*
 * Covers the cards of the library: what a dragged card carries, how wide the cells become, and how
 * the hover preview starts, plays and stops. Cards are standard items with their ids in user
 * roles. HoverGrid shows two green cards, and its preview functions return magenta frames, so the
 * colour read back from the model tells whether a card shows its still or a frame.
 */
#include "ui/library/card_grid.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/library/card_model.h"
#include "ui/library/effect_card_delegate.h"

namespace kd {
namespace {

// The effect id sits in Qt::UserRole and the preset id in the role after it; the text falls back
// to the preset when the id is empty. The item belongs to the model once it is appended.
QStandardItem* card(const QString& id, const QString& preset) {
  auto* item = new QStandardItem(id.isEmpty() ? preset : id);
  item->setData(id, Qt::UserRole);
  item->setData(preset, Qt::UserRole + 1);
  return item;
}

TEST(CardModel, DragCarriesOneIdUnderOneType) {
  CardModel model(kEffectMimeType, nullptr);
  model.appendRow(card(QStringLiteral("glow"), {}));
  model.appendRow(card({}, QStringLiteral("warm")));
  model.appendRow(card(QStringLiteral("blur"), QStringLiteral("cold")));
  model.appendRow(card({}, {}));
  EXPECT_EQ(model.mimeTypes(), QStringList({QString::fromLatin1(kEffectMimeType), QString::fromLatin1(kPresetMimeType)}));
  // A drop taken as a move would remove the card from its browser.
  EXPECT_EQ(model.supportedDragActions(), Qt::DropActions(Qt::CopyAction));

  // An empty type means that the drag must carry no format at all.
  struct Case {
    QModelIndexList indexes;
    QString type;
    QByteArray bytes;
  };
  const Case cases[] = {
      {{model.index(0, 0)}, QString::fromLatin1(kEffectMimeType), "glow"},
      {{model.index(1, 0)}, QString::fromLatin1(kPresetMimeType), "warm"},
      {{model.index(2, 0)}, QString::fromLatin1(kEffectMimeType), "blur"},  // the preset id is not sent
      {{model.index(1, 0), model.index(0, 0)}, QString::fromLatin1(kPresetMimeType), "warm"},  // first only
      {{model.index(3, 0)}, {}, {}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    // mimeData hands over a new object that the caller has to delete.
    std::unique_ptr<QMimeData> data(model.mimeData(c.indexes));
    if (c.type.isEmpty()) {
      EXPECT_TRUE(data->formats().isEmpty());
      continue;
    }
    EXPECT_EQ(data->formats(), QStringList{c.type});
    EXPECT_EQ(data->data(c.type), c.bytes);
  }
}

TEST(CardGrid, CellsFillWholeColumns) {
  // As many columns of at least 118 px as fit share the width. 235 is one short of two columns and
  // stays a single cell, while 236 gives 2 x 118. For 400, 400 / 118 gives 3 columns and 400 / 3
  // gives 133, the remainder being dropped.
  const std::pair<int, int> widths[] = {{118, 118}, {235, 235}, {236, 118}, {300, 150}, {354, 118}, {400, 133}, {1000, 125}};
  for (const auto& [d, cell] : widths) EXPECT_EQ(CardGrid::cellWidthFor(d), cell) << d;

  CardModel model(kTransitionMimeType, nullptr);
  CardGrid grid(&model, nullptr);
  grid.resize(420, 300);
  grid.show();
  QApplication::processEvents();
  const QSize cell = grid.gridSize();
  EXPECT_GE(cell.width(), 118);
  // From 236 on a second column fits, so a cell cannot be wider than 235.
  EXPECT_LE(cell.width(), 235);
  EXPECT_EQ(grid.delegate->cardSize, cell);
  // The picture is 16:9 on the cell width less 14, followed by a text line and 20 px. A width of
  // 133 gives (1197 - 126) / 16 = 66 for the picture, rounded down.
  EXPECT_EQ(cell.height(), (9 * cell.width() - 126) / 16 + grid.fontMetrics().height() + 20);
  // Enough cards for a scroll bar: the cells keep their size.
  for (int i = 0; i < 40; ++i) model.appendRow(card(QString::number(i), {}));
  QApplication::processEvents();
  EXPECT_EQ(grid.gridSize(), cell);
}

// The model is declared before the grid, so it exists when the grid takes its address and is
// destroyed after it.
struct HoverGrid {
  CardModel model{kTitleMimeType, nullptr};
  CardGrid grid{&model, nullptr};
  QPixmap still{8, 8};
  std::vector<double> asked;

  HoverGrid() {
    still.fill(Qt::green);
    for (const char* id : {"a", "b"}) {
      QStandardItem* item = card(QString::fromLatin1(id), {});
      item->setData(still, Qt::DecorationRole);
      model.appendRow(item);
    }
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();
  }
  void moveTo(int row) {
    // visualRect answers in viewport coordinates, and the event goes to the viewport, so no
    // conversion is needed for the local position.
    const QPoint at = grid.visualRect(model.index(row, 0)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), grid.viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
  }
  // Reads the decoration from the model, because that is where the preview puts its frames.
  QColor colourOf(int row) const {
    return model.index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 0);
  }
};

TEST(CardGrid, HoverPlaysFramesAndRestoresTheStill) {
  HoverGrid h;
  h.moveTo(0);  // no preview function: nothing happens
  EXPECT_FALSE(h.grid.previewRunning());

  h.grid.hoverPreview = [&h](const QModelIndex&, double t) {
    h.asked.push_back(t);
    QPixmap frame(8, 8);
    frame.fill(Qt::magenta);
    return frame;
  };
  h.moveTo(1);
  h.moveTo(0);
  EXPECT_TRUE(h.grid.previewRunning());
  // The first frame is there at once, without waiting for a timer.
  EXPECT_EQ(h.colourOf(0), QColor(Qt::magenta));
  EXPECT_EQ(h.colourOf(1), QColor(Qt::green));  // the first card got its still back
  // Cleared so that the next check counts just the frames asked for by the move within the card.
  h.asked.clear();
  h.moveTo(0);  // within the same card: no restart
  EXPECT_TRUE(h.asked.empty());
  // Long enough for the preview to ask for more frames; the last time asked for must have moved on
  // from 0.
  QTest::qWait(200);
  ASSERT_FALSE(h.asked.empty());
  EXPECT_GT(h.asked.back(), 0.0);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(h.grid.viewport(), &leave);
  EXPECT_FALSE(h.grid.previewRunning());
  EXPECT_EQ(h.colourOf(0), QColor(Qt::green));
}

TEST(CardGrid, RemovingRowsStopsThePreview) {
  HoverGrid h;
  h.grid.hoverPreview = [](const QModelIndex&, double) {
    QPixmap frame(8, 8);
    frame.fill(Qt::magenta);
    return frame;
  };
  h.moveTo(0);
  ASSERT_TRUE(h.grid.previewRunning());
  // Row 1 goes while row 0 is playing: losing another row ends the preview too, and no hovered
  // card is remembered.
  h.model.removeRow(1);
  EXPECT_FALSE(h.grid.previewRunning());
  EXPECT_FALSE(h.grid.hoverCard().isValid());
}

}  // namespace
}  // namespace kd
