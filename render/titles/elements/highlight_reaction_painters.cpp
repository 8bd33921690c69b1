// The highlight elements' "Emoji & Icons" and "Social" painters: thumbs up, eyes, crown, rising hearts, comment
// bubble, views counter and location pin.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "render/titles/element_catalogue.h"
#include "render/titles/element_drawing.h"
#include "render/titles/elements/painter_curves.h"
#include "render/titles/elements/highlight_painters.h"

namespace kd::highlight {

using namespace element_curves;

namespace {

// Draws the reaction and social elements from the context, with the rounded shapes built by the
// small path helper here. Pop-ins, blinks and drifts follow time, whereas the views counter passes
// clipTime and duration through viewsFraction and then viewsLabel, so looping does not restart its
// count. Painters set their transform or clip between save and restore and draw from back to
// front, with the shadow first where there is one. The one thing kept between calls is the thumb's
// merged outline, held per thread.
QPainterPath roundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

const QColor kDarkPill(0x0f, 0x0f, 0x16);

}  // namespace

void paintThumbsUp(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double s = backOut(c.time / 0.4);
  // The swing fades with time; holding time at 0 or above in the exponent stops a negative time
  // from growing it instead.
  const double wobble = std::sin(6 * c.time) * std::exp(-0.8 * std::max(c.time, 0.0));
  p.save();
  p.translate(w / 2, h / 2 + 10);
  p.scale(s, s);
  p.rotate(6 * wobble - 8);
  // These shapes must stay constant: the unions below are built on a thread's first call and
  // reused, so sizes taken from the context would leave them out of date.
  const QPainterPath fist = roundedRect(QRectF(-70, -20, 120, 110), 26);
  const QPainterPath thumb = roundedRect(QRectF(-40, -100, 50, 110), 25);
  const QPainterPath cuff = roundedRect(QRectF(50, -10, 44, 100), 12);
  // The unions never change; each thread keeps its own (a drawn path is not shared across threads).
  thread_local const QPainterPath hand = fist.united(thumb);
  thread_local const QPainterPath outline = hand.united(cuff);
  // The shadow uses the union with the cuff, so it falls as a single silhouette with no darker
  // patches where the parts overlap.
  drawPathShadow(p, outline, QPointF(0, 6), 70);
  p.setPen(QPen(c.color.darker(170), 5));
  p.setBrush(c.color);
  p.drawPath(hand);
  p.setBrush(QColor(0x3c, 0x78, 0xf0));
  p.drawPath(cuff);
  p.setPen(QPen(c.color.darker(150), 4));
  for (double y : {12.0, 38.0, 64.0}) p.drawLine(QPointF(-60, y), QPointF(20, y));
  p.restore();
}

void paintEyes(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double look = 16 * std::sin(1.8 * c.time);
  // The eyes are squeezed to a tenth of their height for the first 0.12 s of every 3 s, which
  // includes the very start.
  const double open = std::fmod(std::max(c.time, 0.0), 3.0) < 0.12 ? 0.1 : 1.0;
  for (int e : {-1, 1}) {
    const double cx = w / 2 + 62 * e, cy = h / 2;
    p.setPen(QPen(QColor(0x14, 0x14, 0x14), 5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(cx - 52, cy - 64 * open, 104, 128 * open));
    // The iris and pupil keep their full height, so they would stick out of the narrow slit during
    // a blink.
    if (open > 0.5) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.color);
      // The iris stays inside the white: at most 16 of gaze plus its half width of 24 makes 40,
      // against 52 for the eye.
      p.drawEllipse(QRectF(cx + look - 24, cy + 10 - 26, 48, 52));
      p.setBrush(QColor(0x0f, 0x0f, 0x12));
      p.drawEllipse(QRectF(cx + look - 12, cy + 10 - 13, 24, 26));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(cx + look - 8 - 7, cy + 2 - 7, 14, 14));
    }
  }
}

