#pragma once

// The classic transition pack: nineteen kinds drawn on the renderer's canvas with its painter, the
// last drawer the renderer tries. This file holds the entry and the drawing routines the kinds share;
// the kinds live in files of their own (classic_turns.h: the 3D turns; classic_shapes.h: the shape
// reveals; classic_camera.h: the camera and light kinds; classic_kernels.h: the per-pixel kinds).
//
// Threads: runs on the caller's thread with its own canvas; quads are sampled in row bands on the
// shared effects pool. Nothing fails: degenerate geometry draws nothing.

#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QString>

class QPainter;
class QPainterPath;

namespace kd {

struct Transition;

// The values every classic kind derives from its inputs.
struct ClassicFrame {
  ClassicFrame(QImage& canvas, const QImage& from, const QImage& to, double p);
  QImage& canvas;
  const QImage& from;
  const QImage& to;
  double p;       // linear progress, 0..1
  double e;       // eased progress p^2 (3 - 2p)
  int Wi, Hi;     // canvas size
  double W, H;    // the same as doubles
  double cx, cy;  // the centre
  double D;       // the diagonal
};

// The nineteen ids of the pack (exact, case-sensitive).
bool isClassicTransition(const QString& type);

// Draws the transition's kind on the canvas through painter (open on canvas, which is transparent,
// ARGB32 premultiplied, F's size; smooth pixmap transform on, opacity 1, no transform) and answers
// true; false with nothing drawn for an id that is not the pack's.
// p: progress clamped to 0..1.
bool renderClassicTransition(QPainter& painter, QImage& canvas, const QImage& from, const QImage& to,
                             const Transition& transition, double p);

// Draws the part source of image (all of it when source is not valid) mapped onto quad, whose points
// take the source's top-left, top-right, bottom-right and bottom-left corners. shade (0..1) darkens
// the colour and keeps the coverage; the painter's opacity applies. Nothing for a quad that has no
// projective map.
void drawImageQuad(QPainter& painter, const QImage& image, const QPolygonF& quad, QRect source, double shade);

// F everywhere and T inside path, with an antialiased edge.
void revealThroughPath(QPainter& painter, const QImage& from, const QImage& to, const QPainterPath& path);

}  // namespace kd
