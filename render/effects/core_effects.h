#pragma once

// The core catalogue part: 24 video rows in the categories "Color", "Blur & Sharpen", "Stylize"
// and "Transform" (colour basics and corrections, LUT, blur, sharpen, denoise, vignette, opacity,
// the four rows the compositor draws itself, crop, the 360° view and transform). The first seven
// rows are hidden: clips can carry them, the user's lists leave them out. Texts are English; the
// catalogue builder translates them. Any thread; no state.

#include "render/effect_catalogue.h"

namespace kd {

EffectCatalogue coreEffectsCatalogue();

}  // namespace kd