void paintCrown(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  // The cube makes the fall fast at first and soft at landing: 120 units up at 0 s, 15 at 0.25 s,
  // in place at 0.5 s.
  const double drop = std::pow(1 - clamp01(2 * c.time), 3);
  p.save();
  p.translate(w / 2, h / 2 - 120 * drop);
  p.rotate(4 * std::sin(2.5 * c.time));
  QPainterPath crown;
  crown.moveTo(-110, 60);
  for (const QPointF& point : {QPointF(-120, -50), QPointF(-55, 5), QPointF(0, -75), QPointF(55, 5),
                               QPointF(120, -50), QPointF(110, 60)})
    crown.lineTo(point);
  crown.closeSubpath();
  drawPathShadow(p, crown, QPointF(0, 8), 70);
  QLinearGradient gold(QPointF(0, -75), QPointF(0, 60));
  gold.setColorAt(0, c.color.lighter(140));
  gold.setColorAt(1, c.color.darker(130));
  p.setPen(QPen(c.color.darker(170), 5));
  p.setBrush(gold);
  p.drawPath(crown);
  p.setPen(Qt::NoPen);
  for (int i = -1; i <= 1; ++i) {
    p.setBrush(i == 0 ? QColor(0xe6, 0x28, 0x46) : QColor(0x3c, 0xa0, 0xff));
    p.drawEllipse(QPointF(60 * i, 35), 12, 12);
  }
  // g runs to 1.5 but the glint is drawn below 1, so a sweep of about 1.4 s is followed by a pause
  // of about 0.7 s.
  const double g = std::fmod(0.7 * std::max(c.time, 0.0), 1.5);
  if (g < 1) {
    // The clip is set while the crown's shift and tilt are active, so it follows the crown and
    // keeps the light band off the background. The restore at the end removes it.
    p.setClipPath(crown, Qt::ReplaceClip);
    const double x = 260 * g - 130;
    QLinearGradient glint(QPointF(x - 30, 0), QPointF(x + 30, 0));
    glint.setColorAt(0, QColor(255, 255, 255, 0));
    glint.setColorAt(0.5, QColor(255, 255, 255, 150));
    glint.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(-130, -80, 260, 150), glint);
  }
  p.restore();
}

void paintHeartsRise(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const QPainterPath heart = heartPath(56);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 14; ++i) {
    // Hearts join one after another, the last of the 14 at 3.64 s.
    if (c.time < 0.28 * i) continue;
    const double cycle = std::fmod(c.time - 0.28 * i + 10, 3.8);
    // A heart is visible for 2.6 s of its 3.8 s cycle and hidden for the rest.
    if (cycle > 2.6) continue;
    const double life = cycle / 2.6;
    // The sway is shifted by i and the offset comes from noise keyed by i, so hearts take
    // different paths, yet a heart repeats its own on each cycle.
    const double x = w / 2 + 50 * std::sin(3 * cycle + i) + (elementNoise(quint32(i), 5) - 0.5) * 80;
    const double y = (h - 40) - (h - 80) * life;
    const QColor colour = i % 3 == 0 ? QColor(0xff, 0x5a, 0xa0) : c.color;
    p.save();
    p.translate(x, y);
    const double scale = 0.7 + 0.5 * elementNoise(quint32(i), 7);
    p.scale(scale, scale);
    // Squaring life keeps hearts strong for most of the climb: alpha is still 0.75 halfway up and
    // reaches 0 at the top.
    p.fillPath(heart, withAlphaF(colour, 1 - life * life));
    p.restore();
  }
}

void paintComment(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double s = backOut(c.time / 0.35);
  p.save();
  p.translate(20, 20);
  // The origin is the bubble's top left corner, so the bubble grows out of that corner and not out
  // of its middle.
  p.scale(s, s);
  QPainterPath bubble = roundedRect(QRectF(0, 0, w - 40, h - 60), 30);
  bubble.moveTo(40, h - 62);
  bubble.lineTo(30, h - 30);
  bubble.lineTo(80, h - 62);
  drawPathShadow(p, bubble, QPointF(0, 5), 70);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(bubble.simplified());
  const QRectF r(24, 10, w - 88, h - 80);
  if (c.time < 1.2) {
    p.setBrush(QColor(0x96, 0x96, 0xa0));
    for (int j = 0; j < 3; ++j) {
      // Each dot trails its neighbour by 0.9 radians, a tenth of a second. The negative half of
      // the wave counts as 0, so dots rest on the line between hops of up to 10 units.
      const double wave = std::sin(9 * c.time - 0.9 * j);
      p.drawEllipse(QPointF(r.center().x() - 40 + 40 * j, r.center().y() - (wave > 0 ? 10 * wave : 0)), 11,
                    11);
    }
  } else {
    drawFittedText(p, r, c.text, c.color, QColor(), false, 52, 0, 700);
  }
  p.restore();
}

