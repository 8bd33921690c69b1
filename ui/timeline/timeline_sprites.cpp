#include "ui/timeline/timeline_sprites.h"

#include <QPainter>

namespace kd {

namespace {
// Enough for every box size of a zoom level and a few zoom steps; one zoom drag passes through many
// sizes, so the set is simply started again rather than aged.
constexpr qsizetype kMaxSprites = 512;
}  // namespace

const QImage& TimelineSprites::sprite(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& draw) {
  const Key full{key, size.width(), size.height(), ratio};
  if (auto it = images_.constFind(full); it != images_.constEnd()) return *it;
  if (images_.size() >= kMaxSprites) images_.clear();
  QImage image((QSizeF(size) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    draw(p);
  }
  return *images_.insert(full, std::move(image));
}

}  // namespace kd
