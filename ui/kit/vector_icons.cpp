/*
 * Paints the program's icons as vector shapes on a 16 x 16 grid, so one drawing serves all sizes.
 * icon() and iconWithColor() wrap an id in a VectorIconEngine, which Qt asks to paint whenever the
 * icon is shown. The engine scales the grid to the target rectangle, chooses the colour from mode
 * and state, and hands over to drawIcon(), which sets up a Pen and lets drawShape() pick the
 * strokes by id. The painter is shared all the way down, so drawIcon() and paint() save and
 * restore it around their changes. The logo functions bypass this and use logoPixmap().
 */
#include "ui/kit/vector_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <initializer_list>

#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// The drawing vocabulary of the icon table, in grid units.
class Pen {
 public:
  // The default look: strokes 1.6 grid units wide with round ends and no brush, so that closed
  // outlines stay hollow. Only a reference to the painter is kept, so the painter must outlive
  // this object.
  Pen(QPainter& painter, const QColor& color) : p(painter), c(color) {
    setWidth(1.6, Qt::RoundCap, Qt::RoundJoin);
    p.setBrush(Qt::NoBrush);
  }

  // Replaces the whole pen. The width is in grid units and grows with the painter's scale: 1.6
  // becomes 3.2 pixels on a 32 pixel icon.
  void setWidth(double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    p.setPen(QPen(QBrush(c), width, Qt::SolidLine, cap, join));
  }
  void line(double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }
  void polyline(std::initializer_list<QPointF> points) { p.drawPolyline(points.begin(), int(points.size())); }
  void outline(std::initializer_list<QPointF> points) { p.drawPolygon(points.begin(), int(points.size())); }
  // Fills in the icon's colour whatever pen and brush are set, and adds no outline, so the shape
  // ends exactly at its points.
  void fill(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    p.fillPath(path, c);
  }
  void fillRect(double x, double y, double w, double h) { p.fillRect(QRectF(x, y, w, h), c); }
  // The stroke is centred on the edge, so the shape grows by half its width on each side: with
  // 1.6, a rectangle from x = 5 to 11 covers 4.2 to 11.8. fillRect() has no such margin.
  void rect(double x, double y, double w, double h) { p.drawRect(QRectF(x, y, w, h)); }
  void rounded(double x, double y, double w, double h, double r) {
    p.drawRoundedRect(QRectF(x, y, w, h), r, r, Qt::AbsoluteSize);
  }
  void ellipse(double x, double y, double w, double h) { p.drawEllipse(QRectF(x, y, w, h)); }
  // Angles are in degrees, 0 at the right and counting anticlockwise, so start 0 with span 180 is
  // the upper half; a negative span runs clockwise. Without arcMoveTo the path would begin with a
  // line from the origin.
  void arc(double x, double y, double w, double h, double start, double span) {
    QPainterPath path;
    path.arcMoveTo(QRectF(x, y, w, h), start);
    path.arcTo(QRectF(x, y, w, h), start, span);
    p.drawPath(path);
  }
  // The dot gets its size and shape from the pen: with the default pen it is round and 1.6 units
  // across.
  void point(double x, double y) { p.drawPoint(QPointF(x, y)); }
  void stroke(const QPainterPath& path) { p.drawPath(path); }
  void fillPath(const QPainterPath& path) { p.fillPath(path, c); }

  QPainter& p;
  QColor c;
};

void drawUndo(Pen& d) {
  QPainterPath path;
  path.moveTo(5, 6);
  path.lineTo(10, 6);
  path.cubicTo(14, 6, 14, 12.5, 10, 12.5);
  path.lineTo(6, 12.5);
  d.stroke(path);
  // The shaft starts at x = 5, inside this arrowhead, whose base lies at x = 6, so its round end
  // is hidden.
  d.fill({{2, 6}, {6, 2.8}, {6, 9.2}});
}

void drawZoom(Pen& d, bool plus) {
  d.ellipse(2.5, 2.5, 8, 8);
  d.line(9.5, 9.5, 13.5, 13.5);
  d.line(4.5, 6.5, 8.5, 6.5);
  if (plus) d.line(6.5, 4.5, 6.5, 8.5);
}

