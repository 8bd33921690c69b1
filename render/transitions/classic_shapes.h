#pragma once

// The classic pack's shape reveals: T shows through growing shapes while F stays in place. "star",
// "diamond", "heart" and "bubbles" reveal through a clip path; "checker" and "blinds" copy growing
// rectangles of T over F in place. Any thread; nothing fails.

#include <QString>

#include "render/transitions/classic_transitions.h"

class QPainter;

namespace kd {

// Draws one of the six kinds and answers true; false and nothing drawn for any other id.
bool drawClassicShape(QPainter& painter, const QString& type, const ClassicFrame& frame);

// The checkerboard's row count for a W x H picture: 8·H/W rounded, at least 2 (8 columns always).
int checkerRows(double W, double H);

}  // namespace kd
