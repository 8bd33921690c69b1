#pragma once

// The seams of "puzzle_fall" round the pieces still at home. Filling the antialiased stroke of every
// home piece's outline is most of a frame's time, yet those pieces do not move: for one picture size
// and one set of home pieces the strokes' coverage is the same every frame, only the pen's alpha and
// the picture under it change. The coverage is taken once from the raster engine itself (an opaque
// pen on transparent black leaves exactly its coverage in alpha) and blended as its solid fill
// blends, so the bytes are the painter's (held by test_render_transitions).

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <cstdint>
#include <vector>

namespace kd {

// The pixels one antialiased stroke touches, in rising order, with their coverage (1..255).
struct SeamCoverage {
  std::vector<std::uint32_t> offsets;  // y * width + x
  std::vector<std::uint8_t> coverage;
};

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

// Blends `colour` (premultiplied) over `image` (ARGB32 premultiplied) at each covered pixel as the
// raster engine's solid source-over fill does with that span coverage.
void blendSeamCoverage(QImage& image, const SeamCoverage& seam, QRgb colour);

}  // namespace kd
