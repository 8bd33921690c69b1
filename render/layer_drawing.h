#pragma once

// Puts one clip picture on the canvas of a sequence render: placed by the clip's transform at the
// frame, with its opacity and blend mode, and the four effects the compositor draws itself instead
// of running them on the picture: "blur_fill" (a blurred copy filling the canvas behind the clip),
// "drop_shadow", "corner_pin" (the picture's corners moved freely) and "movement_blur" (the clip's
// own motion smeared over a fraction of a frame).
//
// Runs on the thread of the render that owns the canvas painter. The blend table is built once
// (thread-safe) and only read afterwards.

#include <QPainter>
#include <QString>

namespace kd {

class RenderContext;
struct Clip;
struct ClipPicture;
struct Sequence;

// Draws on the canvas painter, which comes with an identity transform, full opacity, SourceOver and
// the render's hints, and is left so. frame: the timeline frame; scale: output pixels per canvas unit.
void drawLayer(RenderContext& context, QPainter& canvas, const Sequence& sequence, const Clip& clip,
               const ClipPicture& picture, qint64 frame, double scale);

// The composition mode of a blend mode id ("multiply", "screen", "overlay", "darken", "lighten",
// "color_dodge", "color_burn", "hard_light", "soft_light", "difference", "exclusion", "add"); exact,
// case-sensitive; SourceOver for any other id and the empty one.
QPainter::CompositionMode blendModeFromName(const QString& id);

}  // namespace kd
