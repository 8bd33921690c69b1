#pragma once

// The upload list's rows painted as cards: thumbnail (or a film icon), file name, facts line and the
// state in its colour, with a progress track while the video uploads.
//
// Thread: GUI thread.

#include <QStyledItemDelegate>

namespace kd {

// The data the dialog puts on each row, after the display text.
namespace UploadRole {
enum : int {
  fileName = Qt::UserRole + 1,  // QString
  status = Qt::UserRole + 2,    // QString
  state = Qt::UserRole + 3,     // int, YouTubeQueueItem::State
  percent = Qt::UserRole + 4,   // int, 0..100
  picture = Qt::UserRole + 5,   // QPixmap, null without one
  facts = Qt::UserRole + 6,     // QString
  planned = Qt::UserRole + 7,   // bool
};
}  // namespace UploadRole

class UploadCardDelegate : public QStyledItemDelegate {
 public:
  explicit UploadCardDelegate(QObject* parent = nullptr);
  ~UploadCardDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kd
