#pragma once

// Stroke outlines and fitted-word layouts that element painters reuse between frames. Stroking a
// path with a wide round-joined pen (every glyph curve of an outlined word, the glow widths of a
// boiling line) costs about as much again as filling the outline, and the same path comes back
// frame after frame: a word only moves by the painter's transform, a static shape never changes,
// a boiling line changes every eighth of a second. The outline QPainterPathStroker makes for a pen
// is the one the raster engine makes and fills when it strokes, so filling a kept outline gives the
// same pixels (held by test_render_elements).
//
// Threads: every thread has caches of its own (element_caches.h), so drawing takes no lock and no
// QPainterPath is used by two threads at once (a path's lazily built drawing data is not
// thread-safe). Each cache is bounded in entries and bytes; the least recently used entry goes first.

#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

class QPainter;

namespace kd {

// The filled outline of `pen` stroked along `path` kept in this thread's cache, once the same path
// (bit for bit) and pen geometry come for the second time; null the first time (stroke it plainly).
// Only for pens strokeIsKeepable accepts. The pointer holds until the next call.
const QPainterPath* keptStrokeOutline(const QPainterPath& path, const QPen& pen);
// A solid, non-cosmetic pen more than a device pixel wide under the painter's transform: one whose
// stroke the raster engine draws as a fill of its outline (with a round cap, or along any path that
// is not only separate straight segments).
bool strokeIsKeepable(const QPainter& painter, const QPen& pen);
// The pixels of drawing path with pen and no brush, through a kept outline where the pen allows it.
// Leaves the painter's pen and brush as they were.
void drawKeptStroke(QPainter& painter, const QPainterPath& path, const QPen& pen);

// The path of words laid out by drawFittedText (element_drawing.h) with the shrink steps it took,
// and the outline of its last outline width.
struct FittedWords {
  QPainterPath path;
  int steps = 0;
  double outlineWidth = -1;
  QPainterPath outline;
};
// This thread's kept layout of `text` in `rect` at the font arguments, made by `layout` on a miss.
FittedWords& keptFittedWords(const QString& text, const QRectF& rect, bool italic, double pixelSize, int weight,
                             FittedWords (*layout)(const QString&, const QRectF&, bool, double, int));
// The outline of the words' path for `pen` (round caps and joins, solid), made once per outline width.
const QPainterPath& wordsOutline(FittedWords& words, const QPen& pen);

// Tests: forget what this thread keeps (the next draws build everything afresh).
void clearElementStrokeCaches();

}  // namespace kd
