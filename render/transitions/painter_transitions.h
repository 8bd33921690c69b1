#pragma once

// The transition kinds the renderer draws itself with plain QPainter calls on its canvas: "dip",
// "slide", "push", "clock", "flash", "split", "zoom", "spin", "whip" and "zoom_through". Where no
// picture is drawn the canvas stays transparent, so a transition on an upper track leaves the
// tracks below it visible. The renderer draws "dip" with a kernel of the same bytes (kernel_transitions.h);
// its painter form here is the plain one that kernel is held to. Any thread; nothing fails.

#include <QImage>
#include <QString>

class QPainter;

namespace kd {

struct Transition;

// What a painter kind draws from.
struct PainterTransitionFrame {
  const QImage* from = nullptr;  // ARGB32 premultiplied, the canvas size
  const QImage* to = nullptr;
  double p = 0.0;                // progress clamped to 0..1
  int direction = 0;             // "direction" as read ("split" opens sideways below 2)
  double dx = 1.0, dy = 0.0;     // the direction's unit motion vector
  QString color;                 // the transition's colour text ("dip")
};

// True for the ten painter kind ids (exact, case-sensitive).
bool isPainterTransition(const QString& type);

// Draws the kind on the painter (open on a transparent canvas of the pictures' size, smooth pixmap
// transform on, opacity 1, no transform) and answers true; false and nothing drawn for another id.
bool drawPainterTransition(QPainter& painter, const QString& type, const PainterTransitionFrame& frame);

}  // namespace kd
