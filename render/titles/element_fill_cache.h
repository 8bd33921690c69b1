#pragma once

// Fills of solid colour that element painters draw again frame after frame in the same place: a
// shadow of a shape that does not move, the kept outline of a word that stands still. The raster
// engine's coverage of such a fill is the same every time (kept_coverage.h), so the second time it
// is taken and kept, and from then on the colour is blended through it without rasterising (held
// against the painter by test_render_elements).
//
// Threads: each thread keeps its own (element_caches.h), bounded in entries and bytes.

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace kd {

// Fills path with colour and no pen, as painter.fillPath would, through kept coverage where the
// painter allows it: a premultiplied ARGB32 picture as device, no clip, source-over at full opacity.
void drawKeptFill(QPainter& painter, const QPainterPath& path, const QColor& colour);

// Tests: forget what this thread keeps.
void clearElementFillCache();

}  // namespace kd
