#pragma once

// The catalogue entries of stabilisation and automatic colour, handed to the effect catalogue as its
// Stabilize and AutoColor parts at start-up. Automatic colour renders through applyAutoColor
// (smart/color/auto_color.h); until the camera-path analysis exists, stabilisation carries no apply
// function, so the compositor leaves it out.

#include "render/effect_catalogue.h"

namespace kd {

// "stabilize" (category "Transform") with its "smoothness" and "fill" settings.
EffectCatalogue stabilizeEffectDefinition();
// "auto_color" (category "Color") with its nine correction settings.
EffectCatalogue autoColorEffectDefinition();

}  // namespace kd
