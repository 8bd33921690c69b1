/*
 * Supplies the building blocks of the computed sounds: noise, waveforms, envelopes, a filter,
 * panning, whole notes and a reverb. A frequency advances a phase, the phase gives a waveform
 * value, and that value is shaped by an envelope and added to the left and right channels. Because
 * frames are added and not overwritten, layers can be mixed in any order. Noise, phase and filter
 * state belong to the caller and carry over from one sample to the next. The reverb comes last, as
 * it works on the finished dry buffer.
 */
#include "ui/library/sounds/sound_synthesis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kd {

// `state` must not be 0, or it stays 0 and the result is always -1. From 1 it moves to 270369,
// which gives about -0.99987.
double synthNoise(uint32_t& state) {
  uint32_t s = state;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  state = s;
  return double(s) / 4294967295.0 * 2.0 - 1.0;
}

// Returns the phase after the step, so a fresh oscillator does not start at exactly 0. One
// subtraction is enough for frequencies up to kSynthRate.
double SynthPhase::advance(double frequency) {
  phase += kTwoPi * frequency / kSynthRate;
  if (phase > kTwoPi) phase -= kTwoPi;
  return phase;
}

double softSquare(double phase) { return std::tanh(4.0 * std::sin(phase)); }

double sawWave(double phase) {
  const double x = phase / kTwoPi;
  return 2.0 * (x - std::floor(x)) - 1.0;
}

double gate(double t, double start, double end, double ramp) {
  if (t < start || t > end) return 0.0;
  return std::min((end - t) / ramp, std::min((t - start) / ramp, 1.0));
}

double midiFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

double harmonicStack(double phase, int harmonics, double weight) {
  double sum = 0.0;
  double weights = 0.0;
  double w = 1.0;
  for (int k = 1; k <= harmonics; ++k) {
    sum += w * std::sin(k * phase);
    weights += w;
    w *= weight;
  }
  // Dividing by the summed weights keeps the level steady: three harmonics at a weight of 0.5 are
  // divided by 1 + 0.5 + 0.25 = 1.75.
  return weights > 0.0 ? sum / weights : 0.0;
}

// Sets only the coefficients and keeps the past samples, so a filter can be retuned in the middle
// of a sound. `q` must not be 0. The clamp holds the frequency below half the sample rate.
void Biquad::design(double frequency, double q, int kind) {
  const double f0 = std::clamp(frequency, 20.0, 21600.0);
  const double w0 = kTwoPi * f0 / kSynthRate;
  const double alpha = std::sin(w0) / (2.0 * q);
  const double c = std::cos(w0);
  const double a0 = 1.0 + alpha;
  if (kind == 0) {
    b0 = b2 = (1.0 - c) / 2.0 / a0;
    b1 = (1.0 - c) / a0;
  } else if (kind == 1) {
    b0 = b2 = (1.0 + c) / 2.0 / a0;
    b1 = -(1.0 + c) / a0;
  } else {
    b0 = alpha / a0;
    b1 = 0.0;
    b2 = -alpha / a0;
  }
  a1 = -2.0 * c / a0;
  a2 = (1.0 - alpha) / a0;
}

void Biquad::lowPass(double frequency, double q) { design(frequency, q, 0); }
void Biquad::highPass(double frequency, double q) { design(frequency, q, 1); }
void Biquad::bandPass(double frequency, double q) { design(frequency, q, 2); }

