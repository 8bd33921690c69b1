#pragma once

// The catalogue entry of automatic colour, handed to the effect catalogue as its AutoColor part at
// start-up (stabilisation's lives in motion/stabilize_effect.h). It renders through applyAutoColor
// (smart/color/auto_color.h).

#include "render/effect_catalogue.h"

namespace kd {

// "auto_color" (category "Color") with its nine correction settings.
EffectCatalogue autoColorEffectDefinition();

}  // namespace kd
