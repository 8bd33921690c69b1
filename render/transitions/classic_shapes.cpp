/*
 * Reveals the second picture through shapes that grow with progress. star, diamond, heart and
 * bubbles build a path and hand it to revealThroughPath, whereas checker and blinds draw F first
 * and then copy rectangles of T over it, an order they depend on. drawClassicShape picks the
 * function by id. Bubble starts, places and sizes come from cellHash, so the same frame gives the
 * same picture.
 */
#include "render/transitions/classic_shapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

QPainterPath closedPolyline(const QPolygonF& points) {
  QPainterPath path;
  // Takes the first point unchecked, so the polygon must not be empty.
  path.moveTo(points.first());
  for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  path.closeSubpath();
  return path;
}

void star(QPainter& painter, const ClassicFrame& f) {
  // The power makes the star open slowly. At e = 1 the tips lie 2.2 D from the centre and the
  // notches 0.99 D.
  const double R = std::pow(f.e, 2.3) * f.D * 2.2;
  // A quarter turn while opening: the first tip points up at e = 0 and right at e = 1.
  const double beta = f.e * kPi / 2.0 - kPi / 2.0;
  QPolygonF points;
  for (int i = 0; i < 10; ++i) {
    const double a = i * kPi / 5.0 + beta;
    const double r = i % 2 == 0 ? R : 0.45 * R;
    points << QPointF(f.cx + r * std::cos(a), f.cy + r * std::sin(a));
  }
  revealThroughPath(painter, f.from, f.to, closedPolyline(points));
}

void diamond(QPainter& painter, const ClassicFrame& f) {
  // At e = 1 this is 0.51 (W + H). A canvas corner needs 0.5 (W + H), so a margin of 2% remains.
  const double r = (f.W + f.H) * f.e * 0.5 * 1.02;
  QPolygonF polygon;
  polygon << QPointF(f.cx, f.cy - r) << QPointF(f.cx + r, f.cy) << QPointF(f.cx, f.cy + r) << QPointF(f.cx - r, f.cy);
  QPainterPath path;
  path.addPolygon(polygon);
  revealThroughPath(painter, f.from, f.to, path);
}

void heart(QPainter& painter, const ClassicFrame& f) {
  const double S = std::pow(f.e, 1.8) * f.D * 2.4;
  const double baseY = f.cy + 0.04 * f.H;
  QPolygonF points;
  for (int i = 0; i <= 120; ++i) {
    const double t = i * 2.0 * kPi / 120.0;
    const double s = std::sin(t);
    // 16 sin^3 runs from -16 to 16, so dividing by 32 makes the heart S wide. The vertical term is
    // subtracted because y grows downwards.
    points << QPointF(f.cx + 16.0 * s * s * s * S / 32.0,
                      baseY - (13.0 * std::cos(t) - 5.0 * std::cos(2 * t) - 2.0 * std::cos(3 * t) - std::cos(4 * t)) *
                                  S / 32.0);
  }
  revealThroughPath(painter, f.from, f.to, closedPolyline(points));
}

void bubbles(QPainter& painter, const ClassicFrame& f) {
  QPainterPath path;
  // With the default odd-even rule, places where two bubbles overlap would become holes.
  path.setFillRule(Qt::WindingFill);
  for (std::uint32_t i = 0; i < 26; ++i) {
    const double d = 0.55 * cellHash(i, 3);
    // A bubble that starts at 0.55 is only at u = 0.75 when p = 1, so the bubbles alone do not
    // finish the reveal.
    const double u = (f.p - d) / 0.6;
    if (u < 0.0) continue;
    const double s = smoothStep(u);
    if (s <= 0.0) continue;
    const double rho = (0.07 + 0.11 * cellHash(i, 9)) * s * f.D;
    const double x = cellHash(i, 5) * f.W, y = cellHash(i, 7) * f.H;
    path.addEllipse(QRectF(x - rho, y - rho, 2 * rho, 2 * rho));
  }
  // From p = 0.6 a circle grows from the centre to radius 0.6 D and closes the gaps between the
  // bubbles.
  const double v = (f.p - 0.6) / 0.4;
  const double rc = 0.6 * (v < 0.0 ? 0.0 : v > 1.0 ? f.D : smoothStep(v) * f.D);
  if (rc > 0.0) path.addEllipse(QRectF(f.cx - rc, f.cy - rc, 2 * rc, 2 * rc));
  revealThroughPath(painter, f.from, f.to, path);
}

// Copies T into r over what is there (target and source the same rectangle).
void copyTo(QPainter& painter, const ClassicFrame& f, const QRectF& r) {
  if (r.width() > 0.0 && r.height() > 0.0) painter.drawImage(r, f.to, r);
}

void checker(QPainter& painter, const ClassicFrame& f) {
  painter.drawImage(QPointF(0, 0), f.from);
  const int n = checkerRows(f.W, f.H);
  const double cw = f.W * 0.125, ch = f.H / n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < 8; ++j) {
      // Even cells open in the first half and odd ones in the second: at p = 0.25 u is 0.5 for
      // even cells and -0.5 for odd ones.
      const double u = (i + j) % 2 == 0 ? 2.0 * f.p : 2.0 * f.p - 1.0;
      if (u < 0.0) continue;
      const double s = smoothStep(u);
      if (s <= 0.0) continue;
      // Cells open sideways from their middle and end one pixel larger than the grid, so no seam
      // of F stays between neighbours.
      const double width = s * (cw + 1.0);
      copyTo(painter, f, QRectF(j * cw + (cw + 1.0) / 2.0 - width / 2.0, i * ch, width, ch + 1.0));
    }
  }
}

void blinds(QPainter& painter, const ClassicFrame& f) {
  painter.drawImage(QPointF(0, 0), f.from);
  const double hs = f.H / 10.0;
  for (int k = 0; k < 10; ++k) {
    // Each slat starts 0.0375 of p after the one above. The last has u = 1.06 at p = 1, so it
    // finishes too.
    const double u = 1.6 * f.p - 0.06 * k;
    if (u < 0.0) continue;
    const double s = smoothStep(u);
    if (s <= 0.0) continue;
    // The strip grows from the slat's middle, with an extra pixel of height to cover the seam.
    copyTo(painter, f, QRectF(0, k * hs + (1.0 - s) * hs / 2.0, f.W, s * hs + 1.0));
  }
}

}  // namespace

int checkerRows(double W, double H) {
  // Keeps cells near square: 1920 x 1080 gives 4.5, rounded to 5 rows. A width of 0 falls back to
  // 2 instead of dividing.
  const double rows = W > 0.0 ? std::round(8.0 * H / W) : 2.0;
  return static_cast<int>(std::max(rows, 2.0));
}

bool drawClassicShape(QPainter& painter, const QString& type, const ClassicFrame& frame) {
  if (type == QLatin1String("star"))
    star(painter, frame);
  else if (type == QLatin1String("diamond"))
    diamond(painter, frame);
  else if (type == QLatin1String("heart"))
    heart(painter, frame);
  else if (type == QLatin1String("bubbles"))
    bubbles(painter, frame);
  else if (type == QLatin1String("checker"))
    checker(painter, frame);
  else if (type == QLatin1String("blinds"))
    blinds(painter, frame);
  else
    return false;
  return true;
}

}  // namespace kd