// Expects each sample once and in order, so separate signals need separate filters. The older
// values are shifted first, or x2 and y2 would receive the newest ones.
double Biquad::process(double x) {
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

void addCentred(SynthBuffer& buffer, int64_t i, double v) {
  if (i < 0 || i >= buffer.frames) return;
  buffer.left[size_t(i)] += v;
  buffer.right[size_t(i)] += v;
}

void panInto(SynthBuffer& buffer, int64_t i, double v, double q) {
  if (i < 0 || i >= buffer.frames) return;
  // The middle is exact: the cosine law would put it one rounding step away from v.
  if (q == 0.0) {
    addCentred(buffer, i, v);
    return;
  }
  // The squares of the two gains add up to 2 at any q, so loudness holds while a sound moves: -1
  // gives 1.414 left and 0 right, 0.5 gives 0.541 and 1.307.
  const double theta = (std::clamp(q, -1.0, 1.0) + 1.0) * kTwoPi / 8.0;
  buffer.left[size_t(i)] += std::sqrt(2.0) * std::cos(theta) * v;
  buffer.right[size_t(i)] += std::sqrt(2.0) * std::sin(theta) * v;
}

// Harmonic l starts at 1/l of the level and dies l times as fast, so the tone dulls as it fades;
// the 4 ms rise avoids a click.
double pluckNote(double frequency, double decay, double gain, double u) {
  double sum = 0.0;
  for (int l = 1; l <= 5; ++l) sum += std::exp(-l * u / decay) * std::sin(kTwoPi * frequency * l * u) / l;
  return gain * std::min(u / 0.004, 1.0) * sum;
}

void addPluck(SynthBuffer& buffer, int64_t first, int64_t frames, double frequency, double decay, double gain,
              double q) {
  const int64_t last = std::min<int64_t>(first + frames, buffer.frames);
  // A note may begin before the buffer: with first = -480, frame 0 plays it from u = 0.01.
  for (int64_t i = std::max<int64_t>(first, 0); i < last; ++i) {
    const double u = double(i - first) / kSynthRate;
    panInto(buffer, i, pluckNote(frequency, decay, gain, u), q);
  }
}

void addPadChord(SynthBuffer& buffer, const PadChord& pad) {
  const size_t notes = pad.midiNotes.size();
  if (notes == 0) return;
  std::vector<double> frequencies;
  for (double note : pad.midiNotes) frequencies.push_back(midiFrequency(note));
  // Two oscillators per note, 0.3% above and below it, beat slowly against each other: 441.32 and
  // 438.68 Hz for 440. Their phases must last across frames.
  std::vector<SynthPhase> phases(notes * 2);
  const int64_t length = std::llround(pad.end * kSynthRate);
  for (int64_t k = 0; k < length && pad.first + k < buffer.frames; ++k) {
    const double u = double(k) / kSynthRate;
    double sum = 0.0;
    for (size_t j = 0; j < notes; ++j) {
      sum += harmonicStack(phases[2 * j].advance(1.003 * frequencies[j]), 6, pad.weight);
      sum += harmonicStack(phases[2 * j + 1].advance(0.997 * frequencies[j]), 6, pad.weight);
    }
    const double value = sum / double(2 * notes) * pad.gain * std::min(u / pad.attack, 1.0) *
                         std::min((pad.end - u) / pad.release, 1.0);
    panInto(buffer, pad.first + k, value, 0.2 * std::sin(1.3 * u));
  }
}

namespace {

constexpr std::array<int, 8> kCombLengths{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllPassLengths{556, 441, 341, 225};
// The classic tunings are for 44100 Hz.
constexpr double kRateScale = 1.08843537414966;

// A ring buffer whose `pos` marks the oldest sample, which is read before it is overwritten. Only
// the combs use `memory`.
struct DelayLine {
  std::vector<double> line;
  size_t pos = 0;
  double memory = 0.0;
  explicit DelayLine(int length) : line(size_t(length), 0.0) {}
  void step() {
    if (++pos >= line.size()) pos = 0;
  }
};

// One pass of eight parallel combs into four all-passes over the dry mix.
std::vector<double> reverbPass(const SynthBuffer& buffer, bool right, double feedback, double damp) {
  const std::array<int, 12> lengths = synthReverbDelays(right);
  std::vector<DelayLine> combs;
  std::vector<DelayLine> allPasses;
  for (size_t i = 0; i < kCombLengths.size(); ++i) combs.emplace_back(lengths[i]);
  for (size_t i = kCombLengths.size(); i < lengths.size(); ++i) allPasses.emplace_back(lengths[i]);
  std::vector<double> wet(size_t(buffer.frames), 0.0);
  for (size_t i = 0; i < wet.size(); ++i) {
    const double x = (buffer.left[i] + buffer.right[i]) * 0.015;
    double sum = 0.0;
    for (DelayLine& comb : combs) {
      const double out = comb.line[comb.pos];
      // Smoothing the fed-back sample makes high tones die sooner than low ones.
      comb.memory = comb.memory * damp + out * (1.0 - damp);
      comb.line[comb.pos] = comb.memory * feedback + x;
      comb.step();
      sum += out;
    }
    for (DelayLine& allPass : allPasses) {
      const double o = allPass.line[allPass.pos];
      // Stores the incoming sum, so this must come before the next line replaces it.
      allPass.line[allPass.pos] = o * 0.5 + sum;
      sum = o - sum;
      allPass.step();
    }
    wet[i] = sum;
  }
  return wet;
}

}  // namespace

std::array<int, 12> synthReverbDelays(bool right) {
  // The right channel's delays are longer, so the two tails differ and sound wide: the first comb
  // has 1214 samples on the left and 1239 on the right.
  const int spread = right ? 23 : 0;
  std::array<int, 12> lengths{};
  for (size_t i = 0; i < kCombLengths.size(); ++i) lengths[i] = int((kCombLengths[i] + spread) * kRateScale);
  for (size_t i = 0; i < kAllPassLengths.size(); ++i)
    lengths[kCombLengths.size() + i] = int((kAllPassLengths[i] + spread) * kRateScale);
  return lengths;
}

void synthReverb(SynthBuffer& buffer, double roomSize, double damping, double wet) {
  // Stays at or below 0.98, because with a feedback of 1 the tail would not fade.
  const double feedback = roomSize < 0.0 ? 0.7 : roomSize > 1.0 ? 0.98 : 0.7 + 0.28 * roomSize;
  const double damp = damping < 0.0 ? 0.0 : damping > 1.0 ? 0.4 : 0.4 * damping;
  const double wetGain = wet < 0.0 ? 0.0 : wet > 1.0 ? 3.0 : 3.0 * wet;
  // Both passes read the dry buffer, so the wet signals are added only after both are made.
  const std::vector<double> wetLeft = reverbPass(buffer, false, feedback, damp);
  const std::vector<double> wetRight = reverbPass(buffer, true, feedback, damp);
  for (size_t i = 0; i < wetLeft.size(); ++i) {
    buffer.left[i] += wetLeft[i] * wetGain;
    buffer.right[i] += wetRight[i] * wetGain;
  }
}

// The settings are captured by value, so the result can be stored. An empty `inner` is skipped and
// the reverb runs on the buffer as it is.
SynthFunction withReverb(SynthFunction inner, double roomSize, double damping, double wet) {
  return [inner = std::move(inner), roomSize, damping, wet](SynthBuffer& buffer, uint32_t& state) {
    if (inner) inner(buffer, state);
    synthReverb(buffer, roomSize, damping, wet);
  };
}

}  // namespace kd
