// Points along a path at many fractions of its length, and the drawn-on part of a path, both
// exactly as QPainterPath::pointAtPercent finds them but measuring the path only once.

#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace kd {

// QPainterPath::pointAtPercent at many percents of one path. Each pointAtPercent call measures the
// whole path twice (every curve by recursive subdivision), which made the boiling lines the most
// expensive part of their elements; this measures every piece once and then walks the same way,
// evaluating each piece as pointAtPercent does, so the points are the same.
class PathSampler {
 public:
  explicit PathSampler(const QPainterPath& path);
  // The path's point at fraction t (0..1) of its length; pointAtPercent(t) to the last bit.
  QPointF at(double t) const;

 private:
  struct Piece {
    QPointF p[4];
    double length;
    bool move;
  };
  static QPointF evaluate(const Piece& b, double t);
  std::vector<Piece> pieces_;
  double total_ = 0;
};

// The first fraction of path as a polyline, the same points as partialPath (element_drawing.h) in
// a fraction of the time: partialPath asks pointAtPercent up to 97 times, each measuring the path.
QPainterPath drawnPart(const QPainterPath& path, double fraction);

}  // namespace kd
