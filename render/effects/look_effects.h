#pragma once

// The looks part: 20 video rows, ten colour looks of category "Looks" (black & white to hue
// shift) and ten treatments of category "Stylize" (posterize to neon edges). Their callables are
// in look_colour_effects.h and look_treatments.h. Texts are English; the catalogue builder
// translates them. Any thread; no state.

#include "render/effect_catalogue.h"

namespace kd {

EffectCatalogue looksEffectsCatalogue();

// The looks share the catalogue's `amountParameter` (render/effect_catalogue.h).

}  // namespace kd
