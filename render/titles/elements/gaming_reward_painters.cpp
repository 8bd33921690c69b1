// Gaming painters: the loot beam, the winged rank badge, the held controller button and the lock-on
// reticle.

#include <QLinearGradient>
#include <QRadialGradient>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"

namespace kd {

using namespace element_paint;

// Draws four reward and targeting overlays, each from the context's time, colour and size, with no
// state kept between frames. The loot beam and the button repeat for as long as they run, while
// the badge and the reticle play an entrance once and then settle into a small idle motion. Within
// a painter the order of drawing is the layering: glow before beam, wings before shield, base
// before cap. The badge also calls drawShineSweep with its shield outline.
void paintLootBeam(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const QPointF g(w / 2, h - 70);
  const double grow = easeOut(2 * t);
  const double H = (h - 70 - 20) * grow;
  // Two sines at unrelated speeds make the width flicker without an obvious repeat, within 13 % of
  // 58.
  const double W = 58 * (1 + 0.08 * std::sin(23 * t) + 0.05 * std::sin(37 * t));
  painter.save();
  // Scaling around the foot of the beam flattens the circles into ellipses lying on the ground
  // without moving their centre.
  painter.translate(g);
  painter.scale(1, 0.28);
  painter.translate(-g);
  QRadialGradient glow(g, 120);
  glow.setColorAt(0, withAlpha(col, 170));
  glow.setColorAt(1, withAlpha(col, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(g, 120, 120);
  painter.setBrush(Qt::NoBrush);
  for (int j = 0; j < 2; ++j) {
    // Two ground rings run half a cycle apart, so a new one starts when the other is halfway out.
    const double k = std::fmod(t / 0.9 + 0.5 * j, 1.0);
    painter.setPen(plainPen(withAlphaF(col.lighter(130), 0.9 * (1 - k) * grow), 10));
    painter.drawEllipse(g, 30 + 95 * k, 30 + 95 * k);
  }
  painter.restore();
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 24; ++i) {
    // A linear gradient changes in one direction only and is used up across the beam, so the
    // upward fade comes from 24 stacked strips. The lowest strip is at full strength and the one
    // halfway up at about a third.
    const double fade = std::pow(1 - i / 24.0, 1.6);
    QLinearGradient beam(g.x() - 2.2 * W, 0, g.x() + 2.2 * W, 0);
    beam.setColorAt(0, withAlpha(col, 0));
    beam.setColorAt(0.25, withAlphaF(col, 0.22 * fade));
    beam.setColorAt(0.4, withAlphaF(col, 0.75 * fade));
    beam.setColorAt(0.5, withAlphaF(Qt::white, 0.95 * fade));
    beam.setColorAt(0.6, withAlphaF(col, 0.75 * fade));
    beam.setColorAt(0.75, withAlphaF(col, 0.22 * fade));
    beam.setColorAt(1, withAlpha(col, 0));
    // Each strip is half a unit taller than its share, which closes the hairline gaps between
    // neighbours.
    painter.fillRect(QRectF(g.x() - 2.2 * W, g.y() - H * (i + 1) / 24, 4.4 * W, H / 24 + 0.5), beam);
  }
  for (int j = 0; j < 16; ++j) {
    // Each spark lives 1.4 s and starts at its own offset, so they are spread along the beam from
    // the first frame. The square in the alpha below keeps a spark bright until late in its rise.
    const double u = std::fmod(1.4 * noise(j, 21) + t, 1.4);
    const double q = u / 1.4;
    const QPointF p(g.x() + 80 * (noise(j, 22) - 0.5) + 8 * std::sin(5 * u + j), g.y() - 0.95 * H * q);
    painter.setBrush(withAlphaF(j % 3 == 0 ? QColor(Qt::white) : col.lighter(150), (1 - q * q) * grow));
    painter.save();
    painter.translate(p);
    painter.rotate(200 * u);
    const double s = 6 + 6 * noise(j, 23);
    painter.drawPath(starPath(4, s, 0.3 * s));
    painter.restore();
  }
}

void paintRankBadge(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width();
  const QColor& col = context.color;
  painter.save();
  painter.translate(w / 2, 165);
  const double open = easeOut((t - 0.15) / 0.4);
  for (const int side : {-1, 1}) {
    painter.save();
    // The factor of -1 mirrors the left wing, so pivot, fold and feathers are written once, for
    // the right side.
    painter.scale(side, 1);
    painter.translate(80, -40);
    // The wing turns about its root at (80, -40), from 40 degrees folded to fully open between
    // 0.15 and 0.55 s.
    painter.rotate(-40 * (1 - open));
    painter.translate(-80, 40);
    for (int k = 0; k < 3; ++k) {
      QPainterPath feather(QPointF(84, -70 + 40 * k));
      // Each feather sits 40 units below the last and is shorter: the tips are at x 176, 158 and
      // 140. The roots at x 84 lie inside the shield, which is drawn later and hides them.
      feather.quadTo(140 - 8 * k, -130 + 46 * k, 176 - 18 * k, -116 + 50 * k);
      feather.quadTo(150 - 14 * k, -70 + 44 * k, 84, -30 + 40 * k);
      feather.closeSubpath();
      QLinearGradient fill(84, 0, 146, 0);
      fill.setColorAt(0, col.lighter(120));
      fill.setColorAt(1, col.lighter(170));
      painter.setBrush(fill);
      painter.setPen(plainPen(col.darker(220), 3));
      painter.drawPath(feather);
    }
    painter.restore();
  }
  // The outline is left open here so that the two curves can carry on from its last point to the
  // tip and back up.
  QPainterPath shield = polygon({{-100, -110}, {0, -132}, {100, -110}, {100, 10}}, false);
  shield.cubicTo(100, 80, 40, 118, 0, 142);
  shield.cubicTo(-40, 118, -100, 80, -100, 10);
  shield.closeSubpath();
  drawPathShadow(painter, shield, QPointF(0, 8), 90);
  QLinearGradient metal(0, -132, 0, 142);
  metal.setColorAt(0, col.lighter(150));
  metal.setColorAt(0.5, col);
  metal.setColorAt(1, col.darker(170));
  painter.setPen(roundPen(QColor(0xec, 0xf0, 0xfa), 9));
  painter.setBrush(metal);
  painter.drawPath(shield);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(col.darker(190), 150));
  // A copy shrunk to 80 % around the shield's origin makes the darker inner panel, leaving a metal
  // border.
  painter.drawPath(QTransform::fromScale(0.8, 0.8).map(shield));
  // The chevrons land from the bottom up, starting at 0.35, 0.5 and 0.65 s and taking 0.3 s each,
  // so the badge is complete at 0.95 s.
  const double ys[] = {46, 0, -46};
  for (int c = 0; c < 3; ++c) {
    const double k = backOut((t - (0.35 + 0.15 * c)) / 0.3);
    if (!(k > 0)) continue;
    painter.save();
    painter.translate(0, ys[c]);
    painter.scale(k, k);
    QLinearGradient fill(0, -22, 0, 34);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor(0xc8, 0xd2, 0xe1));
    painter.setPen(plainPen(col.darker(250), 3));
    painter.setBrush(fill);
    painter.drawPath(polygon({{-56, 12}, {0, -22}, {56, 12}, {56, 34}, {0, 0}, {-56, 34}}));
    painter.restore();
  }
  drawShineSweep(painter, shield, t, 2.4, 0.8);
  painter.save();
  painter.translate(0, -132);
  const double star = 0.75 + 0.25 * std::sin(6 * t);
  painter.scale(star, star);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(starPath(4, 26, 8));
  painter.restore();
  // The ribbon is drawn last because it lies across the shield's lower tip at y 142. The middle
  // point at each end is pulled in by 16 units for the swallow-tail notch.
  const QPainterPath ribbon =
      polygon({{-138, 116}, {138, 116}, {122, 144}, {138, 172}, {-138, 172}, {-122, 144}});
  drawPathShadow(painter, ribbon, QPointF(0, 5), 80);
  painter.setPen(plainPen(col, 3));
  painter.setBrush(QColor(0x12, 0x14, 0x1e));
  painter.drawPath(ribbon);
  plainWords(painter, context.text, QRectF(-116, 118, 232, 52), Qt::white, 38, 900);
  painter.restore();
}

