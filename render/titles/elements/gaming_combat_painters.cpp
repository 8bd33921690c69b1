// The "Gaming" combat painters: a sniper crosshair, a hit marker, a stamped HEADSHOT banner and a
// kill-feed line read from the words as killer > victim.

#include <QLinearGradient>

#include "app/core/translation.h"
#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

using namespace element_paint;

// Draws four combat overlays straight from the context's time, colour and words, keeping nothing
// between frames, so the same time gives the same picture. Each painter first moves the origin,
// then draws around it; the move is still in force on return, so a caller that goes on drawing has
// to save and restore around the call. The crosshair and hit marker lay a wide translucent black
// stroke under a narrower coloured one to stay readable on bright video. The kill feed gets its
// two names from killFeedNames before it draws.
void paintCrosshair(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  painter.translate(150, 150);
  const double s = 1 + 0.04 * std::sin(2.2 * t);
  painter.scale(s, s);
  painter.rotate(12 * t);
  painter.setBrush(Qt::NoBrush);
  const QRectF ring(-128, -128, 256, 256);
  painter.setPen(plainPen(black(110), 9));
  painter.drawEllipse(ring);
  painter.setPen(plainPen(c, 5));
  painter.drawEllipse(ring);
  for (int i = 0; i < 4; ++i) {
    painter.save();
    // Saving and restoring around each arm keeps the angles at 0, 90, 180 and 270 degrees; without
    // it the turns would add up.
    painter.rotate(90 * i);
    painter.setPen(pen(black(110), 11, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, -140), QPointF(0, -32));
    painter.setPen(pen(c, 6, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, -140), QPointF(0, -32));
    for (const double y : {-56.0, -80.0, -104.0}) painter.drawLine(QPointF(-8, y), QPointF(8, y));
    painter.restore();
  }
  painter.setPen(plainPen(withAlpha(c, 170), 3));
  painter.drawEllipse(QPointF(0, 0), 56, 56);
  painter.setPen(Qt::NoPen);
  painter.setBrush(c);
  painter.drawEllipse(QPointF(0, 0), 7, 7);
}

void paintHitMarker(QPainter& painter, const ElementContext& context) {
  // The phase runs from 0 to 1 twice a second. Over it the mark shrinks from 1.25 towards 0.9 and
  // fades to 40 %, and the first 0.15 of it, 0.075 s, is drawn lighter as a flash.
  const double a = 2 * std::fmod(context.time, 0.5);
  const double e = easeOut(a);
  painter.translate(80, 80);
  const double s = 1.25 - 0.35 * e;
  painter.scale(s, s);
  // Multiplying by the painter's present opacity keeps a fade that the caller has already set.
  painter.setOpacity(painter.opacity() * (1 - 0.6 * a));
  const QColor stroke = a < 0.15 ? context.color.lighter(170) : context.color;
  for (int i = 0; i < 4; ++i) {
    painter.save();
    painter.rotate(90 * i + 45);
    painter.setPen(pen(black(120), 14, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, -22), QPointF(0, -62));
    painter.setPen(pen(stroke, 9, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, -22), QPointF(0, -62));
    painter.restore();
  }
}

void paintHeadshotBanner(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  const double s = 1.6 - 0.6 * easeOut(4 * t) + 0.04 * heartbeat(t, 1.2);
  // The shake waits for the stamp to land at 0.25 s and then dies away fast: the swing is at most
  // 8 units, and half a second later it is below 0.1.
  const double x = 4 * t < 1 ? 230 : 230 + 8 * std::exp(-9 * (t - 0.25)) * std::sin(70 * t);
  painter.translate(x, 70);
  painter.scale(s, s);
  const QPainterPath banner = polygon({{-215, -48}, {225, -48}, {205, 48}, {-235, 48}});
  shadow(painter, banner);
  QLinearGradient fill(0, -48, 0, 48);
  fill.setColorAt(0, c.lighter(125));
  fill.setColorAt(1, c.darker(130));
  painter.setPen(plainPen(Qt::white, 5));
  painter.setBrush(fill);
  painter.drawPath(banner);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(-198, -30, 52, 48));
  painter.drawPath(roundedRect(QRectF(-187, 10, 30, 18), 5));
  painter.setBrush(c.darker(130));
  painter.drawEllipse(QRectF(-189, -14, 14, 16));
  painter.drawEllipse(QRectF(-169, -14, 14, 16));
  words(painter, context.text, QRectF(-135, -40, 345, 80), Qt::white, ink(), 70, 4, 900, true);
}

// The first ">" splits the words, so "A > B > C" gives killer "A" and victim "B > C". Without a
// ">" the whole text is the killer and the victim stays empty. Only empty text gets the example
// line; a few spaces count as text and give a blank killer. A translation of the example needs to
// keep its ">" to fill both names.
KillFeedNames killFeedNames(const QString& text) {
  const QString s = text.isEmpty() ? tr("You > Enemy") : text;
  const qsizetype k = s.indexOf(QLatin1Char('>'));
  if (k < 0) return {s.trimmed(), QString()};
  return {s.left(k).trimmed(), s.mid(k + 1).trimmed()};
}

void paintKillFeed(QPainter& painter, const ElementContext& context) {
  // The line slides in from 80 units to the right and slows as it arrives: 10 units are left at
  // 0.15 s, none from 0.3 s on.
  painter.translate(80 * std::pow(1 - clamp01(context.time / 0.3), 3), 0);
  const KillFeedNames names = killFeedNames(context.text);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(12, 12, 18, 190));
  painter.drawPath(roundedRect(QRectF(5, 5, 510, 60), 8));
  painter.setBrush(context.color);
  painter.drawPath(roundedRect(QRectF(5, 5, 8, 60), 4));
  plainWords(painter, names.killer, QRectF(25, 12, 200, 46), context.color, 34, 800);
  painter.save();
  painter.translate(258, 35);
  painter.setBrush(QColor(235, 235, 240));
  for (const QRectF& part :
       {QRectF(-34, -7, 58, 10), QRectF(24, -4, 16, 5), QRectF(-12, 2, 10, 14), QRectF(-44, -9, 12, 16)})
    painter.drawRect(part);
  painter.restore();
  plainWords(painter, names.victim, QRectF(300, 12, 200, 46), QColor(255, 80, 80), 34, 800);
}

}  // namespace kd
