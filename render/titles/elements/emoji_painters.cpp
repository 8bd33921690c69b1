// The "Emoji & Icons" painters and the first catalogue part. Every emoji is drawn as paths, so no
// emoji font is needed and the pictures are the same on every system.

#include <QLinearGradient>
#include <QRadialGradient>

#include "render/titles/element_stroke_cache.h"
#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

using namespace element_paint;

// Paints small animated icons at fixed coordinates, building each from the back forwards: glow or
// shadow, then body, then details, so the order of the calls decides what stays visible. Motion
// comes from sines, the heartbeat pulse and fmod cycles of context.time, so a frame can be drawn
// without the ones before it. Several painters move the origin to the icon's middle so that
// turning and scaling happen about it. They do not undo that transform, so a caller drawing more
// must save and restore the painter around them.
void paintBeatingHeart(QPainter& painter, const ElementContext& context) {
  const QColor& c = context.color;
  // The scale reaches 1.1 at 0.11 s of the 1.1 s beat, then 1.07 at 0.33 s.
  const double s = 1 + 0.1 * heartbeat(context.time, 1.1);
  painter.translate(120, 110);
  painter.scale(s, s);
  // Two mirrored curves, from the bottom point up to the notch and back; change the control points
  // in pairs or the heart turns lopsided.
  QPainterPath heart(QPointF(0, 85.5));
  heart.cubicTo(-110, 9.5, -90, -104.5, 0, -47.5);
  heart.cubicTo(90, -104.5, 110, 9.5, 0, 85.5);
  shadow(painter, heart);
  // Centred up and to the left, so the light falls on the same side as the white highlight drawn
  // last.
  QRadialGradient fill(QPointF(-35, -45), 190);
  fill.setColorAt(0, c.lighter(160));
  fill.setColorAt(0.5, c);
  fill.setColorAt(1, c.darker(140));
  painter.setPen(plainPen(Qt::white, 8));
  painter.setBrush(fill);
  painter.drawPath(heart);
  painter.setPen(Qt::NoPen);
  painter.setBrush(white(150));
  painter.save();
  painter.rotate(-30);
  painter.drawEllipse(QRectF(-62, -22, 44, 24));
  painter.restore();
}

namespace {

// One flame of the fire, the outer outline scaled towards its base (110, 265) by f.
QPainterPath flame(double f, double a, double b) {
  // The scaling leaves the base in place: with f = 0.72 the tip at y 15 moves to 265 - 250 * 0.72
  // = 85. The sways a and b are added unscaled, so the caller must shrink them by f itself.
  const auto x = [f](double v) { return 110 + (v - 110) * f; };
  const auto y = [f](double v) { return 265 - (265 - v) * f; };
  QPainterPath path(QPointF(110, 265));
  path.cubicTo(x(15), 255, x(20) + b, y(135), x(90) + a, y(15));
  path.cubicTo(x(105), y(95), x(150) + b, y(75), x(145) - a, y(145));
  path.cubicTo(x(170), y(115), x(185) + a, y(90), x(180), y(65));
  path.cubicTo(x(220), y(135), x(205), 255, 110, 265);
  return path;
}

}  // namespace

void paintFire(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  painter.setPen(Qt::NoPen);
  QRadialGradient glow(QPointF(110, 200), 140);
  glow.setColorAt(0, QColor(255, 140, 40, 90));
  glow.setColorAt(1, QColor(255, 80, 0, 0));
  painter.setBrush(glow);
  painter.drawEllipse(QRectF(-30, 80, 280, 240));
  struct Flame {
    double f, p, q, tip;
    QColor bottom, top;
  };
  // Largest first, so the smaller flames lie in front. The tip must follow from f as 265 - 250 *
  // f, giving 15, 85 and 160, or the gradient would not end at the flame's top.
  const Flame flames[] = {{1, 0, 0, 15, c.darker(110), c},
                          {0.72, 1.7, 3.4, 85, c, QColor(255, 200, 60)},
                          {0.42, 3.1, 6.2, 160, QColor(255, 230, 120), QColor(255, 250, 220)}};
  for (const Flame& k : flames) {
    // The two sways run at different speeds, and p and q shift them per flame, so the three do not
    // move as one.
    const double a = 10 * k.f * std::sin(9 * t + k.p);
    const double b = 8 * k.f * std::sin(13 * t + k.q);
    QLinearGradient fill(0, 265, 0, k.tip);
    fill.setColorAt(0, k.bottom);
    fill.setColorAt(1, k.top);
    painter.setBrush(fill);
    painter.drawPath(flame(k.f, a, b));
  }
}

