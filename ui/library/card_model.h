#pragma once

// The model of a library card grid: one card per row (column 0), dragged out with the page's own
// MIME type holding the card ids (Qt::UserRole) of the dragged cards, one per line. GUI thread only.

#include <QByteArray>
#include <QStandardItemModel>

namespace kd {

class CardModel : public QStandardItemModel {
  Q_OBJECT
 public:
  CardModel(const char* mimeType, QObject* parent = nullptr);

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

 private:
  QByteArray mimeType_;
};

}  // namespace kd
