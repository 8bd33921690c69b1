#pragma once

// A filled or outlined path cut into pieces whose pixels cannot touch. The rasterizer's work grows
// faster than the size of the path (a long two-line caption costs over twice its words drawn one by
// one), while pieces with no pixel in common come out exactly as the whole path does: the strokes
// and fills of a caption are laid down piece by piece.

#include <QPainterPath>
#include <QTransform>

#include <vector>

namespace kd {

// The path's subpaths gathered into pieces, each the union of the subpaths whose device pixels,
// reach units around their outlines (half a pen) and a pixel of edge, overlap. The pieces keep the
// path's fill rule and their subpaths' order; one piece when all of them touch, none for an empty
// path.
std::vector<QPainterPath> separatePathPieces(const QPainterPath& path, double reach, const QTransform& device);

}  // namespace kd
