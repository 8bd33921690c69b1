#pragma once

// A library card whose still picture is drawn the first time it is asked for (Qt::DecorationRole) and
// kept. A decoration stored on the item itself (the grid's hover frames) wins over the still picture;
// a picture function that returns a null pixmap is asked again next time. A request made while the
// function runs (the function asking its own card) gets the null picture. GUI thread only.

#include <QPixmap>
#include <QStandardItem>

#include <functional>

namespace kd {

class LazyCardItem : public QStandardItem {
 public:
  using PictureFunction = std::function<QPixmap()>;

  LazyCardItem(const QString& text, PictureFunction picture);
  ~LazyCardItem() override;

  QVariant data(int role = Qt::UserRole + 1) const override;

 private:
  PictureFunction picture_;
  mutable QPixmap still_;
  mutable bool making_ = false;
};

}  // namespace kd
