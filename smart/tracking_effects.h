#pragma once

// The catalogue entries of stabilisation and automatic colour, handed to the effect catalogue as its
// Stabilize and AutoColor parts at start-up. Definitions only: until the camera-path analysis and
// the colour solvers exist they carry no apply function, so the compositor leaves them out.

#include "render/effect_catalogue.h"

namespace kd {

// "stabilize" (category "Transform") with its "smoothness" and "fill" settings.
EffectCatalogue stabilizeEffectDefinition();
// "auto_color" (category "Color") with its nine correction settings.
EffectCatalogue autoColorEffectDefinition();

}  // namespace kd