double viewsFraction(double clipTime, double duration) {
  // Counting starts at 0.1 s and takes 70% of the clip, leaving time to read the result: a 10 s
  // clip is done at 7.1 s. The 0.6 s minimum also keeps a zero duration from dividing by zero.
  return easeOut((clipTime - 0.1) / std::max(0.6, 0.7 * duration));
}

QString viewsLabel(const QString& text, double fraction) {
  bool number = false;
  const double target = text.toDouble(&number);
  // "nan" and "inf" read as numbers; they, like anything else unreadable, show as written.
  if (!number || !std::isfinite(target)) return text;
  // The limit of 2e9 fits a 32-bit int, which the conversion at the end relies on.
  const double value = std::clamp(target * clamp01(fraction), -2e9, 2e9);
  // One decimal is kept for millions and below 10000: 2500000 gives "2.5M", 2500 gives "2.5K" and
  // 25000 gives "25K". Smaller and negative values fall through to a whole number with its
  // fraction cut off.
  if (value >= 1000000) return QStringLiteral("%1M").arg(QString::number(value / 1000000, 'f', 1));
  if (value >= 1000)
    return QStringLiteral("%1K").arg(QString::number(value / 1000, 'f', value < 10000 ? 1 : 0));
  return QString::number(int(value));
}

void paintViews(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  // The count runs over the whole clip, not over a repeating animation's loop.
  const QString label = viewsLabel(c.text, viewsFraction(c.clipTime, c.duration));
  const QPainterPath pill = roundedRect(QRectF(10, 10, w - 20, h - 20), 30);
  drawPathShadow(p, pill, QPointF(0, 5), 70);
  p.setPen(Qt::NoPen);
  p.fillPath(pill, withAlpha(kDarkPill, 220));
  p.save();
  p.translate(70, h / 2);
  QPainterPath eye;
  eye.moveTo(-34, 0);
  eye.quadTo(0, -30, 34, 0);
  eye.quadTo(0, 30, -34, 0);
  p.fillPath(eye, c.color);
  p.setBrush(kDarkPill);
  p.drawEllipse(QRectF(-11, -11, 22, 22));
  p.restore();
  drawFittedText(p, QRectF(115, 12, w - 140, h - 24), label, Qt::white, QColor(), false, 58, 0, 900);
}

void paintLocation(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double k = backOut(2 * c.time);
  p.save();
  // The pin falls from y = -60 to 20 as k goes from 0 to 1, with the curve's input reaching 1 at
  // 0.5 s.
  p.translate(70, 20 - 80 * (1 - k));
  QPainterPath pin;
  pin.moveTo(0, 110);
  pin.cubicTo(-60, 40, -55, -10, 0, -10);
  pin.cubicTo(55, -10, 60, 40, 0, 110);
  drawPathShadow(p, pin, QPointF(0, 6), 80);
  p.setPen(QPen(c.color.darker(150), 4));
  p.setBrush(c.color);
  p.drawPath(pin);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(-17, 15, 34, 34));
  p.restore();
  // The label starts at 0.4 s, before the pin has settled, and is fully open at 0.9 s.
  const double m = 2 * (c.time - 0.4);
  if (c.time < 0.4) return;
  const double reveal = m > 1 ? 1.0 : easeOut(m);
  // Written as a negation so that a NaN reveal returns here too and never becomes a clip width.
  if (!(reveal > 0)) return;
  p.save();
  // The growing clip uncovers the plate and its words from the left while they stay in place, so
  // the text is not squeezed or refitted as it appears.
  p.setClipRect(QRectF(130, 0, (w - 130) * reveal, h), Qt::ReplaceClip);
  p.setPen(Qt::NoPen);
  p.fillPath(roundedRect(QRectF(130, 30, w - 140, 80), 16), withAlpha(kDarkPill, 215));
  drawFittedText(p, QRectF(150, 32, w - 180, 76), c.text, Qt::white, QColor(), false, 48, 0, 800);
  p.restore();
}

}  // namespace kd::highlight
