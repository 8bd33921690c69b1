#pragma once

// Shared pieces of the audio tests: the catalogue rows the chain reads its values from, installed
// once before the process-wide catalogue is built, and signal makers.

#include <QString>

#include <map>
#include <vector>

#include "model/clip.h"

namespace kd::test {

// Installs the basic audio rows and the voice rows as the catalogue's Audio part (once per process).
void installAudioCatalogue();

// Interleaved stereo signals.
std::vector<float> constantSignal(int frames, float value);
std::vector<float> stereoSine(int frames, int rate, double hz, double amplitude, double phase = 0.0);
std::vector<float> whiteNoise(int frames, double amplitude, unsigned seed);
// Roughly -3 dB per octave, peaks well below full scale.
std::vector<float> pinkNoise(int frames, unsigned seed);

// A clip with the given audio effects (type, values), each with a fixed instance id "fx<N>".
Clip clipWithEffects(const std::vector<std::pair<QString, std::map<QString, double>>>& effects);

// Root mean square of samples [from, to) of one channel (0, 1) or both (-1).
double rms(const std::vector<float>& samples, int fromFrame, int toFrame, int channel = -1);
double toDb(double linear);

}  // namespace kd::test
