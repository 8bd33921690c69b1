/*
 * Answers a decoration request from the value stored on the item, else from the kept still
 * picture, which is made on demand.
 */
#include "ui/library/lazy_card_item.h"

namespace kd {

LazyCardItem::LazyCardItem(const QString& text, PictureFunction picture)
    : QStandardItem(text), picture_(std::move(picture)) {
  setEditable(false);
}

LazyCardItem::~LazyCardItem() = default;

QVariant LazyCardItem::data(int role) const {
  if (role != Qt::DecorationRole) return QStandardItem::data(role);
  const QVariant stored = QStandardItem::data(role);
  if (stored.canConvert<QPixmap>()) {
    const QPixmap frame = stored.value<QPixmap>();
    if (!frame.isNull()) return frame;
  }
  if (still_.isNull() && picture_ && !making_) {
    // Raised around the call because picture_ may ask this same card for its decoration and would
    // recurse.
    making_ = true;
    QPixmap made = picture_();
    making_ = false;
    still_ = std::move(made);
  }
  return still_;
}

}  // namespace kd
