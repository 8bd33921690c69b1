#pragma once

// The catalogue entry of automatic colour, handed to the effect catalogue as its AutoColor part at
// start-up (stabilisation's lives in motion/stabilize_effect.h). A definition only: until the colour
// solvers exist it carries no apply function, so the compositor leaves it out.

#include "render/effect_catalogue.h"

namespace kd {

// "auto_color" (category "Color") with its nine correction settings.
EffectCatalogue autoColorEffectDefinition();

}  // namespace kd
