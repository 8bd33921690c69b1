#pragma once

// Effect clips (adjustment clips): while one covers a frame, its effect stack runs on everything the
// tracks below it have drawn so far, mixed with the unchanged picture by the clip's opacity. Only
// the clip's enabled flag, opacity, effects and keyframes count; its position, scale, rotation,
// blend mode and masks do nothing.
//
// Runs on the sequence render's thread, on the canvas only that render owns (its painter closed).

#include <QImage>
#include <QStringList>

#include "model/frame_rate.h"

namespace kd {

struct Clip;

// Changes canvas (ARGB32 premultiplied afterwards) in place. scale: output pixels per canvas unit.
// gainMap: in the gain-map pass only effects that move pixels act, on the gain map. Effects missing
// from the catalogue are reported in problems (when given) and skipped.
void applyEffectClip(QImage& canvas, const Clip& clip, qint64 frame, QStringList* problems,
                     const FrameRate& rate, bool gainMap, double scale);

}  // namespace kd
