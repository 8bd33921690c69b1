// The highlight elements' "Gaming", "Frames" and "Callouts" painters: victory banner, XP bar, lives, loading wheel,
// combo counter, instant-photo and film-strip frames, and the sticky note.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/element_drawing.h"
#include "render/titles/elements/painter_curves.h"
#include "render/titles/elements/highlight_painters.h"

namespace kd::highlight {

using namespace element_curves;

// Draws the banner, game-status, frame and note elements, deriving a frame from the context alone
// so that the same input gives the same picture. Entrances, spins and wobbles follow time, while
// the XP fill and the breaking heart follow clipTime and duration, so a repeating animation does
// not restart them. Most painters move the origin to a shape's centre before scaling or rotating
// it, and pair that with save and restore so the caller's painter comes back unchanged in its
// transform.
void paintVictory(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  // Used on the x axis alone, so the ribbon unrolls sideways from its centre at full height, with
  // the curve's input reaching 1 at 0.45 s.
  const double s = backOut(c.time / 0.45);
  const double e = w / 2 - 20;
  p.save();
  p.translate(w / 2, h / 2);
  p.scale(s, 1);
  QPainterPath ribbon;
  ribbon.moveTo(-e, -60);
  // The points at e - 40 and 40 - e pull the middle of both ends inward, cutting the ribbon's
  // notches. At a width of 640, e is 300 and the notches reach 260.
  for (const QPointF& point :
       {QPointF(e, -60), QPointF(e - 40, 0), QPointF(e, 60), QPointF(-e, 60), QPointF(40 - e, 0)})
    ribbon.lineTo(point);
  ribbon.closeSubpath();
  drawPathShadow(p, ribbon, QPointF(0, 8), 90);
  QLinearGradient band(QPointF(-60, 0), QPointF(60, 0));
  band.setColorAt(0, c.color.lighter(130));
  band.setColorAt(1, c.color.darker(130));
  p.setPen(QPen(QColor(0xff, 0xe6, 0x96), 5));
  p.setBrush(band);
  p.drawPath(ribbon);
  drawFittedText(p, QRectF(60 - e, -54, 2 * e - 120, 108), c.text, Qt::white, c.color.darker(200), false, 86,
                 4, 900);
  // The sparkles below are placed in canvas coordinates, so the ribbon's shift and stretch have to
  // be undone first.
  p.restore();
  const QPainterPath sparkle = starPath(4, 16, 5);
  p.setPen(Qt::NoPen);
  for (int j = 0; j < 8; ++j) {
    // The negative half of the sine is cut to 0, which hides a sparkle between twinkles; the 1.3 *
    // j phase keeps the eight from flashing together.
    const double k = std::max(0.0, std::sin(4 * c.time + 1.3 * j));
    p.save();
    // Noise keyed by the sparkle's index gives it the same spot in every frame; a fresh random
    // number would make it jump about.
    p.translate((w - 80) * elementNoise(quint32(j), 3) + 40, 10 + (h - 20) * elementNoise(quint32(j), 4));
    p.scale(k, k);
    p.fillPath(sparkle, QColor(0xff, 0xf0, 0xb4));
    p.restore();
  }
}

void paintXpBar(QPainter& p, const ElementContext& c) {
  const double w = c.size.width();
  // The fill runs over the whole clip, not over a repeating animation's loop.
  const double length = c.duration / 2 > 0.8 ? c.duration / 2 : 0.8;
  // Filling starts at 0.2 s and takes half the clip, but at least 0.8 s: a 6 s clip is full at 3.2
  // s.
  const double f = clamp01(easeInOut((c.clipTime - 0.2) / length));
  const double L = w - 60;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x0a, 0x0a, 0x14, 200));
  p.drawRoundedRect(QRectF(24, 64, L + 12, 48), 12, 12);
  QLinearGradient bar(QPointF(30, 70), QPointF(L + 30, 70));
  bar.setColorAt(0, QColor(0x50, 0x78, 0xff));
  bar.setColorAt(1, c.color);
  p.setBrush(bar);
  p.drawRoundedRect(QRectF(30, 70, L * f, 36), 8, 8);
  const QRectF label(30, 4, w - 60, 60);
  const QColor edge(0, 0, 0, 160);
  // Testing just under 1 keeps a rounding error in the easing from holding back the final label.
  if (f < 0.999) {
    drawFittedText(p, label, c.text, Qt::white, edge, false, 50, 3, 900);
  } else {
    // The alpha factor swings between 0.2 and 1, so the label dims but does not vanish.
    const QColor pulse = withAlpha(QColor(0xff, 0xe6, 0x5a), int((0.6 + 0.4 * std::sin(12 * c.time)) * 255));
    drawFittedText(p, label, tr("LEVEL UP!"), pulse, edge, false, 50, 3, 900);
  }
}

