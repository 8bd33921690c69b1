#pragma once

// The emboss look of the looks part: a relief of the luma's diagonal slope in stone grey, mixed
// into the picture in the float colour pass (float_look_lanes.h). Converts the picture to
// premultiplied ARGB32 first, leaves fully transparent pixels alone and keeps every colour byte
// within its alpha. Row bands; any thread; no state; nothing fails.

#include <QImage>

#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

void applyEmboss(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
