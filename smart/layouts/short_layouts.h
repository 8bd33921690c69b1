#pragma once

// The layouts of a tall short made from landscape video, run inside Make a Short's own edit on a
// sequence that already has its 9:16 picture size: every clip whole over a blurred copy of itself, or
// a facecam band across the top above the whole clip. Both work on every video track and, recursively,
// on the compound clips' sequences; neither fails.
//
// Thread: GUI thread, on the edit's copy of the sequence.

#include <QRectF>

#include <map>

#include "smart/layouts/layout_blocks.h"

namespace kd {

struct Sequence;

// Every media clip centred at scale 1 with a "blur_fill" (an existing one keeps its values).
void applyBlurFillBackground(Sequence& sequence, const std::map<QString, double>& blurFillDefaults);
// For each video track from the top down, a new track right above it with a cropped copy of every media
// clip's facecam box (fractions of the source picture) covering a full-width band of 0.2 .. 0.5 of the
// height; the clip itself covers the part below. A track that receives no copy is not kept.
void arrangeFacecamAbove(Sequence& sequence, const QRectF& facecamBox, const MediaSizeLookup& sizes,
                         const LayoutEffectDefaults& defaults);

}  // namespace kd
