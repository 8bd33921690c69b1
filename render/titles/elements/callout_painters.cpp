// The "Callouts" painters: speech and thought bubbles (white with the words in the element colour),
// a pointer label and a warning sign (both in the element colour).

#include "render/titles/element_stroke_cache.h"
#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

using namespace element_paint;

void paintSpeechBubble(QPainter& painter, const ElementContext& context) {
  const double w = 3 * std::sin(4 * context.time);
  const QPainterPath bubble =
      roundedRect(QRectF(15, 15, 390, 170), 60).united(polygon({{90, 170}, {60 + w, 250}, {160, 178}}));
  shadow(painter, bubble);
  painter.setPen(roundPen(ink(), 7));
  painter.setBrush(Qt::white);
  painter.drawPath(bubble);
  plainWords(painter, context.text, QRectF(40, 40, 340, 120), context.color, 64, 800);
}

namespace {

// The cloud never changes, and uniting its eleven ellipses is most of the bubble's cost, so it is
// united once per process. A united path is made of straight lines, so keeping its polygons loses
// nothing; they are only read afterwards, from any thread.
QPainterPath thoughtCloud() {
  static const QList<QPolygonF> polygons = [] {
    QPainterPath cloud = ellipse(QRectF(60, 40, 310, 140));
    for (int i = 0; i < 10; ++i) {
      const double a = 2 * M_PI * i / 10;
      cloud = cloud.united(ellipse(QRectF(157 + 150 * std::cos(a), 60 + 62 * std::sin(a), 116, 100)));
    }
    return cloud.toSubpathPolygons();
  }();
  QPainterPath cloud;
  for (const QPolygonF& polygon : polygons) {
    cloud.addPolygon(polygon);
    cloud.closeSubpath();
  }
  return cloud;
}

}  // namespace

void paintThoughtBubble(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QPainterPath cloud = thoughtCloud();
  QPainterPath trail;
  for (int j = 0; j < 3; ++j) {
    const double r = 18 * (1 + 0.12 * std::sin(4 * t + j)) / (1 + 0.4 * j);
    trail.addEllipse(QPointF(90 - 26 * j, 215 + 22 * j), r, r);
  }
  shadow(painter, cloud.united(trail));
  // The cloud never changes: its outline is kept (fill, then outline, as drawPath with both does).
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(cloud);
  drawKeptStroke(painter, cloud, plainPen(ink(), 6));
  painter.setPen(plainPen(ink(), 6));
  painter.drawPath(trail);
  plainWords(painter, context.text, QRectF(80, 55, 270, 110), context.color, 60, 700, true);
}

void paintPointerLabel(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  const double p = fract(1.2 * t);
  painter.setPen(Qt::NoPen);
  const double ring = 14 + 26 * p;
  painter.setBrush(withAlpha(c, 160 * (1 - p)));
  painter.drawEllipse(QPointF(40, 170), ring, ring);
  painter.setBrush(c);
  painter.drawEllipse(QRectF(26, 156, 28, 28));
  const double e = easeOut((t - 0.1) / 0.35);
  painter.setPen(pen(Qt::white, 5, Qt::RoundCap, Qt::BevelJoin));
  painter.drawLine(QPointF(40, 170), QPointF(40 + 70 * e, 170 - 110 * e));
  if (e < 1) return;
  const QPainterPath box = roundedRect(QRectF(110, 25, 290, 70), 35);
  shadow(painter, box);
  painter.setPen(plainPen(Qt::white, 5));
  painter.setBrush(c);
  painter.drawPath(box);
  plainWords(painter, context.text, QRectF(130, 30, 250, 60), Qt::white, 44, 800);
}

void paintWarningSign(QPainter& painter, const ElementContext& context) {
  const double s = 1 + 0.07 * heartbeat(fract(context.time));
  painter.translate(120, 115);
  painter.scale(s, s);
  const QPainterPath triangle = polygon({{0, -95}, {105, 90}, {-105, 90}});
  shadow(painter, triangle);
  painter.setPen(roundPen(ink(), 12));
  painter.setBrush(context.color);
  painter.drawPath(triangle);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink());
  painter.drawPath(roundedRect(QRectF(-11, -40, 22, 82), 9));
  painter.drawEllipse(QRectF(-12, 52, 24, 24));
}

}  // namespace kd