void drawEye(Pen& d) {
  QPainterPath path;
  path.moveTo(1.5, 8);
  // The lid reaches only halfway to the control point: from y = 8 with control 1.5 its top is at
  // 4.75, and the lower lid ends at 11.25.
  path.quadTo(8, 1.5, 14.5, 8);
  path.quadTo(8, 14.5, 1.5, 8);
  path.closeSubpath();
  d.stroke(path);
  d.p.setBrush(d.c);
  d.ellipse(6.2, 6.2, 3.6, 3.6);
  // Back to no brush, as Pen set it, so that outlines drawn afterwards stay hollow.
  d.p.setBrush(Qt::NoBrush);
}

void drawSpeaker(Pen& d) { d.fill({{2, 6}, {4.5, 6}, {8, 3}, {8, 13}, {4.5, 10}, {2, 10}}); }

void drawTray(Pen& d) { d.polyline({{2.5, 10}, {2.5, 13.5}, {13.5, 13.5}, {13.5, 10}}); }

void drawMusic(Pen& d) {
  QPainter& p = d.p;
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(d.c);
  for (const QPointF centre : {QPointF(4.6, 12.2), QPointF(11.6, 10.7)}) {
    // Each ellipse is drawn around the origin so that it tilts about its own centre. The inner
    // save and restore keep the second from adding to the first one's shift and rotation.
    p.save();
    p.translate(centre);
    p.rotate(-20);
    p.drawEllipse(QRectF(-2.4, -1.8, 4.8, 3.6));
    p.restore();
  }
  p.restore();
  d.fill({{6.6, 3.6}, {13.6, 2}, {13.6, 4.4}, {6.6, 6}});
  d.setWidth(1.3, Qt::FlatCap, Qt::BevelJoin);
  d.line(6.6, 4.5, 6.6, 12);
  d.line(13.6, 3, 13.6, 10.5);
}

void drawSticker(Pen& d) {
  d.rounded(1.5, 1.5, 13, 13, 3);
  d.line(10, 14.5, 14.5, 10);
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    // Ten corners, 36 degrees apart, starting at the top because y points down. The radius
    // alternates between 4.2 and 1.8: corner 0 is at (7.5, 3.6), corner 1 at about (8.56, 6.34).
    const double angle = (i * 36 - 90) * M_PI / 180.0;
    const double radius = i % 2 == 0 ? 4.2 : 1.8;
    star << QPointF(7.5 + radius * std::cos(angle), 7.8 + radius * std::sin(angle));
  }
  d.p.drawPolygon(star);
}