void paintLaughingFace(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  painter.translate(120, 120);
  painter.rotate(9 * std::sin(9 * t));
  const QPainterPath face = ellipse(QRectF(-105, -105, 210, 210));
  shadow(painter, face);
  QRadialGradient fill(QPointF(-35, -45), 190);
  fill.setColorAt(0, c.lighter(125));
  fill.setColorAt(1, c.darker(115));
  painter.setPen(plainPen(c.darker(220), 5));
  painter.setBrush(fill);
  painter.drawPath(face);
  painter.setPen(roundPen(QColor(70, 40, 10), 10));
  painter.setBrush(Qt::NoBrush);
  for (int k = -1; k <= 1; k += 2)
    painter.drawPath(polygon({{55.0 * k - 22, -18}, {55.0 * k, -40}, {55.0 * k + 22, -18}}, false));
  painter.setPen(Qt::NoPen);
  QPainterPath mouth(QPointF(-62, 12));
  mouth.quadTo(0, 18, 62, 12);
  mouth.quadTo(55, 90, 0, 90);
  mouth.quadTo(-55, 90, -62, 12);
  painter.setBrush(QColor(90, 30, 20));
  painter.drawPath(mouth);
  painter.setBrush(QColor(255, 110, 110));
  painter.drawEllipse(QRectF(-30, 56, 60, 28));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(-50, 14, 100, 14));
  // The tears restart about every 0.71 s, drifting outwards and down as they fade: halfway
  // through, they are at x 110 either side, y 10, with alpha 115. They are drawn in the turned
  // frame and so shake with the face.
  const double e = std::fmod(1.4 * t, 1.0);
  painter.setBrush(QColor(80, 180, 255, std::clamp(int(230 * (1 - e)), 0, 255)));
  painter.drawEllipse(QPointF(-(95 + 30 * e), 60 * e - 20), 14, 20);
  painter.drawEllipse(QPointF(95 + 30 * e, 60 * e - 20), 14, 20);
}

void paintSkull(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  painter.translate(110, 120 + 6 * std::sin(3 * t));
  // The union never changes; each thread keeps its own (a drawn path is not shared across threads).
  thread_local const QPainterPath head =
      ellipse(QRectF(-95, -110, 190, 170)).united(roundedRect(QRectF(-55, 30, 110, 70), 18));
  shadow(painter, head);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(245, 245, 240));
  painter.drawPath(head);
  drawKeptStroke(painter, head, plainPen(QColor(40, 40, 50), 6));
  painter.setBrush(QColor(30, 30, 40));
  painter.drawEllipse(QRectF(-70, -54, 60, 68));
  painter.drawEllipse(QRectF(10, -54, 60, 68));
  painter.drawPath(polygon({{0, 20}, {-13, 42}, {13, 42}}));
  // Five teeth 12 wide, 20 apart, spanning -46 to 46 and so centred under the nose.
  for (const double x : {-46.0, -26.0, -6.0, 14.0, 34.0})
    painter.drawPath(roundedRect(QRectF(x, 62, 12, 30), 4));
  painter.setBrush(context.color);
  // Pulses between 0.2 and 1 of the incoming opacity. It is not put back, so the eyes must stay
  // the last thing drawn.
  painter.setOpacity(painter.opacity() * (0.6 + 0.4 * std::sin(5 * t)));
  painter.drawEllipse(QRectF(-49, -29, 18, 18));
  painter.drawEllipse(QRectF(31, -29, 18, 18));
}

