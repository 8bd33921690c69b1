// Gaming painters: the coin pickup with its counter, the bomb whose fuse burns over the clip, and
// the bouncing trophy.

#include <QLinearGradient>
#include <QRadialGradient>

#include "app/core/translation.h"
#include "render/titles/element_stroke_cache.h"
#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"
#include "render/titles/elements/path_sampler.h"

namespace kd {

using namespace element_paint;

// Draws a coin that is collected over and over, a bomb that goes off once and a trophy that drops
// in, each computed afresh from the time. The coin and its counter share one rhythm, a 1.3 s cycle
// with the pickup at 0.85 s, and coinCount has to keep the same two numbers as the painter. The
// bomb takes its blast moment from bombFuseSeconds and the clip's own time. The trophy uses one
// value, zero until it lands, to hold back both the rays and the sparkles.
int coinCount(double time) {
  // Written as a negation so that a NaN time also gives 0 and does not reach the conversion to
  // int.
  if (!(time >= 0.85)) return 0;
  // The count goes up at 0.85, 2.15, 3.45 s and so on: at 2.2 s one full cycle has passed since
  // the first pickup, which makes 2.
  return int(whole((time - 0.85) / 1.3)) + 1;
}

void paintCoinPickup(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const double ph = std::fmod(t, 1.3);
  const double cx = w / 2;
  const int count = coinCount(t);
  // Time since the latest pickup. Before the first one it is set to 10, so far back that the
  // counter's bump has died out and the "x 0" rests at normal size.
  const double q = t < 0.85 ? 10.0 : std::fmod(t - 0.85, 1.3);
  const QPainterPath pill = roundedRect(QRectF(cx - 92, 10, 184, 62), 31);
  shadow(painter, pill, 5, 80);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(QColor(0x0e, 0x10, 0x18), 215));
  painter.drawPath(pill);
  painter.setBrush(col);
  painter.setPen(plainPen(col.darker(160), 3));
  painter.drawEllipse(QRectF(cx - 71, 22, 38, 38));
  const double bump = 1 + 0.35 * std::exp(-9 * q);
  painter.save();
  painter.translate(cx + 22, 41);
  painter.scale(bump, bump);
  plainWords(painter, QStringLiteral("x %1").arg(count), QRectF(-56, -26, 112, 52), Qt::white, 42, 900);
  painter.restore();
  const QPointF p(cx, h - 60 - 150 * easeOut(ph / 0.35));
  if (ph < 0.97) {
    // The coin swells a little while it vanishes between 0.85 and 0.97 s; halfway through, the
    // scale is 1.15 times 0.5, or 0.575.
    const double a = ph < 0.85 ? 1.0 : 1 - clamp01((ph - 0.85) / 0.12);
    // The spin is faked by width: the cosine narrows the face, and the rim is thickest when the
    // face is thinnest. Edge-on the face has no width and the rim is 18 units across.
    const double k = std::cos(14 * t);
    const double hw = 62 * std::abs(k);
    const double e = 9 * std::sqrt(std::max(0.0, 1 - k * k));
    painter.save();
    painter.translate(p);
    const double s = (1 + 0.3 * (1 - a)) * a;
    painter.scale(s, s);
    painter.setPen(plainPen(col.darker(220), 3));
    painter.setBrush(col.darker(150));
    painter.drawEllipse(QRectF(-hw - e, -62, 2 * (hw + e), 124));
    // Close to edge-on only the rim is drawn; this also keeps the star below from being scaled to
    // nothing.
    if (hw > 4) {
      QRadialGradient face(QPointF(-0.3 * hw, -24), 90);
      face.setColorAt(0, col.lighter(150));
      face.setColorAt(0.6, col);
      face.setColorAt(1, col.darker(130));
      painter.setBrush(face);
      painter.drawEllipse(QRectF(-hw - 0.6 * e, -62, 2 * hw, 124));
      painter.setBrush(Qt::NoBrush);
      painter.setPen(plainPen(col.darker(135), 4));
      painter.drawEllipse(QRectF(-0.78 * hw - 0.6 * e, -48, 1.56 * hw, 96));
      painter.translate(-0.6 * e, 0);
      painter.scale(std::abs(k), 1);
      painter.setPen(Qt::NoPen);
      painter.setBrush(col.lighter(130));
      painter.drawPath(starPath(5, 30, 13));
    }
    painter.restore();
  }
  if (ph >= 0.85) {
    // The burst fills the 0.45 s left in the cycle, so it has just faded when the next coin jumps.
    // Its first 0.12 s overlap the vanishing coin.
    const double b = clamp01((ph - 0.85) / 0.45);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
      const double theta = 0.3 + 2 * M_PI * i / 8;
      const double R = 30 + 90 * easeOut(b);
      const double s = 14 * (1 - b);
      // Stars of half a unit or less are too small to see and are skipped near the end of the
      // burst.
      if (s <= 0.5) continue;
      painter.save();
      painter.translate(p + R * QPointF(std::cos(theta), std::sin(theta)));
      painter.setBrush(i % 2 ? QColor(Qt::white) : col.lighter(140));
      painter.drawPath(starPath(4, s, 0.3 * s));
      painter.restore();
    }
    words(painter, QStringLiteral("+1"), QRectF(cx - 80, p.y() - 70 - 60 * easeOut(b), 160, 70),
          withAlphaF(Qt::white, 1 - b * b), black(200 * (1 - b * b)), 60, 4, 900, false);
  }
}

