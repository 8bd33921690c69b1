/*
 * Draws the viewer's icons as vector shapes instead of loading image files. viewerIcon wraps an id
 * and a colour in an icon engine and hands it to a QIcon; when Qt needs the icon, on a painter or
 * as a pixmap, the engine's paint maps the 16 x 16 grid onto the wanted rectangle and drawIcon
 * picks the shapes by id. No pixmap is kept here, so the shapes are drawn anew for the size asked
 * for. viewerFont stands apart and only resizes the system font.
 */
#include "playback/viewer/viewer_icons.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/kit/theme.h"

namespace kd {

namespace {

// Draws one icon on a 16 x 16 design grid, scaled to the rectangle.
void drawIcon(QPainter& p, int id, const QColor& color) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // x0 is the upright edge and x1 the tip, so their order sets the direction: (4, 13) points
  // right, (13, 6) points left.
  const auto triangle = [&p](double x0, double x1, double top, double bottom) {
    QPolygonF t;
    t << QPointF(x0, top) << QPointF(x1, (top + bottom) / 2) << QPointF(x0, bottom);
    p.drawPolygon(t);
  };
  const auto bar = [&p](double x, double width) { p.drawRect(QRectF(x, 3, width, 10)); };
  switch (id) {
    case 0:
      triangle(4, 13, 2.5, 13.5);
      break;
    case 1:
      p.drawRect(QRectF(4, 3, 3, 10));
      p.drawRect(QRectF(9, 3, 3, 10));
      break;
    case 2:
      p.drawRect(QRectF(4, 4, 8, 8));
      break;
    case 3:
      bar(3, 2);
      triangle(13, 6, 3, 13);
      break;
    case 4:
      triangle(3, 10, 3, 13);
      bar(11, 2);
      break;
    case 5:
      bar(2, 2);
      triangle(9, 4, 3, 13);
      triangle(14, 9, 3, 13);
      break;
    case 6:
      triangle(2, 7, 3, 13);
      triangle(7, 12, 3, 13);
      bar(12, 2);
      break;
    case 7:
      bar(3, 1.2);
      triangle(12, 6, 4, 12);
      break;
    case 8:
      triangle(4, 10, 4, 12);
      bar(11.8, 1.2);
      break;
    case 23:
    case 24: {
      QPolygonF speaker;
      speaker << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2.5) << QPointF(9, 13.5) << QPointF(5, 10)
              << QPointF(2, 10);
      p.drawPolygon(speaker);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap));
      if (id == 23) {
        // Qt counts arc angles in sixteenths of a degree. Starting at -60 degrees and sweeping 120
        // centres the wave on the speaker's right-hand side.
        p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(7, 2.5, 8, 11), -60 * 16, 120 * 16);
      } else {
        p.drawLine(QPointF(11, 6), QPointF(15, 10));
        p.drawLine(QPointF(15, 6), QPointF(11, 10));
      }
      break;
    }
    case 57: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::SquareCap));
      const double a = 2.5, b = 13.5, l = 4;
      p.drawPolyline(QPolygonF({QPointF(a, a + l), QPointF(a, a), QPointF(a + l, a)}));
      p.drawPolyline(QPolygonF({QPointF(b - l, a), QPointF(b, a), QPointF(b, a + l)}));
      p.drawPolyline(QPolygonF({QPointF(a, b - l), QPointF(a, b), QPointF(a + l, b)}));
      p.drawPolyline(QPolygonF({QPointF(b - l, b), QPointF(b, b), QPointF(b, b - l)}));
      break;
    }
    case 59: {
      QPainterPath body;
      body.addRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
      body.addRect(QRectF(5, 3, 6, 2));
      QPainterPath lens;
      lens.addEllipse(QPointF(8, 9), 2.6, 2.6);
      // Cutting the lens out of the body leaves a hole that shows the background, so the icon
      // needs no second colour.
      p.drawPath(body.subtracted(lens));
      break;
    }
    case 67: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(color, 1.3));
      p.drawRoundedRect(QRectF(2, 2.5, 12, 9), 2, 2);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      triangle(6.5, 10.5, 4.5, 9.5);
      p.drawRect(QRectF(3, 13, 10, 1.2));
      break;
    }
    // An id without a shape leaves the icon blank.
    default:
      break;
  }
}

class CodeIconEngine : public QIconEngine {
 public:
  CodeIconEngine(int id, QColor color) : id_(id), color_(color) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = color_;
    if (mode == QIcon::Disabled) color.setAlphaF(0.4f);
    // The painter may belong to a widget in the middle of painting, and drawIcon changes its pen,
    // brush and render hint, so the state is put back afterwards. Shifting comes before scaling:
    // in a 24 x 24 rectangle at (100, 50) the grid point (8, 8) lands on (112, 62).
    painter->save();
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    drawIcon(*painter, id_, color);
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  QIconEngine* clone() const override { return new CodeIconEngine(id_, color_); }

 private:
  int id_;
  QColor color_;
};

}  // namespace

QIcon viewerIcon(int id, const QColor& color) {
  // The QIcon takes ownership of the engine.
  return QIcon(new CodeIconEngine(id, color.isValid() ? color : theme()[TextColor]));
}

QFont viewerFont(double pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace kd
