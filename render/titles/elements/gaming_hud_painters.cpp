// The gaming HUD painters (damage numbers, radar, ammo counter, objective marker) and the shine
// sweep that the rank badge and the trophy share.

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>

#include "app/core/translation.h"
#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"

namespace kd {

using namespace element_paint;

// Draws the HUD overlays and the moving shine as functions of time, with no state carried from
// frame to frame, so frames can be drawn in any order. The timing rules sit in small helpers:
// damageHits tells which numbers are in the air, ammoState gives the magazine at a moment and
// objectiveMetres the distance, and the painters turn those results into shapes. Most motion
// follows context.time, while the distance follows the clip's own time and duration. The shine
// works on any path it is handed and puts the painter back as it was.
void drawShineSweep(QPainter& painter, const QPainterPath& path, double time, double period, double delay) {
  if (time < delay || !(period > 0)) return;
  // One crossing takes 0.6 s and the rest of the period is a pause: with a period of 2 the band
  // moves for 0.6 s and is gone for 1.4 s. The negated test below also turns away a NaN.
  const double u = std::fmod(std::max(time - delay, 0.0), period) / 0.6;
  if (!(u < 1)) return;
  const QRectF box = path.boundingRect();
  // The middle of the band starts 60 units left of the box and ends 60 units right of it, so it
  // enters and leaves outside the shape instead of appearing on it.
  const double xc = (box.x() - 60) + (box.width() + 120) * u;
  painter.save();
  // Intersecting keeps a clip set by the caller in force while holding the light inside the path.
  painter.setClipPath(path, Qt::IntersectClip);
  QLinearGradient band(xc - 40, box.y(), xc + 40, box.y() + box.height());
  band.setColorAt(0, white(0));
  band.setColorAt(0.5, white(150));
  band.setColorAt(1, white(0));
  painter.fillRect(box, band);
  painter.restore();
}

// Hit i starts at 0.3 i seconds and lives for 1.2 s, so looking back four hits from the newest is
// enough. At 2.0 s the newest is 6; hits 2 to 6 are tried, hit 2 is already 1.4 s old, and 3, 4, 5
// and 6 are returned. The oldest comes first, so newer numbers are painted over older ones. A
// negative time gives an empty list.
std::vector<qint64> damageHits(double time) {
  std::vector<qint64> hits;
  const qint64 n = qint64(whole(time / 0.3));
  for (qint64 i = std::max<qint64>(0, n - 4); i <= n; ++i) {
    const double d = time - 0.3 * double(i);
    if (d >= 0 && d <= 1.2) hits.push_back(i);
  }
  return hits;
}

void paintDamageNumbers(QPainter& painter, const ElementContext& context) {
  const double t = context.time, W = context.size.width(), h = context.size.height();
  const double o = painter.opacity();
  for (const qint64 i : damageHits(t)) {
    const double d = t - 0.3 * double(i);
    // The noise is taken from the hit's index and not from the time, so a number keeps its value,
    // place and tilt during its whole flight.
    const double r1 = noise(i, 1), r2 = noise(i, 2);
    // Hits 2, 6, 10 and so on are critical and worth three times as much: a noise of 0.5 gives 120
    // for a plain hit and 360 for a critical one.
    const bool critical = i % 4 == 2;
    const int value = int(40 + 160 * r1) * (critical ? 3 : 1);
    const double life = d / 1.2;
    const double x = 0.45 * W * (r2 - 0.5) + W / 2 + 70 * (r2 - 0.5) * life;
    // The number climbs from 66 % to 24 % of the height, which is from about 277 to 101 on a
    // canvas 420 high.
    const double y = 0.66 * h - 0.42 * h * easeOut(life);
    const double k = backOut(d / 0.18);
    // A scale of zero cannot be inverted and a negative one would mirror the digits, so a number
    // that has not begun to pop is skipped.
    if (!(k > 0)) continue;
    painter.save();
    painter.setOpacity(o * (1 - clamp01((d - 0.85) / 0.35)));
    painter.translate(x, y);
    const QRectF box(-160, -55, 320, 110);
    if (!critical) {
      painter.rotate(18 * (r2 - 0.5));
      painter.scale(k, k);
      words(painter, QString::number(value), box, context.color, black(210), 78, 5, 900, true);
    } else {
      painter.rotate(18 * (r2 - 0.5) + 7 * std::sin(55 * d) * std::exp(-6 * d));
      painter.scale(1.45 * k, 1.45 * k);
      painter.setPen(Qt::NoPen);
      // The starburst turns at 90 degrees a second behind the digits; the opposite turn after it
      // brings the painter back so that the digits do not spin along.
      painter.rotate(90 * d);
      painter.setBrush(withAlpha(QColor(0xff, 0x78, 0x14), 200 * (1 - life)));
      painter.drawPath(starPath(9, 78, 36));
      painter.rotate(-90 * d);
      words(painter, QString::number(value), box, QColor(0xff, 0xd6, 0x28), QColor(0x6e, 0x14, 0x00), 78, 6,
            900, true);
    }
    painter.restore();
  }
}

void paintRadarMinimap(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const QPointF c(w / 2, h / 2);
  const double r = std::min(w, h) / 2 - 16;
  QPainterPath disc;
  disc.addEllipse(c, r, r);
  shadow(painter, disc, 6, 90);
  QRadialGradient ground(c, r);
  ground.setColorAt(0, withAlpha(col.darker(520), 235));
  ground.setColorAt(1, withAlpha(col.darker(900), 235));
  painter.setPen(Qt::NoPen);
  painter.setBrush(ground);
  painter.drawPath(disc);
  painter.save();
  // Everything up to the matching restore is cut to the disc, including the wedge, which is made
  // slightly too large on purpose.
  painter.setClipPath(disc, Qt::ReplaceClip);
  painter.setPen(plainPen(withAlpha(col, 70), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(c, 0.33 * r, 0.33 * r);
  painter.drawEllipse(c, 0.66 * r, 0.66 * r);
  painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  // The beam turns 200 degrees a second, one round in 1.8 s. Qt's gradient and arc angles run
  // counterclockwise from three o'clock, so the last colour stop, the brightest, lies just behind
  // the beam.
  const double a = std::fmod(200 * t, 360.0);
  QConicalGradient sweep(c, a);
  sweep.setColorAt(0, withAlpha(col, 0));
  sweep.setColorAt(0.72, withAlpha(col, 0));
  sweep.setColorAt(1, withAlpha(col, 170));
  // Only the last 28 % of the turn behind the beam has colour; filling just that wedge spares
  // the gradient's per-pixel angle everywhere else.
  QPainterPath wedge(c);
  // The wedge starts 101.8 degrees behind the beam and ends on it. The extra degree and the 4
  // units of radius keep its edges clear of the coloured part and of the disc's rim.
  wedge.arcTo(QRectF(c.x() - r - 4, c.y() - r - 4, 2 * r + 8, 2 * r + 8), a - 0.28 * 360 - 1, 0.28 * 360 + 1);
  wedge.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(sweep);
  painter.drawPath(wedge);
  const double ar = a * M_PI / 180;
  painter.setPen(plainPen(col.lighter(160), 3));
  // The sine is negated because y grows downwards on the canvas while the angles grow
  // counterclockwise.
  painter.drawLine(c, c + r * QPointF(std::cos(ar), -std::sin(ar)));
  for (int j = 0; j < 5; ++j) {
    const double theta = std::fmod(360 * noise(j, 11) + 10 * t * (noise(j, 12) - 0.5) + 360, 360.0);
    const double rho = r * (0.25 + 0.62 * noise(j, 13));
    const QPointF p = c + rho * QPointF(std::cos(theta * M_PI / 180), -std::sin(theta * M_PI / 180));
    // Seconds since the beam passed the dot. With the beam at 90 and the dot at 350 degrees, the
    // beam is 100 degrees past it, which is 0.5 s. Adding 720 keeps the dividend positive for any
    // pair of angles, so the result is not negative.
    const double s = std::fmod(a - theta + 720, 360.0) / 200;
    painter.setPen(Qt::NoPen);
    // A dot flares to full alpha as the beam meets it and sinks towards 70, so it stays faintly
    // visible through the round.
    painter.setBrush(withAlpha(QColor(0xff, 0x3c, 0x3c), 70 + 185 * std::exp(-1.4 * s)));
    painter.drawEllipse(p, 9, 9);
    if (s < 0.45) {
      const double q = s / 0.45;
      painter.setBrush(Qt::NoBrush);
      painter.setPen(plainPen(withAlpha(QColor(0xff, 0x50, 0x50), 200 * (1 - q)), 3));
      painter.drawEllipse(p, 9 + 26 * q, 9 + 26 * q);
    }
  }
  // The clip ends here because the north badge is centred on the rim and would lose its outer
  // half.
  painter.restore();
  painter.setPen(plainPen(black(160), 3));
  painter.setBrush(Qt::white);
  painter.drawPath(
      polygon({{c.x(), c.y() - 18}, {c.x() + 13, c.y() + 14}, {c.x(), c.y() + 7}, {c.x() - 13, c.y() + 14}}));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(plainPen(black(150), 12));
  painter.drawEllipse(c, r, r);
  painter.setPen(plainPen(col, 6));
  painter.drawEllipse(c, r, r);
  painter.setPen(plainPen(col, 4));
  painter.setBrush(QColor(0x0a, 0x0e, 0x10));
  painter.drawEllipse(QPointF(c.x(), c.y() - r), 22, 22);
  plainWords(painter, QStringLiteral("N"), QRectF(c.x() - 20, c.y() - r - 20, 40, 40), Qt::white, 28, 900);
}

AmmoState ammoState(double time) {
  AmmoState state;
  const double c = std::fmod(std::isfinite(time) ? time : 0.0, 3.37);
  // A shot leaves every 0.16 s; the small bias keeps 0.35 + 0.16 k, not quite representable in
  // doubles, on the side of the shot that leaves at that moment.
  state.shots = c < 0.35 ? 0 : std::min(12, int(whole((c - 0.35) / 0.16 + 1e-9)) + 1);
  state.reloading = c >= 2.27;
  state.reload = clamp01((c - 2.27) / 0.88);
  state.rounds = state.reloading ? int(whole(12 * state.reload)) : 12 - state.shots;
  // The last three rounds and the empty magazine show in red, but a low count during the reload
  // stays white.
  state.countColour = state.rounds <= 3 && !state.reloading ? QColor(0xff, 0x46, 0x3c) : QColor(Qt::white);
  return state;
}

void paintAmmoCounter(QPainter& painter, const ElementContext& context) {
  const double w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  // This has to be the same cycle length as in ammoState, since the shot's age below combines this
  // time with that function's shot count.
  const double c = std::fmod(context.time, 3.37);
  const AmmoState state = ammoState(context.time);
  const QPainterPath panel = polygon({{24, 12}, {w - 8, 12}, {w - 24, h - 12}, {8, h - 12}});
  shadow(painter, panel, 6, 80);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(QColor(0x0e, 0x10, 0x18), 215));
  painter.drawPath(panel);
  // Shot n leaves at 0.35 + 0.16 (n - 1), so this is the age of the latest shot. Before the first
  // shot it has no meaning, which is why each use also asks for shots above zero.
  const double sinceShot = c - 0.35 - 0.16 * (state.shots - 1);
  const double recoil = !state.reloading && state.shots > 0 ? std::exp(-25 * sinceShot) : 0.0;
  painter.save();
  painter.translate(78, h / 2 - 8);
  painter.scale(1 + 0.12 * recoil, 1 + 0.12 * recoil);
  plainWords(painter, QString::number(state.rounds), QRectF(-62, -46, 124, 92), state.countColour, 88, 900);
  painter.restore();
  const QRectF small(18, h - 44, 120, 28);
  // The word blinks four times a second, shown for 65 % of each blink, and the magazine size takes
  // its place in the gaps.
  if (state.reloading && std::fmod(4 * c, 1.0) < 0.65)
    plainWords(painter, tr("RELOAD"), small, col, 24, 900);
  else
    plainWords(painter, QStringLiteral("/ %1").arg(12), small, white(140), 24, 900);
  // Eleven gaps put the first bullet's centre at x 168 and the last at w - 44; at a width of 420
  // the step is about 18.9.
  const double g = (w - 212) / 11;
  const double yb = h / 2 - 12;
  for (int i = 0; i < 12; ++i) {
    if (state.reloading && i >= state.rounds) continue;
    const double x = 168 + g * i - 7;
    QPainterPath round(QPointF(x, yb));
    round.cubicTo(x, yb - 18, x + 7, yb - 24, x + 7, yb - 24);
    round.cubicTo(x + 7, yb - 24, x + 14, yb - 18, x + 14, yb);
    round.lineTo(x + 14, yb + 50);
    round.lineTo(x, yb + 50);
    round.closeSubpath();
    double lowered = 0;
    if (state.reloading) {
      const double p = 12 * state.reload - i;
      lowered = p > 1 ? 0 : p < 0 ? 40 : 40 * (1 - p);
    }
    painter.save();
    painter.translate(0, lowered);
    // Rounds are used up from the right: after five shots slots 0 to 6 are brass and 7 to 11 are
    // hollow outlines.
    if (i < state.rounds) {
      QLinearGradient brass(x, 0, x + 14, 0);
      brass.setColorAt(0, col.darker(150));
      brass.setColorAt(0.4, col.lighter(150));
      brass.setColorAt(1, col.darker(130));
      painter.setBrush(brass);
      painter.setPen(plainPen(black(160), 2));
    } else {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(plainPen(white(70), 2));
    }
    painter.drawPath(round);
    painter.restore();
  }
  if (!state.reloading && state.shots > 0 && sinceShot < 0.35) {
    const double e = sinceShot;
    painter.save();
    // The casing starts over the slot just emptied, index 12 - shots, and follows a thrown arc.
    // Only the newest one is drawn, so it gives way after 0.16 s to the next shot or to the
    // reload, by then some 42 units to the right and 44 higher.
    painter.translate((12 - state.shots) * g + 168 + 260 * e, h / 2 - 34 + 40 - 420 * e + 900 * e * e);
    painter.rotate(1100 * e);
    painter.setPen(plainPen(black(160), 2));
    painter.setBrush(col.lighter(120));
    painter.drawRect(QRectF(-7, -14, 14, 28));
    painter.restore();
  }
}

namespace {
// The size is half the height, and the width is 0.8 of the height: 56 gives a shape 112 tall and
// about 90 wide.
QPainterPath diamond(double cx, double cy, double size) {
  return polygon({{cx, cy - size}, {cx + 0.8 * size, cy}, {cx, cy + size}, {cx - 0.8 * size, cy}});
}
}  // namespace

// The distance falls evenly from 250 to 0 over the clip and is rounded to the nearest metre: 3 s
// into a 12 s clip gives 187.5 and so 188. Durations below one second count as one, which also
// avoids a division by zero, and a quotient that is not finite leaves the distance at 250.
long objectiveMetres(double clipTime, double duration) {
  const double u = clipTime / std::max(duration, 1.0);
  return std::lround(250 * (1 - clamp01(std::isfinite(u) ? u : 0.0)));
}

void paintObjectiveMarker(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const double cx = w / 2, y0 = 160 + 8 * std::sin(3 * t);
  painter.setBrush(Qt::NoBrush);
  for (int j = 0; j < 2; ++j) {
    // Two outlines run half a cycle apart, so one is halfway out and fading when the other leaves
    // the marker.
    const double f = std::fmod(t / 1.2 + 0.5 * j, 1.0);
    painter.setPen(plainPen(withAlphaF(col, 0.8 * (1 - f)), 1 + 5 * (1 - f)));
    painter.drawPath(diamond(cx, y0, 56 + 70 * f));
  }
  const QPainterPath main = diamond(cx, y0, 56);
  shadow(painter, main, 6, 90);
  QLinearGradient fill(cx, y0 - 56, cx, y0 + 56);
  fill.setColorAt(0, col.lighter(140));
  fill.setColorAt(1, col.darker(140));
  painter.setPen(pen(Qt::white, 6, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(fill);
  painter.drawPath(main);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(QColor(0x14, 0x14, 0x1c), 200));
  painter.drawPath(diamond(cx, y0, 24));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(cx - 7, y0 - 7, 14, 14));
  const double b = 8 * std::abs(std::sin(4 * t));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(roundPen(Qt::white, 7));
  // The path stays open, so the stroke makes a bare arrow head without a line across its top.
  painter.drawPath(polygon({{cx - 20, y0 + 70 + b}, {cx, y0 + 88 + b}, {cx + 20, y0 + 70 + b}}, false));
  words(painter, context.text, QRectF(10, 18, w - 20, 56), Qt::white, black(200), 44, 4, 900, false);
  // The distance counts down over the clip itself, not over a repeating animation.
  words(painter, QStringLiteral("%1 m").arg(objectiveMetres(context.clipTime, context.duration)),
        QRectF(10, h - 64, w - 20, 50), col, black(200), 42, 4, 900, false);
}

}  // namespace kd
