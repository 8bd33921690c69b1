/*
 * Answers repeated requests for pictures and text measurements from hash tables, and draws or
 * measures only on a miss. A picture from sprite() can be handed to drawThreeSlice() to cover
 * boxes of other widths. The reference sprite() returns points into images_, so use it before the
 * next sprite() or clear() call, which may move or drop the entry.
 */
#include "ui/timeline/timeline_sprites.h"

#include <QPainter>

namespace kd {

namespace {
// Enough for every box size of a zoom level and a few zoom steps; one zoom drag passes through many
// sizes, so the set is simply started again rather than aged.
constexpr qsizetype kMaxSprites = 512;
// Filmstrip tiles at the tallest track size take about 80 kB each.
constexpr qint64 kMaxImageBytes = 24 << 20;
}  // namespace

const QImage& TimelineSprites::sprite(const QString& key, quint64 number, QSize size, qreal ratio,
                                      const std::function<void(QPainter&)>& draw) {
  const Key full{key, number, size.width(), size.height(), ratio};
  if (auto it = images_.constFind(full); it != images_.constEnd()) return *it;
  if (images_.size() >= kMaxSprites || imageBytes_ > kMaxImageBytes) {
    images_.clear();
    imageBytes_ = 0;
  }
  // At least one pixel each way, since a painter cannot open a null image.
  QImage image((QSizeF(size) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    // The painter's scope ends before the image is moved into the table, so painting is finished
    // by then.
    QPainter p(&image);
    draw(p);
  }
  imageBytes_ += image.sizeInBytes();
  return *images_.insert(full, std::move(image));
}

void TimelineSprites::drawThreeSlice(QPainter& painter, const QImage& sprite, int edge, QPoint origin, int width) {
  const qreal r = sprite.devicePixelRatio();
  const qreal spriteWidth = sprite.width() / r;
  const qreal h = sprite.height() / r;
  const int x = origin.x();
  const int y = origin.y();
  painter.drawImage(QRectF(x, y, edge, h), sprite, QRectF(0, 0, edge * r, h * r));
  painter.drawImage(QRectF(x + width - edge, y, edge, h), sprite, QRectF((spriteWidth - edge) * r, 0, edge * r, h * r));
  // Stretches a single device pixel column taken at edge, so the sprite must be wider than edge.
  // Up to twice the edge width, the two end slices already cover the box.
  if (width > 2 * edge) painter.drawImage(QRectF(x + edge, y, width - 2 * edge, h), sprite, QRectF(edge * r, 0, r, h * r));
}

int TimelineSprites::textWidth(const QPainter& painter, int font, const QString& text) {
  // The advance does not depend on a target width, so that part of the key stays 0.
  TextKey key{font, text, 0};
  if (auto it = widths_.constFind(key); it != widths_.constEnd()) return *it;
  if (widths_.size() >= kMaxSprites) widths_.clear();
  const int width = painter.fontMetrics().horizontalAdvance(text);
  widths_.insert(std::move(key), width);
  return width;
}

QString TimelineSprites::elided(const QPainter& painter, int font, const QString& text, int width) {
  TextKey key{font, text, width};
  if (auto it = elided_.constFind(key); it != elided_.constEnd()) return *it;
  if (elided_.size() >= kMaxSprites) elided_.clear();
  const QString out = painter.fontMetrics().elidedText(text, Qt::ElideRight, width);
  elided_.insert(std::move(key), out);
  return out;
}

}  // namespace kd
