#pragma once

// The distort, light, blur and weather part: 8 rows (fisheye, twirl, kaleidoscope, tilt-shift,
// lens flare, bokeh, rain, snow). The warps are in distort_effects.h; the four painted rows are
// below. Particles keep no state: each one's place, size and colour come from its index, fixed
// salts and the effect-local time, and their counts are capped (bokeh 200, rain and snow 1500).
// QPainter on the calling thread; any thread; nothing fails.

#include <QImage>

#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

EffectCatalogue weatherEffectsCatalogue();

void applyLensFlare(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyBokeh(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyRain(QImage& picture, const EffectValues& values, const EffectContext& context);
void applySnow(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
