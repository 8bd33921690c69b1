// The "Arrows & Shapes" painters: pointers and hand-drawn marks that draw themselves with the
// sticker stroke, plus the turning burst behind a word.

#include <QLinearGradient>
#include <QRadialGradient>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/element_painters.h"
#include "render/titles/elements/path_sampler.h"

namespace kd {

using namespace element_paint;

void paintBouncyArrow(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  QPainterPath outline;
  outline.moveTo(20, 110);
  outline.lineTo(130, 20);
  outline.lineTo(130, 72);
  outline.lineTo(330, 72);
  outline.quadTo(345, 72, 345, 87);
  outline.lineTo(345, 133);
  outline.quadTo(345, 148, 330, 148);
  outline.lineTo(130, 148);
  outline.lineTo(130, 200);
  outline.closeSubpath();
  // The absolute sine moves the arrow up to 22 units right and back every 0.625 s, without passing
  // left of its resting place.
  outline.translate(22 * std::abs(std::sin(1.6 * M_PI * t)), 0);
  shadow(painter, outline);
  QLinearGradient fill(0, 20, 0, 200);
  fill.setColorAt(0, c.lighter(135));
  fill.setColorAt(1, c.darker(120));
  painter.setPen(roundPen(Qt::white, 10));
  painter.setBrush(fill);
  painter.drawPath(outline);
}

// Works in two stages: the curve draws itself first, then the head pops up at its end. The head
// starts at 0.5 s and its easing input reaches 1 at 0.75 s.
void paintHandDrawnArrow(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  QPainterPath curve(QPointF(30, 220));
  curve.cubicTo(60, 60, 220, 30, 320, 110);
  drawStickerStroke(painter, drawnPart(curve, drawIn(t, 0.05, 0.55)), context.color, 16);
  const double p = backOut((t - 0.5) * 4);
  // Leaves before the head's time and at zero scale, so only the curve shows.
  if (t - 0.5 <= 0 || p <= 0) return;
  painter.save();
  painter.translate(curve.pointAtPercent(1));
  // Path angles count anticlockwise while the painter rotates clockwise, hence the minus. The
  // direction is read just before the end, and the head is modelled pointing along +x.
  painter.rotate(-curve.angleAtPercent(0.98));
  painter.scale(p, p);
  drawStickerStroke(painter, polygon({{-42, -30}, {4, 0}, {-42, 30}}, false), context.color, 16);
  painter.restore();
}

void paintCircleIt(QPainter& painter, const ElementContext& context) {
  const QPointF c(context.size.width() / 2, context.size.height() / 2);
  // Half the size less a margin of 24: 380 x 260 gives radii of 166 and 106.
  const QPointF r = c - QPointF(24, 24);
  QPainterPath loop;
  for (int i = 0; i <= 120; ++i) {
    // The sweep of 2.24 pi is about 403 degrees, so the line runs some 43 degrees past its start,
    // like a circle drawn by hand.
    const double a = -0.65 * M_PI + 2.24 * M_PI * i / 120;
    // A 4 % wobble and a slow 5 % shrink. The factor is 1 at the start and about 0.91 at the end,
    // so the overlapping tail runs inside the beginning.
    const double w = 1 + 0.04 * std::sin(0.3 * i) - 0.05 * i / 120;
    const QPointF point = c + QPointF(w * r.x() * std::cos(a), w * r.y() * std::sin(a));
    if (i == 0)
      loop.moveTo(point);
    else
      loop.lineTo(point);
  }
  drawStickerStroke(painter, drawnPart(loop, drawIn(context.time, 0.05, 0.6)), context.color, 12);
}

void paintBoxIt(QPainter& painter, const ElementContext& context) {
  // The inset of 20 keeps the 12-wide stroke within the element's space.
  const QRectF frame = QRectF(QPointF(0, 0), context.size).adjusted(20, 20, -20, -20);
  drawStickerStroke(painter, drawnPart(roundedRect(frame, 26), drawIn(context.time, 0.05, 0.6)),
                    context.color, 12);
}

void paintSwoosh(QPainter& painter, const ElementContext& context) {
  QPainterPath curve(QPointF(20, 55));
  curve.cubicTo(120, 25, 260, 75, 400, 30);
  drawStickerStroke(painter, drawnPart(curve, drawIn(context.time, 0.05, 0.45)), context.color, 14);
}

void paintBigX(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  drawStickerStroke(painter, drawnPart(polygon({{40, 40}, {180, 180}}, false), drawIn(t, 0, 0.2)),
                    context.color, 26);
  // Given 0.18 where the first stroke has 0, so it follows that one, and it lies on top at the
  // crossing.
  drawStickerStroke(painter, drawnPart(polygon({{180, 40}, {40, 180}}, false), drawIn(t, 0.18, 0.2)),
                    context.color, 26);
}

void paintCheckMark(QPainter& painter, const ElementContext& context) {
  // One open polyline, so the partial drawing passes through the corner as a single stroke.
  const QPainterPath tick = polygon({{30, 120}, {90, 180}, {200, 40}}, false);
  drawStickerStroke(painter, drawnPart(tick, drawIn(context.time, 0.05, 0.4)), context.color, 26);
}

void paintStarBurst(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  // 20 degrees a second, in radians.
  const double turn = t * 20 * M_PI / 180;
  QPainterPath star;
  for (int i = 0; i < 32; ++i) {
    const double angle = i * M_PI / 16 + turn;
    // Even vertices are tips and odd ones notches: 32 vertices make 16 spikes, 22.5 degrees apart.
    const double radius = i % 2 == 0 ? 155 : 110;
    const QPointF vertex(160 + radius * std::cos(angle), 160 + radius * std::sin(angle));
    if (i == 0)
      star.moveTo(vertex);
    else
      star.lineTo(vertex);
  }
  star.closeSubpath();
  shadow(painter, star);
  QRadialGradient fill(QPointF(160, 160), 155);
  fill.setColorAt(0, c.lighter(150));
  fill.setColorAt(1, c);
  painter.setPen(roundPen(Qt::white, 8));
  painter.setBrush(fill);
  painter.drawPath(star);
  // The turn is built into the star's vertices and not into the painter, so the word keeps its own
  // fixed tilt of -8 degrees and only pulses by 5 %.
  painter.save();
  painter.translate(160, 160);
  painter.rotate(-8);
  const double s = 1 + 0.05 * std::sin(7 * t);
  painter.scale(s, s);
  words(painter, context.text, QRectF(-110, -50, 220, 100), Qt::white, QColor(20, 20, 30), 72, 5, 900, false);
  painter.restore();
}

}  // namespace kd
