#pragma once

// The classic pack's camera and light kinds, drawn with the painter alone: "stretch" (the picture
// stretches sideways and the next one snaps in), "shake" (a camera shake with a jolt at the cut),
// "tv" (a television switches off to a line and on again) and "light_leak" (warm light washes over a
// crossfade). The first three show F before p = 0.5 and T from it on; where the moved picture does
// not reach, the canvas stays transparent so the tracks below show. Any thread; nothing fails.

#include <QString>

#include "render/transitions/classic_transitions.h"

class QPainter;

namespace kd {

// Draws one of the four kinds and answers true; false and nothing drawn for any other id.
bool drawClassicCamera(QPainter& painter, const QString& type, const ClassicFrame& frame);

// The pose index of "shake" at p: lround(40 p), so 41 poses over the transition.
int shakeStep(double p);

}  // namespace kd