void paintLives(QPainter& p, const ElementContext& c) {
  const double h = c.size.height();
  const QPainterPath heart = heartPath(90);
  p.setPen(QPen(QColor(0, 0, 0, 120), 4));
  const double xs[] = {70, 180, 290};
  for (int i = 0; i < 3; ++i) {
    p.save();
    // The third heart breaks halfway through the clip, whatever a repeating animation does.
    if (i == 2 && c.clipTime >= c.duration / 2) {
      const double u = c.clipTime - c.duration / 2;
      // The shake dies out quickly: half a second after the break its 8 unit swing is down to
      // about 0.4. The grey heart then stays at 290, the same x as xs[2], so the two numbers must
      // change together.
      const double shake = std::exp(-6 * u) * std::sin(60 * u);
      p.translate(290 + 8 * shake, h / 2 + 8);
      p.setBrush(QColor(0x46, 0x46, 0x50, 180));
    } else {
      p.translate(xs[i], h / 2 + 8);
      p.setBrush(c.color);
    }
    p.drawPath(heart);
    p.restore();
  }
}

void paintLoading(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double a = std::fmod(12 * std::max(c.time, 0.0), 12.0);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 12; ++i) {
    // b counts how many spokes the bright head has moved on since spoke i, and adding 12 keeps the
    // fmod argument from going negative. With a = 2.5, spoke 2 gets b = 0.5 and alpha of about
    // 0.96, while spoke 3 gets 11.5 and about 0.19.
    const double b = std::fmod(a - i + 12, 12.0);
    p.save();
    p.translate(w / 2, h / 2);
    p.rotate(30 * i);
    p.setBrush(withAlphaF(c.color, 1 - (b / 12) * 0.85));
    p.drawRoundedRect(QRectF(-8, -80, 16, 36), 8, 8);
    p.restore();
  }
}

// Two beats pass per second and the count starts at 2: at 1.2 s, 2.4 beats truncate to 2 and the
// label is "x4". Negative and non-finite times read "x2".
QString comboLabel(double time) {
  // Bounded so that an absurd time cannot overflow the count.
  const double beats = std::trunc(std::clamp(2 * (std::isfinite(time) ? time : 0.0), 0.0, 1e9));
  return QStringLiteral("x%1").arg(qint64(beats) + 2);
}

void paintCombo(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  // The 0.5 s period matches comboLabel's beat, so the number is at 1.5 times its size just as it
  // changes and has settled before the next. Change both together.
  const double bump = 1 + 0.5 * std::exp(-10 * std::fmod(std::max(c.time, 0.0), 0.5));
  p.save();
  p.translate(w / 2, h / 2);
  p.rotate(-8);
  p.scale(bump, bump);
  drawFittedText(p, QRectF(-150, -70, 300, 140), comboLabel(c.time), c.color, Qt::black, true, 120, 6, 900);
  p.restore();
  drawFittedText(p, QRectF(0, h - 56, w, 50), c.text, Qt::white, Qt::black, false, 40, 3, 900);
}

void paintPolaroid(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double b = 0.06 * h, d = 0.2 * h;
  QPainterPath frame;
  // With odd-even filling the inner rectangle becomes a hole that leaves the picture visible;
  // winding fill would paint over it, as both rectangles run the same way.
  frame.setFillRule(Qt::OddEvenFill);
  frame.addRect(QRectF(0, 0, w, h));
  frame.addRect(QRectF(b, b, w - 2 * b, h - b - d));
  p.setPen(Qt::NoPen);
  p.fillPath(frame, c.color);
  drawFittedText(p, QRectF(b, h - d, w - 2 * b, d), c.text, QColor(0x28, 0x28, 0x32), QColor(), false,
                 0.45 * d, 0, 500);
}

void paintFilmStrip(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double b = 0.1 * h, q = 0.42 * b, g = 1.7 * q;
  // Wrapping at g, the distance from one hole to the next, makes the jump back invisible because
  // the pattern repeats there.
  const double shift = std::fmod(120 * std::max(c.time, 0.0), g);
  p.setPen(Qt::NoPen);
  for (double y : {0.0, h - b}) {
    p.fillRect(QRectF(0, y, w, b), c.color);
    p.setBrush(QColor(0xeb, 0xeb, 0xe1));
    // Starting one pitch left of the shift draws the hole that is still sliding in at the left
    // edge.
    for (double x = shift - g; x < w; x += g) p.drawRoundedRect(QRectF(x, y + (b - q) / 2, q, q), 4, 4);
  }
}

void paintSticky(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double s = backOut(c.time / 0.4);
  p.save();
  p.translate(w / 2, h / 2);
  // The note sways between -5.5 and -2.5 degrees, so it stays tilted the same way.
  p.rotate(1.5 * std::sin(1.5 * c.time) - 4);
  p.scale(s, s);
  const QRectF note(-w / 2 + 20, -h / 2 + 20, w - 40, h - 40);
  QPainterPath path;
  path.addRect(note);
  drawPathShadow(p, path, QPointF(4, 10), 90);
  QLinearGradient paper(note.topLeft(), note.bottomRight());
  paper.setColorAt(0, c.color.lighter(110));
  paper.setColorAt(1, c.color);
  p.setPen(Qt::NoPen);
  p.fillPath(path, paper);
  // The tape comes after the paper because it overlaps it: 14 units stick out above the top edge
  // and 16 lie on the note, which shows through.
  p.fillRect(QRectF(-40, note.top() - 14, 80, 30), QColor(255, 255, 255, 110));
  drawFittedText(p, QRectF(note.left() + 20, note.top() + 30, w - 80, h - 90), c.text,
                 QColor(0x32, 0x28, 0x14), QColor(), false, 48, 0, 700);
  p.restore();
}

}  // namespace kd::highlight
