#pragma once

// Drawing routines shared by the element painters of every catalogue part. Lengths are in the
// painter's drawing space (1080-line units). Pure functions of their arguments; any thread (the
// element font family is chosen once per process under a thread-safe guard; the words' layouts and
// the sticker strokes' outlines are kept per thread, element_stroke_cache.h).

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

class QPainter;

namespace kd {

// A repeatable pseudo-random value in 0..1 of two small seeds (an index and a salt or frame).
double elementNoise(quint32 a, quint32 b);
// A closed star of `points` points centred on the origin, the first point straight up; empty for
// points <= 0.
QPainterPath starPath(int points, double outerRadius, double innerRadius);
// A heart about 0.91 size wide and 0.80 size high round the origin, tip at (0, 0.35 size).
QPainterPath heartPath(double size);
// The first `fraction` (0..1) of the path by length as a polyline of max(2, ceil(96 fraction)) + 1
// points; empty for fraction <= 0 or an empty path.
QPainterPath partialPath(const QPainterPath& path, double fraction);
// Three black passes of the path, the farthest (offset x 1.75, alpha / 4) first, the nearest
// (offset x 1.25, alpha / 2) last. Leaves the painter's state as it was.
void drawPathShadow(QPainter& painter, const QPainterPath& path, QPointF offset, int alpha);
// The hand-drawn outline: a black drop 5 units down (width + 8), a white rim (width + 7), then the
// colour at `width`; round caps and joins, no fill. Leaves the painter's state as it was.
void drawStickerStroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width);
// The element words' font: the first installed of a few bold display families, else the system font.
QFont elementFont(bool italic, int weight, double pixelSize);
// The words centred in rect, shrunk by 0.9 steps (at most 12) until they fit its width, then drawn
// even if still too wide (never clipped); an outline of outlineWidth when `outline` is valid and
// outlineWidth > 0. Nothing for an empty text. Leaves the painter's state as it was. Returns the
// number of shrink steps taken (0..12).
int drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, const QColor& fill,
                   const QColor& outline, bool italic, double pixelSize, double outlineWidth, int weight);

}  // namespace kd
