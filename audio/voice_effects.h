#pragma once

// The voice changer's presets and the catalogue entries of the voice changer ("audio.voice") and
// noise reduction ("audio.denoise"), so that the inspector's Audio tab can add and tune them before
// the audio effect packs exist. The definitions carry no processing yet: the mixdown passes their
// sound through unchanged.
//
// Thread: any (constant data).

#include <QStringList>

#include "render/effect_catalogue.h"

namespace kd {

// "Chipmunk", "Deep voice", "Monster", "Robot", "Radio", "Telephone", "Alien", "Child", "Cave"; only
// "Deep voice" is translated. An "audio.voice" instance's "voice" setting indexes this list.
QStringList voicePresets();

// "audio.voice" (voice: a choice of the presets; mix "Strength" %) and "audio.denoise" (strength
// "Strength" %, floor "Max reduction" dB), for the catalogue's Audio part.
EffectCatalogue voiceAndNoiseEffectDefinitions();

}  // namespace kd