void paintLightning(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  const QPainterPath bolt =
      polygon({{110, 10}, {30, 160}, {90, 160}, {60, 270}, {160, 110}, {100, 110}, {140, 10}});
  double f = std::max(0.0, std::sin(11 * t));
  // Flashes at full strength for the first 0.4 s of every 1.3 s and at 30 % for the rest, so the
  // glow's peak alpha drops from 120 to 36.
  if (!(std::fmod(t, 1.3) < 0.4)) f *= 0.3;
  painter.setPen(Qt::NoPen);
  QRadialGradient glow(QPointF(95, 140), 150);
  glow.setColorAt(0, withAlpha(c, 120 * f));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  painter.setBrush(glow);
  painter.drawEllipse(QRectF(-55, -10, 300, 300));
  shadow(painter, bolt);
  QLinearGradient fill(0, 10, 0, 270);
  fill.setColorAt(0, c.lighter(150));
  fill.setColorAt(1, c);
  painter.setPen(roundPen(Qt::white, 6));
  painter.setBrush(fill);
  painter.drawPath(bolt);
}

void paintSparkles(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  struct Star {
    QPointF centre;
    double phase, radius;
  };
  const Star stars[] = {{{100, 150}, 0, 90}, {{200, 70}, 1.3, 50}, {{205, 200}, 2.4, 38}};
  painter.setPen(Qt::NoPen);
  for (const Star& star : stars) {
    // The absolute value makes a star swell twice per sine cycle, about once every 1.05 s, between
    // 0.55 and 1 of its radius.
    const double s = 0.55 + 0.45 * std::abs(std::sin(3 * t + star.phase));
    QPainterPath path;
    for (int j = 0; j < 8; ++j) {
      const double angle = j * M_PI / 4 + 0.8 * t + star.phase;
      // Even corners take the full radius and odd ones 22 % of it, which turns eight corners into
      // a star with four points.
      const double r = (j % 2 == 0 ? 1.0 : 0.22) * star.radius * s;
      const QPointF p = star.centre + QPointF(r * std::cos(angle), r * std::sin(angle));
      if (j == 0)
        path.moveTo(p);
      else
        path.lineTo(p);
    }
    path.closeSubpath();
    // The gradient ends at the long points, so the inner corners stay mostly white and the colour
    // gathers in the tips.
    QRadialGradient fill(star.centre, star.radius * s);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, context.color);
    painter.setBrush(fill);
    painter.drawPath(path);
  }
}

void paintHundred(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  painter.translate(140, 95);
  // Rocks between -12 and -4 degrees, so the number keeps leaning the same way. The underlines
  // share this frame and move with it.
  painter.rotate(4 * std::sin(6 * t) - 8);
  const double s = 1 + 0.06 * heartbeat(t, 0.9);
  painter.scale(s, s);
  words(painter, QStringLiteral("100"), QRectF(-130, -85, 260, 150), c, Qt::white, 150, 6, 900, true);
  painter.setPen(pen(c, 10, Qt::RoundCap, Qt::BevelJoin));
  painter.drawLine(QPointF(-110, 72), QPointF(115, 66));
  painter.drawLine(QPointF(-100, 92), QPointF(105, 86));
}

void paintInterrobang(QPainter& painter, const ElementContext& context) {
  // The absolute sine gives two hops a second, up by as much as 18 and never below the resting
  // place.
  painter.translate(0, -18 * std::abs(std::sin(2 * M_PI * context.time)));
  words(painter, QStringLiteral("!?"), QRectF(10, 10, 220, 240), context.color, Qt::white, 220, 7, 900, true);
}

}  // namespace kd