// The last 0.55 s of the clip are kept for the blast, so a 5 s clip burns for 4.45 s. The fuse
// gets at least 0.6 s, which on a 1 s clip leaves 0.4 s for the blast.
double bombFuseSeconds(double duration) {
  return std::max(duration - 0.55, 0.6);
}

void paintBomb(QPainter& painter, const ElementContext& context) {
  // The fuse burns over the clip itself: on a clip that repeats its animation it must still go off
  // once, at the clip's end, so the whole story follows the unlooped clip time.
  const double t = std::isfinite(context.clipTime) ? context.clipTime : 0.0;
  const QColor& col = context.color;
  const double F = bombFuseSeconds(context.duration);
  const double b = clamp01(t / F);
  QPainterPath fuse(QPointF(204, 108));
  fuse.cubicTo(232, 82, 196, 56, 236, 30);
  // The bomb stays 0.08 s longer than the fuse, so the growing blast covers it and there is no
  // empty frame between them.
  if (t < F + 0.08) {
    painter.save();
    // Moving to the foot and back makes the bomb rock about its base. The swing grows with the
    // square of the burnt share, up to 6 degrees, so it is hardly noticed early on.
    painter.translate(130, 285);
    painter.rotate(6 * std::sin(22 * t) * b * b);
    painter.translate(-130, -285);
    // The path begins at the bomb's neck, so shortening it burns the fuse from its free end. A
    // stub of 6 % is left at the end, which still gives the spark a place to sit.
    const QPainterPath left = drawnPart(fuse, 1 - 0.94 * b);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(QColor(0x3c, 0x28, 0x18), 10, Qt::RoundCap, Qt::BevelJoin));
    painter.drawPath(left);
    painter.setPen(pen(QColor(0xc8, 0xaa, 0x78), 4, Qt::RoundCap, Qt::BevelJoin, Qt::DotLine));
    painter.drawPath(left);
    painter.save();
    painter.translate(188, 129);
    painter.rotate(42);
    painter.setPen(plainPen(QColor(0x14, 0x14, 0x1a), 3));
    painter.setBrush(QColor(0x6e, 0x72, 0x80));
    painter.drawPath(roundedRect(QRectF(-26, -18, 52, 36), 6));
    painter.restore();
    const QPainterPath body = ellipse(QRectF(38, 103, 184, 184));
    drawPathShadow(painter, body, QPointF(0, 8), 90);
    QRadialGradient shade(QPointF(96, 157), 150);
    shade.setColorAt(0, col.lighter(230));
    shade.setColorAt(0.45, col);
    shade.setColorAt(1, col.darker(200));
    painter.setPen(plainPen(QColor(0x0a, 0x0a, 0x0e), 4));
    painter.setBrush(shade);
    painter.drawPath(body);
    painter.setPen(Qt::NoPen);
    // In the last quarter of the burn a red pulse is laid over the body; the last factor raises
    // its strength from 0 to 1, so it does not start with a jump.
    if (b > 0.75) {
      painter.setBrush(
          withAlpha(QColor(0xff, 0x28, 0x1e), (0.5 * std::sin(18 * t) + 0.5) * 120 * (b - 0.75) * 4));
      painter.drawPath(body);
    }
    painter.setBrush(white(110));
    painter.drawEllipse(QRectF(66, 137, 52, 32));
    painter.restore();
    const QPointF end = left.isEmpty() ? fuse.pointAtPercent(0) : left.currentPosition();
    // Sparks change 24 times a second of clip time, whatever the frame rate. The step number feeds
    // the noise, so drawing the same moment again gives the same sparks.
    const qint64 n = qint64(whole(24 * t));
    for (int i = 0; i < 9; ++i) {
      const double a = 2 * M_PI * noise(n, i);
      const double length = 14 + 26 * noise(n, i + 20);
      painter.setPen(
          pen(i % 2 ? QColor(0xff, 0xdc, 0x50) : QColor(0xff, 0x78, 0x1e), 3, Qt::RoundCap, Qt::BevelJoin));
      painter.drawLine(end, end + length * QPointF(std::cos(a), std::sin(a)));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xfa, 0xdc));
    painter.save();
    painter.translate(end);
    painter.rotate(23.0 * double(n));
    painter.drawPath(starPath(6, 14 + 5 * noise(n, 40), 6));
    painter.restore();
  }
  if (t >= F) {
    // The blast reaches its full size half a second after the fuse ends, inside the 0.55 s kept
    // for it.
    const double e = easeOut(2 * (t - F));
    painter.save();
    painter.translate(130, 175);
    painter.rotate(20 * e);
    painter.setPen(plainPen(QColor(0x78, 0x1e, 0x0a), 6));
    painter.setBrush(QColor(0xff, 0x78, 0x1e));
    painter.drawPath(starPath(12, 90 + 50 * e, 50 + 30 * e));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xdc, 0x46));
    painter.drawPath(starPath(12, 60 + 40 * e, 34 + 22 * e));
    painter.restore();
    words(painter, tr("BOOM!"), QRectF(20, 125, 220, 100), Qt::white, QColor(0x78, 0x1e, 0x0a), 66, 5, 900,
          true);
  }
}

