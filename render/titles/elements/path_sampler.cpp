/*
 * Turns a path into cubic pieces with known lengths and finds points on it by walking those
 * lengths. The constructor fills the pieces and their total once; lookups only read them. A lookup
 * picks the piece that holds the wanted length and evaluates it at the remaining share. The
 * polyline routine builds one sampler and asks it for evenly spaced fractions.
 */
#include "render/titles/elements/path_sampler.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace kd {

PathSampler::PathSampler(const QPainterPath& path) {
  QPointF previous;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      pieces_.push_back({{e, e, e, e}, 0, true});
    } else if (e.isLineTo()) {
      const QPointF a = previous, delta = QPointF(e) - a;
      // Control points at the thirds make a straight cubic with even speed, so one evaluator
      // serves lines and curves.
      pieces_.push_back({{a, a + delta / 3, a + 2 * delta / 3, e}, QLineF(a, e).length(), false});
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      QPainterPath single(previous);
      single.cubicTo(c1, c2, end);
      pieces_.push_back({{previous, c1, c2, end}, single.length(), false});
      // A curve takes three path elements; this skips its other two.
      i += 2;
      previous = end;
      continue;
    }
    previous = e;
  }
  for (const Piece& piece : pieces_) total_ += piece.length;
}

QPointF PathSampler::at(double t) const {
  if (pieces_.empty()) return QPointF();
  if (pieces_.size() == 1) return pieces_.front().p[0];
  double start = 0, current = 0;
  const Piece* found = nullptr;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    if (!piece.move) {
      current += piece.length;
      // The last piece is taken even if rounding leaves the running share just below t.
      if (i + 1 == pieces_.size() || current / total_ >= t) {
        found = &piece;
        break;
      }
    }
    start = current;
  }
  if (!found) return QPointF();
  // As qBound does, a 0 / 0 of a piece without length counts as its start.
  const double realT = (total_ * t - start) / found->length;
  return evaluate(*found, std::isnan(realT) ? 0.0 : std::clamp(realT, 0.0, 1.0));
}

QPointF PathSampler::evaluate(const Piece& b, double t) {
  const double m = 1 - t;
  const auto axis = [&](double v1, double v2, double v3, double v4) {
    double a = v1 * m + v2 * t, c = v2 * m + v3 * t, d = v3 * m + v4 * t;
    a = a * m + c * t;
    c = c * m + d * t;
    return a * m + c * t;
  };
  return QPointF(axis(b.p[0].x(), b.p[1].x(), b.p[2].x(), b.p[3].x()),
                 axis(b.p[0].y(), b.p[1].y(), b.p[2].y(), b.p[3].y()));
}

QPainterPath drawnPart(const QPainterPath& path, double fraction) {
  QPainterPath out;
  if (!(fraction > 0) || path.isEmpty()) return out;
  const double f = std::min(fraction, 1.0);
  // A whole path gets 96 steps, a quarter gets 24, and a tiny part still gets two.
  const int n = std::max(2, int(std::ceil(96 * f)));
  const PathSampler sampler(path);
  out.moveTo(sampler.at(0));
  for (int i = 1; i <= n; ++i) out.lineTo(sampler.at(std::min(1.0, i * f / n)));
  return out;
}

}  // namespace kd
