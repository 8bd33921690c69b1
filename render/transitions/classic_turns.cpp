#include "render/transitions/classic_turns.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

// A vertical edge at offset X from the centre and depth Z (towards the viewer), seen from distance L.
struct Edge {
  double x, top, bottom;
};

Edge projectEdge(const ClassicFrame& f, double X, double Z, double L) {
  const double k = L / std::max(L - Z, 1.0);
  return {f.cx + X * k, f.cy - f.cy * k, f.cy + f.cy * k};
}

QPolygonF face(const Edge& left, const Edge& right) {
  QPolygonF q;
  q << QPointF(left.x, left.top) << QPointF(right.x, right.top) << QPointF(right.x, right.bottom)
    << QPointF(left.x, left.bottom);
  return q;
}

// F is the front face of a cube of side W, T its right-hand face; the cube turns about an axis W/2
// behind the picture plane.
void cube(QPainter& painter, const ClassicFrame& f) {
  const double s = std::sin(-f.e * kPi / 2.0), c = std::cos(-f.e * kPi / 2.0);
  const double L = 2.2 * f.W;
  const Edge e1 = projectEdge(f, f.cx * (s - c), f.cx * (s + c) - f.cx, L);
  const Edge e2 = projectEdge(f, f.cx * (s + c), f.cx * (c - s) - f.cx, L);
  const Edge e3 = projectEdge(f, f.cx * (c - s), -f.cx * (s + c) - f.cx, L);
  const QPolygonF outgoing = face(e1, e2);
  const QPolygonF incoming = face(e2, e3);
  // The face drawn second is the nearer one.
  if (f.e < 0.5) {
    drawImageQuad(painter, f.to, incoming, QRect(), (1.0 - 2.0 * f.e) * 0.6);
    drawImageQuad(painter, f.from, outgoing, QRect(), 0.5 * f.e);
  } else {
    drawImageQuad(painter, f.from, outgoing, QRect(), 0.5 * f.e);
    drawImageQuad(painter, f.to, incoming, QRect(), (1.0 - f.e) * 0.3);
  }
}

// The card narrows to its centre line and widens again showing T (not mirrored); edge-on near the
// middle nothing is drawn.
void flip(QPainter& painter, const ClassicFrame& f) {
  const double s = std::sin(f.e * kPi), c = std::cos(f.e * kPi);
  const QImage& picture = c >= 0.0 ? f.from : f.to;
  const double a = std::abs(c) * f.cx;
  const double k = f.H * s * 0.06;
  QPolygonF quad;
  quad << QPointF(f.cx - a, -k) << QPointF(f.cx + a, k) << QPointF(f.cx + a, f.H - k) << QPointF(f.cx - a, f.H + k);
  if (a > 0.5) drawImageQuad(painter, picture, quad, QRect(), s * 0.45);
}

// F turns up and away about its top edge over T.
void fold(QPainter& painter, const ClassicFrame& f) {
  painter.drawImage(QPointF(0, 0), f.to);
  const double phi = f.e * kPi / 2.0;
  const double s = std::sin(phi), c = std::cos(phi);
  const double L = 2.0 * f.H;
  const double f0 = L / std::max(L, 1.0);
  const double f1 = L / std::max(L + s * f.H, 1.0);
  const double hingeY = f.cy - f.cy * f0;
  const double freeY = f.cy + f1 * (c * f.H - f.cy);
  QPolygonF quad;
  quad << QPointF(f.cx - f.cx * f0, hingeY) << QPointF(f.cx + f.cx * f0, hingeY)
       << QPointF(f.cx + f.cx * f1, freeY) << QPointF(f.cx - f.cx * f1, freeY);
  if (phi < kPi / 2.0 - 0.01) drawImageQuad(painter, f.from, quad, QRect(), 0.55 * f.e);
}

// F splits into two doors that swing towards the viewer while T comes forward behind them.
void doors(QPainter& painter, const ClassicFrame& f) {
  painter.save();
  painter.setOpacity(0.4 + 0.6 * f.e);
  const double k = 0.9 + 0.1 * f.e;
  painter.translate(f.cx, f.cy);
  painter.scale(k, k);
  painter.translate(-f.cx, -f.cy);
  painter.drawImage(QPointF(0, 0), f.to);
  painter.restore();

  const double phi = f.e * 0.48 * kPi;
  const double s = std::sin(phi), c = std::cos(phi);
  const double L = 1.6 * f.W;
  const double f0 = L / std::max(L, 1.0);
  const double f1 = L / std::max(L - s * f.cx, 1.0);
  const double xl = f.cx + (c * f.cx - f.cx) * f1;
  const double xr = f.cx + (f.cx - c * f.cx) * f1;
  QPolygonF left;
  left << QPointF(f.cx - f.cx * f0, f.cy - f.cy * f0) << QPointF(xl, f.cy - f.cy * f1)
       << QPointF(xl, f.cy + f.cy * f1) << QPointF(f.cx - f.cx * f0, f.cy + f.cy * f0);
  QPolygonF right;
  right << QPointF(xr, f.cy - f.cy * f1) << QPointF(f.cx + f.cx * f0, f.cy - f.cy * f0)
        << QPointF(f.cx + f.cx * f0, f.cy + f.cy * f0) << QPointF(xr, f.cy + f.cy * f1);
  // Both doors are n columns wide; an odd width's last column is not on the doors.
  const int n = f.Wi / 2;
  const double u = 4.0 * (f.p - 0.75);
  const double opacity = u < 0.0 ? 1.0 : u > 1.0 ? 0.0 : 1.0 - u * u * (3.0 - 2.0 * u);
  painter.save();
  painter.setOpacity(opacity);
  drawImageQuad(painter, f.from, left, QRect(0, 0, n, f.Hi), 0.5 * f.e);
  drawImageQuad(painter, f.from, right, QRect(n, 0, n, f.Hi), 0.5 * f.e);
  painter.restore();
}

}  // namespace

bool drawClassicTurn(QPainter& painter, const QString& type, const ClassicFrame& frame) {
  if (type == QLatin1String("cube")) {
    cube(painter, frame);
  } else if (type == QLatin1String("doors")) {
    doors(painter, frame);
  } else if (type == QLatin1String("flip")) {
    flip(painter, frame);
  } else if (type == QLatin1String("fold")) {
    fold(painter, frame);
  } else {
    return false;
  }
  return true;
}

}  // namespace kd
