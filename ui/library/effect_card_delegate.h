#pragma once

// Paints the cards of every library card grid (effects, transitions, titles, elements, sounds, music,
// templates): a 16:9 picture, tag and "New" badges, the favourite star, the round add button (or a
// check mark for a chosen card) and the title, all read from the model's roles; clicks on the star and
// the add button become signals. Roles: Qt::DisplayRole title, Qt::DecorationRole picture, UserRole id,
// +1 preset reference, +2 tag text, +3 favourite, +5 chosen, +7 new. GUI thread only.

#include <QSize>
#include <QStyledItemDelegate>

namespace kd {

class EffectCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit EffectCardDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // What sizeHint returns for every card; the hosting grid writes its cell size here.
  QSize cardSize{132, 104};
  bool showFavorite = true;
  bool showAdd = true;

  // A card's picture rectangle, its add-button area and its star area.
  static QRect pictureRect(const QRect& card);
  static QRect addArea(const QRect& card);
  static QRect starArea(const QRect& card);

 Q_SIGNALS:
  void addClicked(const QModelIndex& index);
  void favoriteToggled(const QModelIndex& index);
};

}  // namespace kd
