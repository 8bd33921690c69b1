// The "Gaming" status painters: a health bar that drains in hits over the clip, a blinking REC
// badge with its timer and a pulsing LIVE badge.

#include <QLinearGradient>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

using namespace element_paint;

// Paints three status badges purely from the times in the context, keeping nothing between frames.
// The health bar first turns clip time into a HealthState: five equal steps, 0.16 of health lost
// at the end of each, and a flash that dies away after a hit. A 10 s clip has 2 s steps, so 4.5 s
// gives health 0.68, sinceHit 0.5 and the label 68. Durations under 0.5 s count as 0.5 s, so the
// divisions never meet zero. The REC and LIVE badges read the context's time instead.
HealthState healthState(double clipTime, double duration) {
  const double t = std::isfinite(clipTime) ? clipTime : 0.0;
  const double length = duration > 0.5 ? duration : 0.5;
  const double step = length / 5;
  const double p = t / length;
  HealthState state;
  state.sinceHit = std::fmod(t, step);
  if (p < 0) return state;
  if (p > 1) {
    state.health = 1 - 0.16 * 5;
    state.hit = true;
  } else {
    const double n = std::floor(5 * p);
    state.health = 1 - 0.16 * n;
    state.hit = n > 0;
  }
  if (state.hit) state.flash = 0.16 * std::exp(-6 * state.sinceHit);
  return state;
}

QString healthPercentText(double health) {
  return QString::number(std::lround(100 * health));
}

void paintHealthBar(QPainter& painter, const ElementContext& context) {
  // The drain runs over the clip itself, so it reads the unlooped time: a clip repeating its
  // animation must not refill the bar on every loop.
  const HealthState state = healthState(context.clipTime, context.duration);
  const double h = state.health;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(12, 12, 18, 200));
  painter.drawPath(roundedRect(QRectF(84, 16, 342, 48), 12));
  // The steps land on 1, 0.84 and 0.68 for green, 0.52 and 0.36 for yellow, and 0.2 for red.
  const QColor bar = h > 0.6 ? QColor(70, 220, 110) : h > 0.3 ? QColor(255, 200, 40) : QColor(255, 60, 60);
  // This pale bar lies under the coloured one and shows just beyond its end. At the moment of a
  // hit the flash is 0.16, the slice just lost, and it then shrinks away.
  painter.setBrush(white(60));
  painter.drawPath(roundedRect(QRectF(90, 22, 330 * clamp01(h + state.flash), 36), 8));
  QLinearGradient fill(0, 22, 0, 58);
  fill.setColorAt(0, bar.lighter(130));
  fill.setColorAt(1, bar);
  painter.setBrush(fill);
  painter.drawPath(roundedRect(QRectF(90, 22, 330 * clamp01(h), 36), 8));
  painter.save();
  painter.translate(45, 40);
  // The factor 0 holds the heart still until the first hit.
  const double pulse = std::exp(-8 * state.sinceHit) * (state.hit ? 1 : 0);
  painter.scale(1 + 0.2 * pulse, 1 + 0.2 * pulse);
  QPainterPath heart(QPointF(0, 26));
  heart.cubicTo(-40, 2, -24, -30, 0, -12);
  heart.cubicTo(24, -30, 40, 2, 0, 26);
  painter.setBrush(pulse > 0.3 ? context.color.lighter(170) : context.color);
  painter.drawPath(heart);
  painter.restore();
  words(painter, healthPercentText(h), QRectF(90, 22, 330, 36), Qt::white, ink(), 28, 3, 900, false);
}

namespace {
QString twoDigits(qint64 value) {
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
// Whole seconds, bounded so that an absurd time cannot overflow the conversion.
qint64 wholeSeconds(double seconds) {
  // Clamping would let NaN through, and converting NaN to an integer is undefined, hence the
  // isfinite test.
  return std::isfinite(seconds) ? qint64(std::clamp(seconds, -1e12, 1e12)) : 0;
}
}  // namespace

QString recTimerText(double seconds) {
  const qint64 d = wholeSeconds(seconds);
  // Minutes are not carried into hours: 75.4 s reads 01:15 and 6000 s reads 100:00.
  return twoDigits(d / 60) + QLatin1Char(':') + twoDigits(d % 60);
}

void paintRecBadge(QPainter& painter, const ElementContext& context) {
  const double p = fract(context.time);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(12, 12, 18, 170));
  painter.drawPath(roundedRect(QRectF(5, 5, 250, 70), 14));
  painter.setBrush(p < 0.6 ? context.color : withAlpha(context.color, 60));
  painter.drawEllipse(QRectF(25, 25, 30, 30));
  plainWords(painter, QStringLiteral("REC"), QRectF(62, 12, 70, 56), Qt::white, 34, 800);
  plainWords(painter, recTimerText(context.time), QRectF(136, 12, 110, 56), QColor(230, 230, 235), 32, 600);
}

void paintLiveBadge(QPainter& painter, const ElementContext& context) {
  const double p = fract(1.1 * context.time);
  const QPainterPath badge = roundedRect(QRectF(5, 10, 190, 64), 32);
  shadow(painter, badge, 4, 70);
  painter.setPen(Qt::NoPen);
  painter.setBrush(context.color);
  painter.drawPath(badge);
  painter.setBrush(white(170 * (1 - p)));
  // The ring starts at the dot's radius of 10 and fades out as it nears 20; the dot drawn next
  // covers its middle.
  painter.drawEllipse(QPointF(40, 42), 10 + 10 * p, 10 + 10 * p);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(30, 32, 20, 20));
  plainWords(painter, context.text, QRectF(62, 14, 120, 56), Qt::white, 38, 900);
}

}  // namespace kd
