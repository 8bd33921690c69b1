#pragma once

// The grid every library card browser shows its cards in: an icon-mode list view whose cells follow
// its width (118 to 235 px wide, a 16:9 picture and a title line), painted by an EffectCardDelegate,
// cards dragged out by copy, and an animated preview of the card under the mouse.
//
// The hover preview asks hoverPreview for the frames at t = k / 36 (k = 0..36), each at most once per
// hover, writes them onto the card's Qt::DecorationRole every 33 ms, holds the last one for 17 ticks and
// loops; the card's own picture is written back when the mouse leaves it. The library panel finds the
// grid among a page's children by its type to show the model's row count as the lane's badge.
//
// Thread: GUI thread. Ownership: the grid owns its delegate; the model belongs to the browser.

#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <vector>

namespace kd {

class EffectCardDelegate;

class CardGrid : public QListView {
  Q_OBJECT
 public:
  CardGrid(QAbstractItemModel* model, QWidget* parent);
  ~CardGrid() override;

  QAbstractItemModel* const model;
  EffectCardDelegate* const delegate;
  // The card's animated picture at progress t in [0, 1]; a null pixmap when it has none. Empty: no
  // hover preview.
  std::function<QPixmap(const QModelIndex& card, double t)> hoverPreview;

  // The card whose preview runs; invalid when none.
  QModelIndex hoverCard() const { return hoverIndex_; }
  bool previewRunning() const { return hoverTimer_.isActive(); }
  // The cell width for a usable width d (viewport width less scroll bar reserve, spacing and 2).
  static int cellWidthFor(int d);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void updateCellSize();
  void setHoverIndex(const QModelIndex& index);
  void stepHoverPreview();
  void cancelPreview();

  QPersistentModelIndex hoverIndex_;
  QPixmap hoverStill_;
  bool stillTaken_ = false;
  QTimer hoverTimer_;
  int hoverStep_ = 0;
  std::vector<QPixmap> hoverFrames_;
};

}  // namespace kd
