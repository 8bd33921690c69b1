#pragma once

// The audio catalogue part: the seven built-in audio effects (gain, three-band equaliser,
// compressor, limiter, noise reduction, noise gate, high-pass filter) followed by the voice rows
// of the audio library, in its order. Definitions only: kind audio, no apply or lut callable; the
// clip audio chain processes them by id. Texts are English; the catalogue builder translates them.
// Any thread; no state.

#include "render/effect_catalogue.h"

namespace kd {

EffectCatalogue audioEffectsCatalogue();

}  // namespace kd