// Coordinates are grid units, 0 to 16. Some cases leave the painter mirrored or with another pen
// and brush, so a call belongs between a save and a restore, as in drawIcon().
void drawShape(Pen& d, int id) {
  switch (id) {
    case 0: d.fill({{4.5, 3}, {13, 8}, {4.5, 13}}); break;
    case 1: d.fillRect(4, 3, 2.8, 10); d.fillRect(9.2, 3, 2.8, 10); break;
    case 2: d.fillRect(4, 4, 8, 8); break;
    case 3: d.fillRect(3.5, 3.5, 1.8, 9); d.fill({{12.5, 3.5}, {6, 8}, {12.5, 12.5}}); break;
    case 4: d.fillRect(10.7, 3.5, 1.8, 9); d.fill({{3.5, 3.5}, {10, 8}, {3.5, 12.5}}); break;
    case 5:
      d.fillRect(2.5, 3.5, 1.8, 9);
      d.fill({{9, 3.5}, {4.5, 8}, {9, 12.5}});
      d.fill({{13.5, 3.5}, {9, 8}, {13.5, 12.5}});
      break;
    case 6:
      d.fillRect(11.7, 3.5, 1.8, 9);
      d.fill({{2.5, 3.5}, {7, 8}, {2.5, 12.5}});
      d.fill({{7, 3.5}, {11.5, 8}, {7, 12.5}});
      break;
    case 7: d.line(8, 2.5, 8, 13.5); d.fill({{7, 5}, {3, 8}, {7, 11}}); break;
    case 8: d.line(8, 2.5, 8, 13.5); d.fill({{9, 5}, {13, 8}, {9, 11}}); break;
    case 9: d.rounded(1.5, 5, 5.5, 6, 1); d.rounded(9, 5, 5.5, 6, 1); d.line(8, 2, 8, 14); break;
    case 10: drawUndo(d); break;
    case 11:
      // Mirrors the undo drawing, x becoming 16 - x, so the arrow tip moves from 2 to 14. The
      // order counts: scaling first would put the tip at -18, off the grid.
      d.p.translate(16, 0);
      d.p.scale(-1, 1);
      drawUndo(d);
      break;
    case 12:
      d.rounded(2.5, 2.5, 11, 11, 1.5);
      d.polyline({{5, 2.5}, {5, 6}, {11, 6}, {11, 2.5}});
      d.rect(5, 9.5, 6, 4);
      break;
    case 13: d.outline({{2, 4}, {6, 4}, {7.5, 5.5}, {13.5, 5.5}, {13.5, 12.5}, {2, 12.5}}); break;
    case 14: d.rounded(3, 2, 10, 12, 1.5); d.line(8, 5.5, 8, 10.5); d.line(5.5, 8, 10.5, 8); break;
    case 15: d.line(8, 2, 8, 9.5); d.polyline({{5, 6.5}, {8, 9.5}, {11, 6.5}}); drawTray(d); break;
    case 16: d.line(8, 10, 8, 2.5); d.polyline({{5, 5.5}, {8, 2.5}, {11, 5.5}}); drawTray(d); break;
    case 17: {
      QPainterPath path;
      path.moveTo(3.5, 2.5);
      path.lineTo(3.5, 8.5);
      // The arc begins at 180 degrees, which is (3.5, 8.5), just where the line before it ended,
      // and passes the bottom to (12.5, 8.5).
      path.arcTo(QRectF(3.5, 4, 9, 9), 180, 180);
      path.lineTo(12.5, 2.5);
      d.stroke(path);
      d.line(2, 4.5, 5, 4.5);
      d.line(11, 4.5, 14, 4.5);
      break;
    }
    case 18: drawZoom(d, true); break;
    case 19: drawZoom(d, false); break;
    case 20:
      d.line(2, 8, 14, 8);
      d.fill({{5, 5.5}, {2, 8}, {5, 10.5}});
      d.fill({{11, 5.5}, {14, 8}, {11, 10.5}});
      d.line(2, 3, 2, 13);
      d.line(14, 3, 14, 13);
      break;
    case 21: drawEye(d); break;
    case 22: drawEye(d); d.line(3, 13, 13, 3); break;
    case 23:
      drawSpeaker(d);
      d.arc(7, 5, 5, 6, -60, 120);
      d.arc(7, 3, 8, 10, -60, 120);
      break;
    case 24: drawSpeaker(d); d.line(10, 6, 14, 10); d.line(14, 6, 10, 10); break;
    case 25: d.fillRect(3.5, 7.5, 9, 6.5); d.arc(5, 2.5, 6, 9, 0, 180); break;
    case 26: d.fillRect(3.5, 7.5, 9, 6.5); d.arc(8, 1.5, 6, 9, 20, 160); break;
    case 27: d.arc(3, 3, 10, 12, 0, 180); d.fillRect(2.5, 8.5, 3, 5); d.fillRect(10.5, 8.5, 3, 5); break;
    case 28: d.fill({{4, 2.5}, {12, 2.5}, {12, 10}, {8, 13.5}, {4, 10}}); break;
    case 29:
      d.fillRect(2.5, 2.5, 4.5, 4.5);
      d.fillRect(8.5, 2.5, 4.5, 4.5);
      d.fillRect(2.5, 8.5, 4.5, 4.5);
      d.fillRect(8.5, 8.5, 4.5, 4.5);
      break;
    case 30:
      for (const double y : {3.0, 7.0, 11.0}) {
        d.fillRect(2.5, y, 2, 2);
        d.line(6.5, y + 1, 13.5, y + 1);
      }
      break;
    case 31: d.outline({{8, 2}, {14.5, 13.5}, {1.5, 13.5}}); d.line(8, 6, 8, 9.5); d.point(8, 11.8); break;
    case 32:
      d.line(2.5, 4, 13.5, 4);
      d.polyline({{6, 4}, {6.5, 2.5}, {9.5, 2.5}, {10, 4}});
      d.rounded(4, 4, 8, 10, 1);
      break;
    case 33: d.rounded(1.5, 5.5, 7, 5, 2.5); d.rounded(7.5, 5.5, 7, 5, 2.5); break;
    case 34:
      d.rounded(2, 2.5, 12, 11, 1.5);
      d.line(4.8, 2.5, 4.8, 13.5);
      d.line(11.2, 2.5, 11.2, 13.5);
      for (const double y : {5.0, 8.0, 11.0}) {
        d.point(3.4, y);
        d.point(12.6, y);
      }
      d.fill({{7, 6}, {9.8, 8}, {7, 10}});
      break;
    case 35:
      d.line(3, 3, 13, 3);
      d.line(8, 3, 8, 11.5);
      d.line(3, 3, 3, 4.8);
      d.line(13, 3, 13, 4.8);
      d.line(5.5, 14, 10.5, 14);
      break;
    case 36: d.rounded(1.5, 3, 8, 7, 1); d.rounded(6.5, 6, 8, 7, 1); d.fillRect(6.5, 6, 3, 4); break;
    case 37: {
      const QRectF box(2.4, 2.4, 11.2, 11.2);
      d.ellipse(box.x(), box.y(), box.width(), box.height());
      QPainterPath half;
      half.moveTo(8, 2.4);
      // From the top, clockwise over the right side to the bottom; closing the path adds the
      // straight edge, so the right half is filled.
      half.arcTo(box, 90, -180);
      half.closeSubpath();
      d.fillPath(half);
      break;
    }
    case 38:
      d.ellipse(2, 2, 12, 12);
      // The inner disc takes the table's error colour whatever colour the icon was given. Pen and
      // brush are not reset here, so it has to be drawn last.
      d.p.setPen(Qt::NoPen);
      d.p.setBrush(theme()[ThemeRole::error]);
      d.ellipse(5, 5, 6, 6);
      break;
    case 39:
      d.rounded(5.5, 1.5, 5, 8, 2.5);
      d.arc(3, 4.5, 10, 8, 180, 180);
      d.line(8, 12.5, 8, 14.5);
      d.line(5.5, 14.5, 10.5, 14.5);
      break;
    case 40: d.rounded(1.5, 2.5, 13, 9, 1.5); d.line(8, 11.5, 8, 13.5); d.line(5, 13.8, 11, 13.8); break;
    case 41: drawMusic(d); break;
    case 42: d.polyline({{4, 6}, {8, 10}, {12, 6}}); break;
    case 43: d.polyline({{6, 4}, {10, 8}, {6, 12}}); break;
    case 44: d.polyline({{10, 4}, {6, 8}, {10, 12}}); break;
    case 45: d.arc(3, 3, 10, 10, 110, 290); d.fill({{2.2, 2.8}, {6.8, 3.2}, {3.6, 7.2}}); break;
    case 46: d.line(8, 13, 8, 3.5); d.polyline({{4, 7.5}, {8, 3.5}, {12, 7.5}}); break;
    case 47: d.line(8, 3, 8, 12.5); d.polyline({{4, 8.5}, {8, 12.5}, {12, 8.5}}); break;
    case 48: d.line(8, 3, 8, 13); d.line(3, 8, 13, 8); break;
    case 49: d.rect(2.5, 4, 11, 8); break;
    case 50: d.ellipse(2, 3.5, 12, 9); break;
    case 51: d.outline({{8, 2.5}, {14, 7}, {11.5, 13.5}, {4.5, 13.5}, {2, 7}}); break;
    case 52: {
      QPainterPath path;
      path.moveTo(2.5, 11);
      path.cubicTo(3, 3, 8, 2, 9.5, 6);
      path.cubicTo(11, 10, 14, 9, 13.5, 4.5);
      d.stroke(path);
      d.line(2.5, 11, 4, 14);
      break;
    }
    case 53: d.line(3.5, 8.5, 12.5, 8.5); break;
    case 54: d.rounded(3.5, 3.5, 9, 9, 1.2); break;
    case 55: d.rounded(3.5, 5.5, 7, 7, 1.2); d.polyline({{5.5, 3.5}, {12.5, 3.5}, {12.5, 10.5}}); break;
    case 56: d.line(4, 4, 12, 12); d.line(12, 4, 4, 12); break;
    case 57:
      for (int quarter = 0; quarter < 4; ++quarter) {
        d.p.save();
        // Turns the corner about the grid's centre (8, 8): after one quarter the point (14, 2)
        // lands on (14, 14). The restore makes each turn start from the upright grid.
        d.p.translate(8, 8);
        d.p.rotate(90.0 * quarter);
        d.p.translate(-8, -8);
        d.polyline({{10, 2}, {14, 2}, {14, 6}});
        d.p.restore();
      }
      break;
    case 58:
      d.ellipse(2.5, 9.5, 4.5, 4.5);
      d.ellipse(9, 9.5, 4.5, 4.5);
      d.line(6.2, 10, 12.5, 2);
      d.line(9.8, 10, 3.5, 2);
      break;
    case 59:
      d.rounded(2, 5, 12, 8.5, 1.5);
      d.ellipse(5.5, 6.5, 5, 5);
      d.polyline({{5.5, 5}, {6.5, 3}, {9.5, 3}, {10.5, 5}});
      break;
    case 60:
      d.line(8, 2, 8, 4);
      d.line(8, 7, 8, 9);
      d.line(8, 12, 8, 14);
      d.outline({{6, 4}, {6, 12}, {2, 12}});
      d.fill({{10, 4}, {10, 12}, {14, 12}});
      break;
    case 61:
      d.line(2, 8, 4, 8);
      d.line(7, 8, 9, 8);
      d.line(12, 8, 14, 8);
      d.outline({{4, 6}, {12, 6}, {12, 2}});
      d.fill({{4, 10}, {12, 10}, {12, 14}});
      break;
    case 62:
      d.rect(3, 7, 6.5, 6.5);
      // The negative span runs clockwise from the left over the top and stops at 30 degrees, near
      // the arrowhead.
      d.arc(5, 2.5, 8, 8, 180, -150);
      d.fill({{13.8, 5.2}, {10.5, 5.8}, {12.8, 8.8}});
      break;
    case 63:
      d.rect(4.5, 4.5, 7, 7);
      d.line(2, 2, 4.5, 4.5);
      d.line(14, 2, 11.5, 4.5);
      d.line(2, 14, 4.5, 11.5);
      d.line(14, 14, 11.5, 11.5);
      break;
    case 64:
      d.rounded(1.5, 3.5, 13, 9, 2);
      d.line(4, 7, 8.5, 7);
      d.line(10, 7, 12, 7);
      d.line(4, 9.6, 6, 9.6);
      d.line(7.5, 9.6, 12, 9.6);
      break;
    case 65:
      d.ellipse(2, 10, 4, 3.2);
      d.line(6, 11.5, 6, 3);
      d.line(6, 3, 9.5, 4.5);
      d.line(11.5, 5, 11.5, 13);
      d.line(14, 8, 14, 13);
      break;
    case 66: drawSticker(d); break;
    case 67:
      d.rounded(2, 3, 12, 8.5, 1.2);
      d.fill({{6.5, 5}, {6.5, 9.5}, {10.5, 7.25}});
      d.line(2, 13.5, 14, 13.5);
      break;
    case 68: d.ellipse(4.4, 1.8, 7.2, 7.2); d.ellipse(1.7, 6.6, 7.2, 7.2); d.ellipse(7.1, 6.6, 7.2, 7.2); break;
    case 69: d.rect(2.5, 3.5, 11, 9); d.line(7, 3.5, 7, 12.5); d.fillRect(9.2, 8.6, 3, 2.6); break;
    case 70:
      d.rect(8.5, 4.5, 5, 7);
      d.line(2, 5.5, 6.5, 5.5);
      d.line(3.5, 8, 6.5, 8);
      d.line(2, 10.5, 6.5, 10.5);
      break;
    case 71:
      d.rounded(1.5, 9, 5, 4.5, 1);
      d.rounded(9.5, 9, 5, 4.5, 1);
      d.line(2, 4.5, 6.5, 4.5);
      d.polyline({{4.5, 2.5}, {6.5, 4.5}, {4.5, 6.5}});
      d.line(14, 4.5, 9.5, 4.5);
      d.polyline({{11.5, 2.5}, {9.5, 4.5}, {11.5, 6.5}});
      break;
    default: break;
  }
}

