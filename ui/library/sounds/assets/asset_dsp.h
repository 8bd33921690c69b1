#pragma once

// Small building blocks of the generated recordings and music, on top of the synthesis primitives of
// the computed sounds: seeded random numbers, enveloped noise and tone bursts, a formant voice, and the
// finishing steps (edge silence, peak and loudness). Everything is deterministic from its arguments.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/library/sounds/sound_synthesis.h"

namespace kd::assets {

// The FNV-1a seed of an id, odd so the xorshift never sees 0 (the computed sounds' rule).
uint32_t seedOf(const std::string& id);

// Uniform in [0, 1) and in [lo, hi), advancing the state.
double uniform(uint32_t& state);
double between(uint32_t& state, double lo, double hi);

SynthBuffer makeBuffer(double seconds);

// The gains panInto applies at pan q, worked out once for a whole note rather than per sample.
struct PanGains {
  double left = 1.0;
  double right = 1.0;
  explicit PanGains(double q);
  void add(SynthBuffer& buffer, int64_t i, double v) const {
    if (i < 0 || i >= buffer.frames) return;
    buffer.left[size_t(i)] += left * v;
    buffer.right[size_t(i)] += right * v;
  }
};
int64_t frameAt(double seconds);

// Noise through a band-pass (centre, q), with an attack and an exponential decay (time constant),
// starting at `start` seconds, lasting `length` seconds, at pan q.
struct NoiseBurst {
  double start = 0.0;
  double length = 0.1;
  double centre = 1000.0;
  double q = 1.0;
  double attack = 0.002;
  double decay = 0.05;
  double gain = 1.0;
  double pan = 0.0;
  double lowPass = 0.0;  // an extra low-pass corner when above 0
};
void addNoiseBurst(SynthBuffer& buffer, const NoiseBurst& burst, uint32_t& state);

// A struck tone: partials at frequency x ratio[k] with gains and decays, a short attack.
struct Partial {
  double ratio;
  double gain;
  double decay;  // seconds (time constant)
};
void addStruck(SynthBuffer& buffer, double start, double length, double frequency,
               const std::vector<Partial>& partials, double gain, double pan, double attack = 0.003);

// A sine whose frequency glides from f0 to f1 (exponentially), with a linear attack and an exponential
// decay; a falling kick or a rising chirp.
void addGlide(SynthBuffer& buffer, double start, double length, double f0, double f1, double attack,
              double decay, double gain, double pan);

// A voiced sound: a pulse train at the pitch curve (f0 to f1 through fmid at the middle) through three
// formant band-passes gliding from the first vowel's formants to the second's, with breath noise.
struct Voice {
  double start = 0.0;
  double length = 0.3;
  double f0 = 200.0, fmid = 220.0, f1 = 180.0;
  double formantsFrom[3] = {700, 1200, 2600};
  double formantsTo[3] = {700, 1200, 2600};
  double breath = 0.15;
  double gain = 1.0;
  double pan = 0.0;
  double vibrato = 0.0;  // depth as a fraction of the pitch, at 5.5 Hz
};
void addVoice(SynthBuffer& buffer, const Voice& voice, uint32_t& state);

// Makes the first and last `quiet` seconds silent, then ramps over `ramp` seconds, so a decoded file
// starts and ends quietly with no fade of its own.
void quietEdges(SynthBuffer& buffer, double quiet, double ramp);

// Scales both channels so that the larger absolute sample is `peak`.
void normalisePeak(SynthBuffer& buffer, double peak);

// Interleaved floats of one channel (the left) or of both.
std::vector<float> interleave(const SynthBuffer& buffer, int channels);

}  // namespace kd::assets
