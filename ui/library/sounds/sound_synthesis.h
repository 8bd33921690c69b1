#pragma once

// The building blocks of the built-in sounds that are computed rather than recorded: the buffer a
// generator fills, the noise source, oscillators' helpers, biquad filters, pan, harmonic stacks, the
// pluck note, the pad chord and the room reverb. Everything runs at 48000 Hz in double precision and
// depends only on its arguments, so a sound comes out the same on every call and on any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kd {

constexpr int kSynthRate = 48000;
constexpr double kTwoPi = 6.283185307179586;

// What a generator fills: `frames` (at least 1) stereo frames, both channels zeroed on entry. A
// generator only adds into [0, frames); writes that would fall outside are skipped.
struct SynthBuffer {
  int32_t frames = 0;
  std::vector<double> left;
  std::vector<double> right;
};

// A sound's generator: fills the buffer, advancing the noise state (never 0) in place.
using SynthFunction = std::function<void(SynthBuffer& buffer, uint32_t& state)>;

// One xorshift (13, 17, 5) step of the state; returns a value in [-1, 1].
double synthNoise(uint32_t& state);

// A phase accumulator, advanced by 2 pi f / 48000 before every reading, so the first reading is not
// at phase 0.
struct SynthPhase {
  double phase = 0.0;
  double advance(double frequency);
};

double softSquare(double phase);  // tanh(4 sin(phase))
double sawWave(double phase);     // in [-1, 1)

// min(t / ramp ... ): the trapezoid that is 0 outside [start, end] with linear ramps at both ends.
double gate(double t, double start, double end, double ramp);

// The frequency of a MIDI note (69 = 440 Hz).
double midiFrequency(double note);

// K harmonics of one phase with weights r^(k-1), normalised so the weights sum to 1.
double harmonicStack(double phase, int harmonics, double weight);

// Direct-form-I biquad. A default one passes its input unchanged until it is designed; a redesign
// keeps the filter's memory. Corners are clamped to [20, 21600] Hz.
struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

  void lowPass(double frequency, double q);
  void highPass(double frequency, double q);
  void bandPass(double frequency, double q);  // 0 dB peak
  double process(double x);

 private:
  void design(double frequency, double q, int kind);
};

// Calls f(i, t, p) for every frame: its index, its time in seconds and its fraction of the sound.
template <typename F>
void forEachFrame(const SynthBuffer& buffer, F&& f) {
  const int64_t n = buffer.frames;
  for (int64_t i = 0; i < n; ++i) f(i, double(i) / kSynthRate, double(i) / double(n));
}

// Adds v at pan position q (-1 left, 0 both channels unchanged, +1 right) to frame i, if it exists.
void panInto(SynthBuffer& buffer, int64_t i, double v, double q);
void addCentred(SynthBuffer& buffer, int64_t i, double v);

// A plucked note of five decaying harmonics with a 4 ms attack, at local time u seconds.
double pluckNote(double frequency, double decay, double gain, double u);

// Adds a plucked note of `frames` frames from frame `first`, panned at q.
void addPluck(SynthBuffer& buffer, int64_t first, int64_t frames, double frequency, double decay, double gain,
              double q);

struct PadChord {
  std::vector<double> midiNotes;
  double weight = 0.5;   // harmonic weight r
  double gain = 1.0;
  double attack = 0.1;   // seconds
  double end = 1.0;      // seconds of the pad
  double release = 0.1;  // seconds
  int64_t first = 0;     // first frame
};

// Adds a detuned pad of the chord, panned slowly around the middle.
void addPadChord(SynthBuffer& buffer, const PadChord& pad);

// The reverb's delay lengths in frames on one side, its eight combs then its four all-passes: the
// classic 44100 Hz tunings (23 frames longer on the right) scaled to 48000 Hz and cut to whole frames.
std::array<int, 12> synthReverbDelays(bool right);

// Adds a Freeverb-style reverberated copy of the buffer to it; the tail past the end is lost.
void synthReverb(SynthBuffer& buffer, double roomSize, double damping, double wet);

// The inner generator followed by synthReverb with the three numbers.
SynthFunction withReverb(SynthFunction inner, double roomSize, double damping, double wet);

}  // namespace kd
