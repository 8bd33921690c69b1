// The music stingers: plucked melodies and detuned pads, with a boom under the epic hit.

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/library/sounds/sound_generators.h"

namespace kd {

void synthStingSuspense(SynthBuffer& buffer, uint32_t&) {
  // The values are positional: notes, weight, gain, attack, end, release, first frame. Notes 50
  // and 51 clash a semitone apart while the pad swells for 2 s, and the 0.08 s release cuts it
  // short.
  addPadChord(buffer, PadChord{{50, 51, 62}, 0.55, 0.9, 2.0, 2.6, 0.08, 0});
}

void synthStingSuccess(SynthBuffer& buffer, uint32_t&) {
  addPadChord(buffer, PadChord{{60, 64, 67}, 0.7, 0.8, 0.02, 0.18, 0.05, 0});
  // Frame 9600 is 0.2 s, so this chord enters 20 ms after the first one ends.
  addPadChord(buffer, PadChord{{65, 69, 72, 77}, 0.7, 0.9, 0.03, 1.5, 0.6, 9600});
}

void synthStingSad(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<double, 4> kMelody{69, 67, 65, 64};
  for (size_t k = 0; k < kMelody.size(); ++k)
    addPluck(buffer, int64_t(21600 * k), 67200, midiFrequency(kMelody[k]), 0.6, 0.35, 0.0);
  // Enters at frame 64800, together with the fourth melody note (21600 * 3), and lasts 1.4 s, as
  // long as that note's 67200 frames.
  addPadChord(buffer, PadChord{{52, 57, 60}, 0.3, 0.35, 0.3, 1.4, 0.9, 64800});
}

void synthEpicHit(SynthBuffer& buffer, uint32_t& state) {
  SynthPhase boom;
  Biquad filter;
  filter.lowPass(1500.0, 0.8);
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // Falls from 80 to 38 Hz in 0.6 s, then holds.
    const double frequency = 80.0 * std::pow(0.475, std::clamp(t / 0.6, 0.0, 1.0));
    const double body = std::sin(boom.advance(frequency)) * 1.2 * std::min(t / 0.003, 1.0) * std::exp(-t / 0.7);
    const double noise = filter.process(synthNoise(state)) * std::min(t / 0.001, 1.0) * std::exp(-4.0 * t);
    addCentred(buffer, i, body + noise);
  });
  addPadChord(buffer, PadChord{{38, 45, 50, 57}, 0.6, 0.6, 0.02, 2.8, 2.0, 0});
}

}  // namespace kd
