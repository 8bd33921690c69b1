#include "ui/library/card_model.h"

#include <QMimeData>

namespace kd {

CardModel::CardModel(const char* type, QObject* parent) : QStandardItemModel(parent), mimeType(type) {}

CardModel::~CardModel() = default;

QStringList CardModel::mimeTypes() const {
  return {QString::fromLatin1(mimeType), QString::fromLatin1(kPresetMimeType)};
}

QMimeData* CardModel::mimeData(const QModelIndexList& indexes) const {
  auto* data = new QMimeData;
  if (indexes.isEmpty()) return data;
  const QModelIndex& first = indexes.first();
  const QString cardId = first.data(Qt::UserRole).toString();
  const QString presetId = first.data(Qt::UserRole + 1).toString();
  // One id and one format per drag: a drop target learns the kind of card from the type alone.
  if (!cardId.isEmpty())
    data->setData(QString::fromLatin1(mimeType), cardId.toUtf8());
  else if (!presetId.isEmpty())
    data->setData(QString::fromLatin1(kPresetMimeType), presetId.toUtf8());
  return data;
}

Qt::DropActions CardModel::supportedDragActions() const {
  return Qt::CopyAction;
}

}  // namespace kd
