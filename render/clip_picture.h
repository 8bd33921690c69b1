#pragma once

// One clip's picture at one timeline frame, untransformed, in the clip's own coordinates: a decoded
// video frame or still, the offline card of missing media, a title, an animated element or the
// rendered nested sequence of a compound clip, with (in this order) the 360-degree view, slow-motion
// frame blending, the cut-out matte, the clip's effect stack, its masks, the gain-map conversion and,
// at full quality, a crop-and-upscale step. Placing it on the canvas is layer_drawing.h's work.
//
// Runs on the render's thread, or on a global-pool thread for a transition's incoming clip. Reads
// only the immutable project and its arguments; decoders come from the context's pool per (media,
// slot). A render never fails: what cannot be drawn is left out and reported in problems.

#include <QImage>
#include <QRectF>
#include <QStringList>

#include "render/decoder_slot.h"

namespace kd {

class RenderContext;
struct Clip;
struct Project;
struct RenderOptions;
struct Sequence;

struct ClipPicture {
  QImage image;          // ARGB32 premultiplied once effects ran; may be null
  QRectF rect;           // where the image lies in clip space, canvas units, normally centred on the origin
  double scale = 1.0;    // image pixels per canvas unit
  bool visible = false;  // false when the clip contributes nothing
};

// The clip's picture. sequence: the sequence the clip lies in; scale: that sequence's output
// pixels per canvas unit; slot: the clip's decoder slot (its nested sequence's clips take slots
// under it); quality: 1 full, 0 fast; depth: 0 for the main sequence, +1 per nesting level.
ClipPicture renderClipPicture(RenderContext& context, const Project& project, const Sequence& sequence,
                              const Clip& clip, qint64 frame, double scale, const DecoderSlot& slot,
                              int quality, QStringList* problems, const RenderOptions& options, int depth);

}  // namespace kd
