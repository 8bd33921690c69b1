#pragma once

// Saturation in float for the looks that end with one: each colour channel pushed away from its
// Rec. 709 luma by a factor (towards it below 1), unpremultiplied around it, rounded half up within
// the alpha; clear pixels stay. Eight opaque pixels a register with AVX2, the one-pixel operations
// lane by lane (no fused multiply-add), so both forms give the same bytes. Any thread; no state.

#include <QtGlobal>

#include "render/effects/pixel_form.h"

namespace kd {

quint32 saturatedInFloat(quint32 pixel, float factor);

// to[x] = saturatedInFloat(from[x]) for x in 0..width-1; to may be from.
void saturateRowInFloat(const quint32* from, quint32* to, int width, float factor, PixelForm form);

}  // namespace kd
