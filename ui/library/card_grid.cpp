/*
 * Fits the cells to the viewport and animates the card under the mouse by writing preview frames
 * over its picture in the model. Mouse events set the hovered index, which saves the still and
 * starts the timer; the ticks then fetch and show the frames. Index, still and its flag belong
 * together: a change of card writes the old still back first, while a model reset or row removal
 * drops all three.
 */
#include "ui/library/card_grid.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "ui/kit/theme.h"
#include "ui/library/effect_card_delegate.h"

namespace kd {

namespace {

constexpr int kFrames = 37;      // t = 0 .. 1 in steps of 1/36
constexpr int kCycleTicks = 54;  // the last frame holds for 17 ticks before the loop starts again

}  // namespace

CardGrid::CardGrid(QAbstractItemModel* itemModel, QWidget* parent)
    : QListView(parent), model(itemModel), delegate(new EffectCardDelegate(this)) {
  setModel(model);
  setItemDelegate(delegate);
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setWrapping(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  // The delegate paints the selection; the view gives selected cards no background of its own.
  setStyleSheet(QStringLiteral("QListView { background: %1; } QListView::item:selected { background: transparent; }")
                    .arg(theme()[ThemeRole::panel].name()));
  // At 33 ms a tick, the 54 ticks of a loop last about 1.8 s.
  hoverTimer_.setInterval(33);
  connect(&hoverTimer_, &QTimer::timeout, this, &CardGrid::stepHoverPreview);
  if (model) {
    // The cards are about to change: the still is not written back.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &CardGrid::cancelPreview);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CardGrid::cancelPreview);
  }
}

CardGrid::~CardGrid() = default;

// Splits a wide row into as many columns of at least 118 as fit: 500 / 118 = 4 columns, 500 / 4 =
// 125 wide. Widths up to 235 stay one column, even below 118.
int CardGrid::cellWidthFor(int d) {
  if (d > 235) d /= d / 118;
  return d;
}

void CardGrid::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  updateCellSize();
}

void CardGrid::updateCellSize() {
  // The cells keep their width whether or not the scroll bar shows.
  const int reserve =
      verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  int d = viewport()->width() - reserve - 2 * spacing() - 2;
  if (d <= 0) return;
  d = cellWidthFor(d);
  // The first term is the 16:9 height for a width of d - 14: d = 125 gives 999 / 16 = 62, to which
  // the font height and 20 are added.
  const QSize cell(d, (9 * d - 126) / 16 + fontMetrics().height() + 20);
  // A new grid size causes a layout that can resize the viewport and lead back here; an unchanged
  // size ends that.
  if (cell == gridSize()) return;
  delegate->cardSize = cell;
  setGridSize(cell);
}

bool CardGrid::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      // Between cards indexAt gives an invalid index, which ends the preview as leaving the view
      // does.
      setHoverIndex(indexAt(move->position().toPoint()));
      break;
    }
    case QEvent::Leave:
    case QEvent::HoverLeave:
      setHoverIndex(QModelIndex());
      break;
    case QEvent::Resize: {
      const bool result = QAbstractItemView::viewportEvent(event);
      updateCellSize();
      // Needed even when the cell size stays the same, since the new width may hold a different
      // number of columns.
      doItemsLayout();
      return result;
    }
    default:
      break;
  }
  return QAbstractItemView::viewportEvent(event);
}

void CardGrid::setHoverIndex(const QModelIndex& index) {
  if (QModelIndex(hoverIndex_) == index) return;
  hoverTimer_.stop();
  // Only a card whose preview ran gets its still back: hovering without a preview changes nothing.
  if (hoverIndex_.isValid() && stillTaken_) model->setData(hoverIndex_, hoverStill_, Qt::DecorationRole);
  hoverIndex_ = index;
  hoverStep_ = 0;
  hoverFrames_.clear();
  hoverStill_ = QPixmap();
  stillTaken_ = false;
  if (index.row() < 0 || index.column() < 0 || !index.model() || !hoverPreview) return;
  // The still must be read before the first step, which overwrites the same role.
  hoverStill_ = index.data(Qt::DecorationRole).value<QPixmap>();
  stillTaken_ = true;
  hoverTimer_.start();
  // Shows the first frame at once instead of after the first interval.
  stepHoverPreview();
}

void CardGrid::stepHoverPreview() {
  if (!hoverIndex_.isValid() || !hoverPreview) {
    hoverTimer_.stop();
    return;
  }
  if (hoverFrames_.empty()) hoverFrames_.resize(kFrames);
  // Steps past 36 stay on the last frame: step 40 gives k = 36 and t = 1, and after step 53 the
  // count returns to 0.
  const int k = std::min(hoverStep_, kFrames - 1);
  if (hoverFrames_[size_t(k)].isNull()) hoverFrames_[size_t(k)] = hoverPreview(hoverIndex_, k / 36.0);
  // A null frame leaves the picture on the card as it is.
  if (!hoverFrames_[size_t(k)].isNull()) model->setData(hoverIndex_, hoverFrames_[size_t(k)], Qt::DecorationRole);
  hoverStep_ = (hoverStep_ + 1) % kCycleTicks;
}

// Clearing the index as well lets the next mouse move over a card start a fresh hover with a new
// still.
void CardGrid::cancelPreview() {
  hoverTimer_.stop();
  hoverFrames_.clear();
  hoverIndex_ = QPersistentModelIndex();
  hoverStill_ = QPixmap();
  stillTaken_ = false;
}

}  // namespace kd

#include "moc_card_grid.cpp"