// The order sets the priority: disabled beats a fixed colour, and a fixed colour beats the state,
// so an icon with its own colour looks the same on and off.
QColor chosenColour(const QColor& fixed, QIcon::Mode mode, QIcon::State state) {
  if (mode == QIcon::Disabled) return theme()[ThemeRole::textDisabled];
  if (fixed.isValid()) return fixed;
  return state == QIcon::On ? theme()[ThemeRole::accent] : theme()[ThemeRole::text];
}

}  // namespace

// Expects the painter to be scaled to the 16 x 16 grid already. An id outside the range draws
// nothing and leaves the painter untouched.
void drawIcon(QPainter& painter, int id, const QColor& color) {
  if (id < 0 || id >= kIconCount) return;
  painter.save();
  Pen pen(painter, color);
  // Ids 53 to 56 get a thinner line with square ends. This must come after the Pen is built, which
  // sets 1.6, and before the drawing. The line of id 53, from 3.5 to 12.5, then reaches from 2.95
  // to 13.05.
  if (id >= 53 && id <= 56) pen.setWidth(1.1, Qt::SquareCap, Qt::BevelJoin);
  drawShape(pen, id);
  painter.restore();
}

VectorIconEngine::VectorIconEngine(int iconId, const QColor& fixedColor) : id(iconId), color(fixedColor) {}

