/*
 * Paints the icons from lines and shapes whose coordinates are fractions of the side length s, so
 * one description serves every size. libraryIcon collects five sizes in a QIcon; each comes from
 * libraryPixmap, which prepares a transparent pixmap and lets draw paint into it.
 */
#include "ui/library/library_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kd {

namespace {

void draw(QPainter& p, LibraryIcon which, const QColor& color, qreal s) {
  // The stroke grows with the icon but never gets thinner than 1.2: size 48 gives 4, size 16 about
  // 1.33, and the floor applies below 14.4.
  QPen pen(color, std::max<qreal>(1.2, s / 12.0));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (which) {
    case LibraryIcon::Import: {
      // A tray with an arrow coming down into it.
      p.drawLine(QPointF(s * 0.5, s * 0.12), QPointF(s * 0.5, s * 0.62));
      p.drawPolyline(QPolygonF{QPointF(s * 0.3, s * 0.43), QPointF(s * 0.5, s * 0.63), QPointF(s * 0.7, s * 0.43)});
      p.drawPolyline(QPolygonF{QPointF(s * 0.14, s * 0.6), QPointF(s * 0.14, s * 0.86), QPointF(s * 0.86, s * 0.86),
                               QPointF(s * 0.86, s * 0.6)});
      break;
    }
    case LibraryIcon::NewProject: {
      QPainterPath page;
      page.moveTo(s * 0.22, s * 0.1);
      page.lineTo(s * 0.6, s * 0.1);
      page.lineTo(s * 0.78, s * 0.28);
      page.lineTo(s * 0.78, s * 0.9);
      page.lineTo(s * 0.22, s * 0.9);
      page.closeSubpath();
      p.drawPath(page);
      p.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.5, s * 0.72));
      p.drawLine(QPointF(s * 0.34, s * 0.56), QPointF(s * 0.66, s * 0.56));
      break;
    }
    case LibraryIcon::Grid: {
      // Unlike the outlined icons, the cells are filled, so the pen is switched off.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      // Two cells and the gap span 0.34 + 0.06 + 0.34 = 0.74 of the side, which leaves a margin of
      // 0.13 all round.
      const qreal cell = s * 0.34;
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
          p.drawRoundedRect(QRectF(s * 0.13 + column * (cell + s * 0.06), s * 0.13 + row * (cell + s * 0.06), cell, cell),
                            s * 0.05, s * 0.05);
      break;
    }
    case LibraryIcon::List: {
      for (int i = 0; i < 3; ++i) {
        const qreal y = s * (0.25 + 0.25 * i);
        // With the round cap a point is drawn as a dot as wide as the stroke.
        p.drawPoint(QPointF(s * 0.16, y));
        p.drawLine(QPointF(s * 0.32, y), QPointF(s * 0.86, y));
      }
      break;
    }
    case LibraryIcon::Remove: {
      p.drawLine(QPointF(s * 0.18, s * 0.26), QPointF(s * 0.82, s * 0.26));
      p.drawLine(QPointF(s * 0.4, s * 0.14), QPointF(s * 0.6, s * 0.14));
      p.drawPolyline(QPolygonF{QPointF(s * 0.28, s * 0.3), QPointF(s * 0.33, s * 0.88), QPointF(s * 0.67, s * 0.88),
                               QPointF(s * 0.72, s * 0.3)});
      break;
    }
  }
}

}  // namespace

QPixmap libraryPixmap(LibraryIcon which, const QColor& color, int size, qreal devicePixelRatio) {
  // Size 16 at ratio 2 allocates 32 x 32 pixels; once the ratio is set, the painter still works in
  // units of 0 to 16.
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter, which, color, size);
  return pixmap;
}

QIcon libraryIcon(LibraryIcon which, const QColor& color) {
  QIcon icon;
  for (const int size : {16, 20, 24, 32, 48}) icon.addPixmap(libraryPixmap(which, color, size));
  return icon;
}

}  // namespace kd
