/*
 * Builds sounds by adding notes into a stereo SynthBuffer. makeBuffer fixes the length, the add
 * functions mix on top of what is there and drop frames beyond the end, and interleave converts
 * the result to floats. Noise draws advance a state the caller passes along, so changing the order
 * of noisy calls changes the sound. Running normalisePeak after quietEdges gives the exact peak,
 * because scaling keeps silent edges silent while fading can lower the peak.
 */
#include "ui/library/sounds/assets/asset_dsp.h"

#include <algorithm>
#include <cmath>

namespace kd::assets {

uint32_t seedOf(const std::string& id) {
  uint32_t state = 2166136261u;
  for (const unsigned char c : id) {
    state ^= c;
    state *= 16777619u;
  }
  // Hashes that differ in the lowest bit alone end up with the same seed.
  return state | 1u;
}

double uniform(uint32_t& state) {
  // Shifts noise from -1..1 to 0..1; the last factor keeps the top end out, so a noise value of 1
  // gives 0.999999.
  return (synthNoise(state) + 1.0) * 0.5 * 0.999999;
}

double between(uint32_t& state, double lo, double hi) {
  return lo + (hi - lo) * uniform(state);
}

SynthBuffer makeBuffer(double seconds) {
  SynthBuffer buffer;
  // At least one frame, even for 0 seconds, so the buffer is never empty.
  buffer.frames = int32_t(std::max<int64_t>(1, std::llround(seconds * kSynthRate)));
  buffer.left.assign(size_t(buffer.frames), 0.0);
  buffer.right.assign(size_t(buffer.frames), 0.0);
  return buffer;
}

PanGains::PanGains(double q) {
  if (q == 0.0) return;  // the middle is exact, as in panInto
  // An angle from 0 at hard left to a quarter turn at hard right. The squared gains add up to 2
  // throughout, so loudness holds steady: hard left gives 1.414 and 0, and the middle would give 1
  // and 1.
  const double theta = (std::clamp(q, -1.0, 1.0) + 1.0) * kTwoPi / 8.0;
  left = std::sqrt(2.0) * std::cos(theta);
  right = std::sqrt(2.0) * std::sin(theta);
}

int64_t frameAt(double seconds) {
  return std::llround(seconds * kSynthRate);
}

void addNoiseBurst(SynthBuffer& buffer, const NoiseBurst& burst, uint32_t& state) {
  Biquad band;
  band.bandPass(burst.centre, burst.q);
  Biquad low;
  if (burst.lowPass > 0) low.lowPass(burst.lowPass, 0.707);
  const int64_t first = frameAt(burst.start);
  const int64_t count = frameAt(burst.length);
  const PanGains pan(burst.pan);
  for (int64_t k = 0; k < count; ++k) {
    // Stopping here also stops the noise draws, so a burst cut off by the buffer's end leaves a
    // different state for the next one.
    if (first + k >= buffer.frames) break;
    const double u = double(k) / kSynthRate;
    // The decay runs from the start, not from the end of the attack: with the defaults the level
    // peaks near 0.96 at 2 ms and is about 0.37 at 50 ms. attack must be above 0, or the first
    // frame divides 0 by 0.
    const double envelope = std::min(u / burst.attack, 1.0) * std::exp(-u / burst.decay);
    double v = band.process(synthNoise(state));
    if (burst.lowPass > 0) v = low.process(v);
    pan.add(buffer, first + k, v * envelope * burst.gain);
  }
}

void addStruck(SynthBuffer& buffer, double start, double length, double frequency,
               const std::vector<Partial>& partials, double gain, double pan, double attack) {
  const int64_t first = frameAt(start);
  const int64_t count = frameAt(length);
  const PanGains gains(pan);
  for (const Partial& partial : partials) {
    const double f = frequency * partial.ratio;
    // Leaves out partials at the edge of hearing and beyond: 8000 Hz with ratio 3 would be 24000
    // Hz.
    if (f >= 20000.0) continue;
    const double step = kTwoPi * f / kSynthRate;
    // The decay as a per-sample factor: cheaper than an exp per sample.
    const double fall = std::exp(-1.0 / (partial.decay * kSynthRate));
    double level = partial.gain * gain;
    for (int64_t k = 0; k < count && first + k < buffer.frames; ++k) {
      const double u = double(k) / kSynthRate;
      gains.add(buffer, first + k, level * std::min(u / attack, 1.0) * std::sin(step * double(k)));
      level *= fall;
    }
  }
}

void addGlide(SynthBuffer& buffer, double start, double length, double f0, double f1, double attack,
              double decay, double gain, double pan) {
  const int64_t first = frameAt(start);
  const int64_t count = frameAt(length);
  SynthPhase phase;
  const PanGains gains(pan);
  for (int64_t k = 0; k < count && first + k < buffer.frames; ++k) {
    const double u = double(k) / kSynthRate;
    // Equal times give equal ratios, so f0 and f1 must both be above 0: from 200 to 50 Hz the
    // halfway pitch is 100. The running phase keeps the wave continuous while the pitch moves.
    const double f = f0 * std::pow(f1 / f0, u / length);
    const double envelope = std::min(u / attack, 1.0) * std::exp(-u / decay);
    gains.add(buffer, first + k, gain * envelope * std::sin(phase.advance(f)));
  }
}

void addVoice(SynthBuffer& buffer, const Voice& voice, uint32_t& state) {
  Biquad formants[3];
  const int64_t first = frameAt(voice.start);
  const int64_t count = frameAt(voice.length);
  SynthPhase phase;
  Biquad breathFilter;
  breathFilter.highPass(1500, 0.7);
  const PanGains pan(voice.pan);
  for (int64_t k = 0; k < count && first + k < buffer.frames; ++k) {
    const double p = double(k) / double(std::max<int64_t>(count, 1));
    const double u = double(k) / kSynthRate;
    // Pitch: f0 to fmid over the first half, fmid to f1 over the second.
    double f = p < 0.5 ? voice.f0 + (voice.fmid - voice.f0) * p * 2.0
                       : voice.fmid + (voice.f1 - voice.fmid) * (p - 0.5) * 2.0;
    f *= 1.0 + voice.vibrato * std::sin(kTwoPi * 5.5 * u);
    // Moves the formants once per 64 frames rather than on each one, to save work. Frame 0 is
    // included, so the filters are set before their first use.
    if (k % 64 == 0) {
      for (int j = 0; j < 3; ++j)
        formants[j].bandPass(voice.formantsFrom[j] + (voice.formantsTo[j] - voice.formantsFrom[j]) * p,
                             6.0 + 2.0 * j);
    }
    // A bright pulse: a saw with its top harmonics softened by the formants.
    const double source = sawWave(phase.advance(f)) + voice.breath * breathFilter.process(synthNoise(state));
    const double v =
        formants[0].process(source) + 0.6 * formants[1].process(source) + 0.25 * formants[2].process(source);
    const double envelope = std::min(u / 0.02, 1.0) * std::min((voice.length - u) / 0.04, 1.0);
    pan.add(buffer, first + k, v * std::max(envelope, 0.0) * voice.gain);
  }
}

void quietEdges(SynthBuffer& buffer, double quiet, double ramp) {
  const int64_t n = buffer.frames;
  const double q = quiet * kSynthRate;
  const double r = ramp * kSynthRate;
  for (int64_t k = 0; k < n; ++k) {
    const double fromEdge = double(std::min(k, n - 1 - k));
    if (fromEdge >= q + r) continue;
    // Rises from 0 to 1 across the ramp and feeds a raised cosine: with 480 quiet and 480 ramp
    // frames, frame 720 gets 0.5. A ramp of 0 gives a hard cut, since the skip above leaves only
    // frames with fromEdge below q.
    const double x = std::clamp((fromEdge - q) / r, 0.0, 1.0);
    const double g = 0.5 - 0.5 * std::cos(x * kTwoPi / 2.0);
    buffer.left[size_t(k)] *= g;
    buffer.right[size_t(k)] *= g;
  }
}

void normalisePeak(SynthBuffer& buffer, double peak) {
  double largest = 0.0;
  for (int64_t k = 0; k < buffer.frames; ++k)
    largest = std::max({largest, std::abs(buffer.left[size_t(k)]), std::abs(buffer.right[size_t(k)])});
  // A silent buffer stays as it is; scaling it would divide by almost nothing.
  if (largest < 1e-12) return;
  const double scale = peak / largest;
  for (int64_t k = 0; k < buffer.frames; ++k) {
    buffer.left[size_t(k)] *= scale;
    buffer.right[size_t(k)] *= scale;
  }
}

// channels must be 1 or 2. The mono form takes the left side alone, which carries a centred note
// at its full gain.
std::vector<float> interleave(const SynthBuffer& buffer, int channels) {
  std::vector<float> out(size_t(buffer.frames) * size_t(channels));
  for (int64_t k = 0; k < buffer.frames; ++k) {
    if (channels == 1) {
      out[size_t(k)] = float(buffer.left[size_t(k)]);
    } else {
      out[size_t(2 * k)] = float(buffer.left[size_t(k)]);
      out[size_t(2 * k + 1)] = float(buffer.right[size_t(k)]);
    }
  }
  return out;
}

}  // namespace kd::assets
