// The highlight elements' "Arrows & Shapes" painters: spotlight, highlighter, confetti, star rating, progress bar
// and number badge.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

#include "render/titles/element_catalogue.h"
#include "render/titles/element_drawing.h"
#include "render/titles/elements/painter_curves.h"
#include "render/titles/elements/highlight_painters.h"

namespace kd::highlight {

using namespace element_curves;

// The gradient's centre and the stop at r share a zero alpha, which keeps the middle clear, and
// the shade then thickens out to R. As R is 1.6 r, that second stop sits at 0.625 whatever the
// size. With h = 1000, r grows from 180 to 280 in 0.6 s. Pad spread carries the outer alpha on to
// the corners.
void paintSpotlight(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double e = easeOut(c.time / 0.6);
  const double r = h * (0.18 + 0.1 * e), R = 1.6 * r;
  QRadialGradient shade(QPointF(w / 2, h / 2), R);
  shade.setColorAt(0, withAlpha(c.color, 0));
  shade.setColorAt(r / R, withAlpha(c.color, 0));
  shade.setColorAt(1, withAlpha(c.color, int(190 * e)));
  shade.setSpread(QGradient::PadSpread);
  p.setPen(Qt::NoPen);
  p.fillRect(QRectF(0, 0, w, h), shade);
}

// The mark grows rightwards from a fixed left edge at x = 10. The easing clamps its input, so the
// width stays 0 until 0.05 s and is full at 0.5 s.
void paintHighlighter(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double e = easeOut((c.time - 0.05) / 0.45);
  QPainterPath stroke;
  stroke.addRoundedRect(QRectF(10, 14, (w - 20) * e, h - 28), 8, 8);
  p.setPen(Qt::NoPen);
  p.fillPath(stroke, withAlpha(c.color, 120));
}

void paintConfettiPop(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double t = std::max(c.time, 0.0);
  const double phase = std::fmod(t, 1.8);
  // The cap keeps the conversion to quint32 in range for very long times.
  const quint32 burst = quint32(std::min(t / 1.8, 1e9));
  static const QColor palette[] = {QColor(), QColor(0xff, 0xc4, 0x28), QColor(0x3c, 0xc8, 0x78),
                                   QColor(0x46, 0x96, 0xff), QColor(0xbe, 0x5a, 0xff)};
  p.setPen(Qt::NoPen);
  for (int i = 0; i <= 45; ++i) {
    // Piece numbers stop at 45, below the step of 97, so neighbouring bursts don't share seeds:
    // piece 3 of burst 1 gets 100.
    const quint32 seed = 97 * burst + quint32(i);
    // A noise value of 0.5 aims straight up, since y grows downwards.
    const double a = (elementNoise(seed, 1) - 0.5) * 2.2 - M_PI / 2;
    const double v = 260 + 260 * elementNoise(seed, 2);
    const double x = w / 2 + std::cos(a) * v * phase;
    const double y = 0.62 * h + std::sin(a) * v * phase + 300 * phase * phase;
    // Pieces fade from 1.1 s to 1.7 s of the cycle: at 1.4 s f is 0.5 and so is the alpha.
    const double f = (phase - 1.1) / 0.6;
    double alpha = 1;
    if (f >= 0) {
      if (f > 1) continue;
      alpha = 1 - f;
      if (!(alpha > 0)) continue;
    }
    p.save();
    p.translate(x, y);
    p.rotate((200 + 400 * elementNoise(quint32(i), 3)) * phase + 40 * i);
    // Every fifth piece takes the element's colour, so the palette's empty first entry is a filler
    // that keeps the index simple.
    p.setBrush(withAlphaF(i % 5 == 0 ? c.color : palette[i % 5], alpha));
    p.drawRect(QRectF(-9, -4, 18, 8));
    p.restore();
  }
}

void paintStars(QPainter& p, const ElementContext& c) {
  const double h = c.size.height();
  const QPainterPath star = starPath(5, 34, 15);
  for (int i = 0; i < 5; ++i) {
    // Star i starts at 0.1 + 0.12 i seconds and takes 0.3 s, so the last one runs from 0.58 to
    // 0.88 s.
    const double k = backOut((c.time - (0.1 + 0.12 * i)) / 0.3);
    p.save();
    p.translate(50 + 80 * i, h / 2);
    p.scale(0.6 + 0.4 * k, 0.6 + 0.4 * k);
    p.setPen(QPen(QColor(0, 0, 0, 80), 4));
    p.setBrush(k > 0.05 ? c.color : QColor(255, 255, 255, 60));
    p.drawPath(star);
    p.restore();
  }
}

void paintProgress(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  // The bar runs over the whole clip, not over a repeating animation's loop.
  const double f = clamp01(c.clipTime / std::max(c.duration, 0.5));
  const double radius = (h - 28) / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawRoundedRect(QRectF(10, 14, w - 20, h - 28), radius, radius);
  QLinearGradient fill(QPointF(10, 14), QPointF(w - 10, 14));
  fill.setColorAt(0, c.color.darker(120));
  fill.setColorAt(1, c.color.lighter(120));
  p.setBrush(fill);
  // The fill is at least as wide as it is high, so its round ends keep their shape even at f = 0.
  p.drawRoundedRect(QRectF(10, 14, std::max(f * (w - 20), h - 28), h - 28), radius, radius);
}

void paintBadge(QPainter& p, const ElementContext& c) {
  const double w = c.size.width(), h = c.size.height();
  const double s = backOut(c.time / 0.35);
  p.save();
  // Moving the origin to the middle first makes the badge grow from its own centre; all shapes
  // below are placed around (0, 0).
  p.translate(w / 2, h / 2);
  p.scale(s, s);
  QPainterPath disc;
  disc.addEllipse(QRectF(-90, -90, 180, 180));
  drawPathShadow(p, disc, QPointF(0, 6), 80);
  p.setPen(QPen(Qt::white, 8));
  p.setBrush(c.color);
  p.drawPath(disc);
  drawFittedText(p, QRectF(-80, -70, 160, 140), c.text, Qt::white, QColor(), false, 100, 0, 900);
  p.restore();
}

}  // namespace kd::highlight