VectorIconEngine::~VectorIconEngine() = default;

void VectorIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
  if (!painter) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // Moving before scaling keeps the offset in the caller's units. A 24 x 24 rectangle gives a
  // scale of 1.5; width and height scale separately, so a rectangle that is not square stretches
  // the icon.
  painter->translate(rect.topLeft());
  painter->scale(rect.width() / 16.0, rect.height() / 16.0);
  drawIcon(*painter, id, chosenColour(color, mode, state));
  painter->restore();
}

QPixmap VectorIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  QPixmap pixmap(size);
  // A new pixmap has undefined content, so it is cleared before painting. An empty size returns
  // below, before a painter is opened on a pixmap that has no pixels.
  pixmap.fill(Qt::transparent);
  if (size.isEmpty()) return pixmap;
  QPainter painter(&pixmap);
  paint(&painter, QRect(QPoint(0, 0), size), mode, state);
  return pixmap;
}

// The caller owns the copy. Id and colour are the engine's whole state, so the copy draws the
// same.
QIconEngine* VectorIconEngine::clone() const { return new VectorIconEngine(id, color); }

// The QIcon takes ownership of the engine. The invalid QColor means no fixed colour, so
// chosenColour() falls back to the theme's text or accent.
QIcon icon(int id) { return QIcon(new VectorIconEngine(id, QColor())); }

QIcon iconWithColor(int id, const QColor& color) { return QIcon(new VectorIconEngine(id, color)); }

QPixmap logoMarkPixmap(int size) { return logoPixmap(size, true, 0.0); }

QIcon applicationIcon() {
  QIcon result;
  // One pixmap per size lets Qt choose a close match instead of scaling a single picture, which
  // matters most for the small ones.
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    result.addPixmap(logoPixmap(size, true, 0.0), QIcon::Normal, QIcon::Off);
  return result;
}

}  // namespace kd
