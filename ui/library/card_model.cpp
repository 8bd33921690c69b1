#include "ui/library/card_model.h"

#include <QMimeData>

namespace kd {

CardModel::CardModel(const char* mimeType, QObject* parent)
    : QStandardItemModel(parent), mimeType_(mimeType ? mimeType : "") {}

QStringList CardModel::mimeTypes() const {
  return {QString::fromLatin1(mimeType_)};
}

QMimeData* CardModel::mimeData(const QModelIndexList& indexes) const {
  QStringList ids;
  for (const QModelIndex& index : indexes) {
    if (index.column() == 0) ids << index.data(Qt::UserRole).toString();
  }
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(mimeType_), ids.join(QLatin1Char('\n')).toUtf8());
  return data;
}

}  // namespace kd