void paintTrophy(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width();
  const QColor& col = context.color;
  double dy, squash = 0, r = 0;
  if (t < 0.45) {
    // The fall speeds up as under gravity: 230 units above the ground at the start, still 172.5 at
    // half the time, and 0 at 0.45 s.
    dy = -230 * (1 - (t / 0.45) * (t / 0.45));
  } else {
    const double v = t - 0.45;
    // The bounce starts at 0, so it joins the fall without a jump. It touches down about every
    // 0.35 s, each hop much lower than the one before.
    dy = -34 * std::abs(std::sin(9 * v)) * std::exp(-5 * v);
    squash = 0.12 * std::exp(-12 * v);
    r = easeOut(v / 0.4);
  }
  if (r > 0) {
    painter.save();
    painter.translate(w / 2, 160);
    painter.rotate(25 * t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(col.lighter(130), 0.32 * r));
    for (int i = 0; i < 14; ++i) {
      const double a = 2 * M_PI * i / 14;
      // Each ray is 9 degrees wide, and fourteen of them stand about 25.7 degrees apart, which
      // leaves clear gaps.
      painter.drawPath(polygon({{0, 0},
                                {175 * r * std::cos(a), 175 * r * std::sin(a)},
                                {175 * r * std::cos(a + M_PI / 20), 175 * r * std::sin(a + M_PI / 20)}}));
    }
    painter.restore();
  }
  painter.save();
  // The squash is applied around a point near the foot, so the cup flattens against the ground;
  // only after that does the origin move up to the cup's own coordinates.
  painter.translate(w / 2, 340 + dy);
  painter.scale(1 + squash, 1 - squash);
  painter.translate(0, -150);
  QPainterPath bowl(QPointF(-78, -100));
  bowl.lineTo(78, -100);
  bowl.cubicTo(78, 10, 42, 46, 0, 50);
  bowl.cubicTo(-42, 46, -78, 10, -78, -100);
  bowl.closeSubpath();
  QPainterPath handles(QPointF(-70, -78));
  handles.cubicTo(-130, -86, -122, -10, -46, 6);
  handles.moveTo(70, -78);
  handles.cubicTo(130, -86, 122, -10, 46, 6);
  QPainterPath stem;
  stem.addRect(QRectF(-14, 46, 28, 42));
  stem.addRoundedRect(QRectF(-56, 84, 112, 22), 6, 6, Qt::AbsoluteSize);
  const QPainterPath plinth = roundedRect(QRectF(-82, 104, 164, 54), 8);
  // The cup's outline never changes (it moves with the painter); each thread keeps its own union.
  thread_local const QPainterPath cup = bowl.united(stem).united(plinth);
  // The joined outline gives one shadow. Separate ones for bowl, stem and plinth would darken
  // where the parts overlap.
  drawPathShadow(painter, cup, QPointF(0, 8), 90);
  painter.setBrush(Qt::NoBrush);
  // The handles come before the bowl, which then hides their ends. The wider dark stroke leaves a
  // 3.5 unit edge on both sides of the lighter one.
  drawKeptStroke(painter, handles, pen(col.darker(220), 18, Qt::RoundCap, Qt::BevelJoin));
  drawKeptStroke(painter, handles, pen(col, 11, Qt::RoundCap, Qt::BevelJoin));
  QLinearGradient metal(-78, 0, 78, 0);
  metal.setColorAt(0, col.darker(150));
  metal.setColorAt(0.35, col.lighter(160));
  metal.setColorAt(0.6, col);
  metal.setColorAt(1, col.darker(170));
  painter.setPen(plainPen(col.darker(220), 4));
  painter.setBrush(metal);
  painter.drawPath(bowl);
  painter.drawPath(stem);
  painter.setBrush(QColor(0x22, 0x1e, 0x28));
  painter.drawPath(plinth);
  painter.setPen(Qt::NoPen);
  painter.setBrush(metal);
  painter.drawPath(roundedRect(QRectF(-62, 114, 124, 34), 5));
  plainWords(painter, context.text, QRectF(-58, 115, 116, 32), col.darker(300), 28, 900);
  painter.setBrush(white(90));
  painter.drawPath(starPath(5, 26, 11));
  // The first shine comes at 0.65 s, after the landing at 0.45 s, and then every 2 s. It is held
  // to the bowl, so stem and plinth stay matt.
  drawShineSweep(painter, bowl, t, 2, 0.65);
  painter.restore();
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 5; ++i) {
    // The sparkles take turns through their different phases, and the negative half of each wave
    // is cut off, so a star rests before it returns.
    const double k = r * std::max(0.0, std::sin(3.5 * t + 1.7 * i));
    if (k <= 0) continue;
    painter.save();
    painter.translate((w - 60) * noise(i, 31) + 30, 200 * noise(i, 32) + 20);
    painter.scale(k, k);
    painter.setBrush(QColor(0xff, 0xf8, 0xd2));
    painter.drawPath(starPath(4, 18, 5));
    painter.restore();
  }
}

}  // namespace kd
