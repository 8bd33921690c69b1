#pragma once

// Paints the media bin's rows from MediaBinModel's roles, as cards (poster, type icon, duration and
// proxy pills, favourite star, add button, a filmstrip that follows the mouse, an offline veil) or as
// list rows, and turns clicks on a card's star and add button into signals. Keeps no copy of the data.
// GUI thread only.

#include <QPersistentModelIndex>
#include <QPainterPath>
#include <QSize>
#include <QStyledItemDelegate>

namespace kd {

// A five-pointed star in rect (point 0 straight up, outer radius w/2, inner 0.45 of it).
QPainterPath starPath(const QRectF& rect);

class MediaCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // gridMode: the panel's thumbnail-mode flag (not owned), read at every paint, size hint and event.
  MediaCardDelegate(const bool* gridMode, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The size of a card in grid mode; the panel writes it whenever it lays the grid out.
  QSize cardSize() const { return cardSize_; }
  void setCardSize(QSize size) { cardSize_ = size; }

  // The card under the mouse and the mouse's position across its picture (0..0.999; -1 outside).
  void setHoverScrub(const QModelIndex& index, double fraction);
  QPersistentModelIndex hoverIndex() const { return hoverIndex_; }
  double scrubFraction() const { return scrubFraction_; }

  // The picture rectangle of a card in grid mode: (L + 8, T + 8, width - 16, 9 (width - 16) / 16).
  static QRect thumbnailRect(const QRect& card);
  // The hit areas of a card's add button and star.
  static QRect addArea(const QRect& card);
  static QRect starArea(const QRect& card);

 Q_SIGNALS:
  void addClicked(const QModelIndex& index);
  void favoriteToggled(const QModelIndex& index);

 private:
  void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void paintThumbnail(QPainter* painter, const QRect& picture, const QModelIndex& index, bool scrubbed) const;

  const bool* gridMode_;
  QSize cardSize_{150, 128};
  QPersistentModelIndex hoverIndex_;
  double scrubFraction_ = -1.0;
};

}  // namespace kd
