/*
 * Rasterises two offset strokes of the same seam path into coverages and keeps them in a small
 * per-thread list, most recently used first. A hit moves to the front; a miss draws both strokes
 * and may push out the last entry.
 */
#include "render/transitions/puzzle_seams.h"

#include <QPainter>
#include <QPen>

#include <deque>

namespace kd {

namespace {

struct KeptSeams {
  QSize size;
  double width = 0;
  std::vector<std::uint8_t> key;
  PuzzleSeams seams;
};

// A transition's frames come with only a few home sets in turn; four cover a scrub back and forth.
constexpr std::size_t kKeptSets = 4;

}  // namespace

SeamCoverage seamCoverage(QSize size, const QPainterPath& home, const QPainterPath& seams, double width) {
  return coverageOfDrawing(size, [&](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(home, Qt::ReplaceClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(QColor(255, 255, 255)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(seams);
  });
}

// The reference holds until the next call on this thread, which may move or drop its entry.
const PuzzleSeams& keptPuzzleSeams(QSize size, const std::vector<std::uint8_t>& homeKey, const QPainterPath& home,
                                   const QPainterPath& seams, double width) {
  thread_local std::deque<KeptSeams> kept;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    // The paths themselves are not compared, so size, width and homeKey together must determine
    // home and seams.
    if (it->size != size || it->width != width || it->key != homeKey) continue;
    if (it != kept.begin()) {
      KeptSeams hit = std::move(*it);
      kept.erase(it);
      kept.push_front(std::move(hit));
    }
    return kept.front().seams;
  }
  // Only the stroke path moves, by 1 pixel each way for width 2; the clip stays on home.
  KeptSeams made{size, width, homeKey,
                 {seamCoverage(size, home, seams.translated(0.5 * width, 0.5 * width), width),
                  seamCoverage(size, home, seams, width)}};
  kept.push_front(std::move(made));
  if (kept.size() > kKeptSets) kept.pop_back();
  return kept.front().seams;
}

}  // namespace kd
