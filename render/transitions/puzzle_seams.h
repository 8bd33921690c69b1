#pragma once

// The seams of "puzzle_fall" round the pieces still at home. Filling the antialiased stroke of every
// home piece's outline is most of a frame's time, yet those pieces do not move: for one picture size
// and one set of home pieces the strokes' coverage is the same every frame, only the pen's alpha and
// the picture under it change, so it is kept (kept_coverage.h; held by test_render_transitions).

#include <QPainterPath>

#include <cstdint>
#include <vector>

#include "render/kept_coverage.h"

namespace kd {

using SeamCoverage = KeptCoverage;

// The coverage of stroking `seams` with a solid pen of width `width` (square caps, bevel joins) under
// the clip `home`, on a picture of `size`.
SeamCoverage seamCoverage(QSize size, const QPainterPath& home, const QPainterPath& seams, double width);

// The two seam strokes (the light one moved by half a width, then the dark one) of the home set
// `homeKey` (one byte a piece, 1 at home), kept in this thread's cache; made on a miss.
struct PuzzleSeams {
  SeamCoverage light, dark;
};
const PuzzleSeams& keptPuzzleSeams(QSize size, const std::vector<std::uint8_t>& homeKey, const QPainterPath& home,
                                   const QPainterPath& seams, double width);

}  // namespace kd
