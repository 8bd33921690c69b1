#pragma once

// The catalogue rows of the five voice effects ("audio.voice", "audio.pitch", "audio.eq10",
// "audio.reverb", "audio.echo") and the three preset tables behind their choices: voice presets,
// equaliser styles and reverb spaces. The processing is in the processors (audio_processor.h).
//
// Thread: any. The name lists are built once, on first use (thread-safe), and then never change;
// the numeric tables are constants.

#include <QStringList>

#include <array>

#include "render/effect_catalogue.h"

namespace kd {

// "Chipmunk", "Deep voice", "Monster", "Robot", "Radio", "Telephone", "Alien", "Child", "Cave"; an
// "audio.voice" instance's "voice" setting indexes this list (only "Deep voice" is translated).
const QStringList& voicePresets();
// The eleven equaliser styles, "Flat" first; "style" of "audio.eq10" indexes it.
const QStringList& eqPresets();
// "Small room", "Room", "Hall", "Cathedral", "Plate"; "space" of "audio.reverb" indexes it.
const QStringList& reverbPresets();

inline constexpr int kEqBandCount = 10;
// Band gains in dB of each equaliser style, in eqPresets order (bands 31 Hz .. 16 kHz).
const std::array<std::array<double, kEqBandCount>, 11>& eqPresetGains();

struct ReverbSpace {
  double room;     // comb feedback before the size factor
  double damping;  // comb damping
  double width;    // stereo width
};
// In reverbPresets order.
const std::array<ReverbSpace, 5>& reverbSpaces();

// An audio row: category "Audio", kind audio, not drawn by the compositor, no card flags, no apply
// callable, built-in and visible. id and name are Latin-1, the description UTF-8.
EffectDefinition makeAudioEffectDefinition(const char* id, const char* name, const char* description,
                                           std::vector<EffectParameter> parameters);

// choiceParameter with its default at defaultIndex.
EffectParameter makeChoiceParameter(const QString& id, const QString& label, const QStringList& choices,
                                    int defaultIndex);

// The five voice effect rows in catalogue order, with English texts; the Audio part of the catalogue
// appends copies of them after the basic audio effects.
EffectCatalogue voiceEffectsCatalogue();

// The catalogue's Audio part until the basic audio effects have their own: the voice rows and a
// stand-in "audio.denoise" row, so that noise reduction can be added and tuned.
EffectCatalogue voiceAndNoiseEffectDefinitions();

}  // namespace kd