void paintButtonPrompt(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const double c = std::fmod(t, 1.6);
  const double hold = clamp01(c / 1.1);
  // The cycle lasts 1.6 s. The ring fills until 1.1 s, then half a sine pushes the button down and
  // back within 0.3 s, deepest at 1.25 s.
  const double p = c > 1.1 ? std::sin(M_PI * clamp01((c - 1.1) / 0.3)) : 0.0;
  const double cx = w / 2, cy = h / 2 - 4;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(plainPen(black(150), 14));
  painter.drawEllipse(QPointF(cx, cy), 96, 96);
  painter.setPen(pen(col, 10, Qt::RoundCap, Qt::BevelJoin));
  // Qt counts arc angles in sixteenths of a degree, so the ring starts at the top, and the
  // negative span makes it fill clockwise: half held gives -2880.
  painter.drawArc(QRectF(cx - 96, cy - 96, 192, 192), 90 * 16, -int(whole(hold * 360 * 16)));
  if (c > 1.1) {
    const double r = clamp01((c - 1.1) / 0.45);
    painter.setPen(plainPen(withAlphaF(col.lighter(130), 1 - r), 8 * (1 - r) + 1));
    painter.drawEllipse(QPointF(cx, cy), 96 + 50 * r, 96 + 50 * r);
  }
  QPainterPath base;
  base.addEllipse(QPointF(cx, cy + 8), 78, 78);
  shadow(painter, base, 6, 90);
  painter.setPen(Qt::NoPen);
  painter.setBrush(col.darker(260));
  painter.drawPath(base);
  // The cap sinks by up to 8 units, the same distance as the base lies below it, so fully pressed
  // it is centred on the base. The highlight and the letter use this value too and move with it.
  const double top = cy + 8 * p;
  QRadialGradient fill(QPointF(cx - 20, top - 26), 101.4);
  fill.setColorAt(0, col.lighter(150));
  fill.setColorAt(0.6, col);
  fill.setColorAt(1, col.darker(150));
  painter.setBrush(fill);
  painter.drawEllipse(QRectF(cx - 78, top - (78 - 4 * p), 156, 2 * (78 - 4 * p)));
  painter.setBrush(white(60));
  painter.drawEllipse(QRectF(cx - 46.8, top - 35.1 - 23.4, 93.6, 46.8));
  words(painter, context.text, QRectF(cx - 62.4, top - 62.4, 124.8, 124.8), Qt::white, col.darker(250), 104,
        4, 900, false);
}

