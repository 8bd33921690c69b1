#pragma once

// The classic pack's 3D turns, drawn with a simple perspective from quads: "cube" (turns to the next
// side), "doors" (the picture opens like two doors towards the viewer), "flip" (flips like a card)
// and "fold" (folds away upwards like a sheet). Every face goes through drawImageQuad. Where no face
// covers the canvas it stays transparent, so the tracks below show through. Any thread.

#include <QString>

#include "render/transitions/classic_transitions.h"

class QPainter;

namespace kd {

// Draws "cube", "doors", "flip" or "fold" and answers true; false and nothing drawn for any other id.
bool drawClassicTurn(QPainter& painter, const QString& type, const ClassicFrame& frame);

}  // namespace kd
