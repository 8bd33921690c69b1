/*
 * Splits a path by bounding boxes rather than by exact shape, so subpaths that merely come near
 * each other may share a piece. Element ranges are found first, then one pixel box per range. A
 * union-find over the box indices merges overlaps, including chains through a third box, and the
 * elements are finally copied out group by group.
 */
#include "captions/path_pieces.h"

#include <QRect>

#include <numeric>

namespace kd {

namespace {

int rootOf(std::vector<int>& parent, int i) {
  while (parent[std::size_t(i)] != i) {
    // Points i at its grandparent on the way up, which shortens later walks without changing any
    // root.
    parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
    i = parent[std::size_t(i)];
  }
  return i;
}

}  // namespace

std::vector<QPainterPath> separatePathPieces(const QPainterPath& path, double reach, const QTransform& device) {
  // Subpaths as element ranges [first, last).
  std::vector<std::pair<int, int>> subpaths;
  const int count = path.elementCount();
  for (int i = 0; i < count; ++i) {
    if (path.elementAt(i).isMoveTo() || subpaths.empty()) subpaths.push_back({i, i + 1});
    else subpaths.back().second = i + 1;
  }
  if (subpaths.size() <= 1) return subpaths.empty() ? std::vector<QPainterPath>{} : std::vector<QPainterPath>{path};

  // Each subpath's device pixels: its control points (they hold the curves), reach around them,
  // mapped, and a pixel more for the edge.
  std::vector<QRect> areas;
  areas.reserve(subpaths.size());
  for (const auto& [first, last] : subpaths) {
    QRectF bounds(path.elementAt(first).x, path.elementAt(first).y, 0, 0);
    double left = bounds.x(), right = left, top = bounds.y(), bottom = top;
    for (int i = first + 1; i < last; ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      left = std::min(left, e.x);
      right = std::max(right, e.x);
      top = std::min(top, e.y);
      bottom = std::max(bottom, e.y);
    }
    const QRectF around(QPointF(left - reach, top - reach), QPointF(right + reach, bottom + reach));
    // Reach is added before mapping, so it scales with the transform. A mapped span of 2.3 to 5.6
    // covers pixels 2 to 5, widened to 1 to 6.
    areas.push_back(device.mapRect(around).toAlignedRect().adjusted(-1, -1, 1, 1));
  }
  std::vector<int> parent(subpaths.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (std::size_t a = 0; a < areas.size(); ++a)
    for (std::size_t b = a + 1; b < areas.size(); ++b)
      if (areas[a].intersects(areas[b])) parent[std::size_t(rootOf(parent, int(b)))] = rootOf(parent, int(a));

  // Indexed by root, which need not be the group's lowest subpath: if 0 meets 2 and then 1 meets
  // 2, the root is 1. Numbering roots on first encounter keeps pieces in path order.
  std::vector<int> pieceOf(subpaths.size(), -1);
  std::vector<QPainterPath> pieces;
  for (std::size_t s = 0; s < subpaths.size(); ++s) {
    const int root = rootOf(parent, int(s));
    if (pieceOf[std::size_t(root)] < 0) {
      pieceOf[std::size_t(root)] = int(pieces.size());
      pieces.emplace_back();
      pieces.back().setFillRule(path.fillRule());
    }
    QPainterPath& piece = pieces[std::size_t(pieceOf[std::size_t(root)])];
    for (int i = subpaths[s].first; i < subpaths[s].second; ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isMoveTo()) {
        piece.moveTo(e.x, e.y);
      } else if (e.isLineTo()) {
        piece.lineTo(e.x, e.y);
      } else if (e.isCurveTo()) {
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        piece.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
        // A curve takes three elements; the loop's own step passes the third.
        i += 2;
      }
    }
  }
  return pieces;
}

}  // namespace kd