void paintLockOn(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const double e = easeInOut(t / 0.8);
  const bool locked = t >= 0.8;
  const QColor bracket = locked ? col : white(235);
  const double spin = locked ? 0.0 : 90 * (1 - e);
  // The brackets close from 136 to 66, jump about 10 further in at the moment of the lock, and
  // spring back to 66 with a slow pulse of 3. Both branches are needed because the spring counts
  // from the lock at 0.8 s.
  const double g = locked ? 66 - 10 * std::exp(-10 * (t - 0.8)) + 3 * std::sin(5 * t) : 66 + 70 * (1 - e);
  painter.save();
  painter.translate(w / 2, 150);
  for (const int k : {0, 90, 180, 270}) {
    painter.save();
    painter.rotate(k + spin);
    const QPainterPath corner = polygon({{g, g - 34}, {g, g}, {g - 34, g}}, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(black(130), 15, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(corner);
    painter.setPen(pen(bracket, 8, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(corner);
    painter.restore();
  }
  if (!locked) {
    // Until the lock only a dashed ring turns here; target dot, shock ring and words wait. The
    // early return therefore has to undo the save made before the brackets.
    painter.rotate(240 * t);
    QPen dashes = pen(white(170), 4, Qt::FlatCap, Qt::BevelJoin);
    dashes.setDashPattern({4, 4});
    painter.setPen(dashes);
    painter.drawEllipse(QRectF(-38, -38, 76, 76));
    painter.restore();
    return;
  }
  painter.setPen(plainPen(col, 5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRectF(-38, -38, 76, 76));
  painter.setPen(Qt::NoPen);
  painter.setBrush(col);
  painter.drawEllipse(QRectF(-8, -8, 16, 16));
  const double q = (t - 0.8) / 0.4;
  // The shock ring lasts 0.4 s; past that its alpha would turn negative, so it is no longer drawn.
  if (q <= 1) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(plainPen(withAlphaF(col, 1 - q), 6));
    painter.drawEllipse(QPointF(0, 0), 40 + 110 * q, 40 + 110 * q);
  }
  painter.restore();
  // The words blink eight times a second for half a second after the lock, shown for 60 % of each
  // blink, and then stay on.
  if (t - 0.8 > 0.5 || std::fmod(8 * t, 1.0) < 0.6)
    words(painter, context.text, QRectF(10, h - 74, w - 20, 60), col, black(210), 46, 4, 900, false);
}

}  // namespace kd
