// The impacts, the short interface clicks and knocks, the bells and chimes and two tones.

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/library/sounds/sound_generators.h"

namespace kd {

namespace {

// Needs t of at least 0, since only the upper side is limited; a negative time would give a
// negative level.
double attack(double t, double seconds) { return std::min(t / seconds, 1.0); }

// A noise burst of `frames` frames from `first` through a fresh band-pass, decaying over 4 ms. The
// burst draws all its values even where the buffer ends, so a shorter sound keeps the same noise.
void addBurst(SynthBuffer& buffer, uint32_t& state, int64_t first, int64_t frames, double frequency, double q,
              double gain) {
  // A filter per burst keeps the ringing of one click out of the next.
  Biquad filter;
  filter.bandPass(frequency, q);
  for (int64_t k = 0; k < frames; ++k) {
    // 192 frames are 4 ms. A burst of 1536 frames spans eight such decays and ends near 0.0003 of
    // its starting level, so stopping there leaves no audible edge.
    const double value = filter.process(synthNoise(state)) * std::exp(-double(k) / 192.0) * gain;
    addCentred(buffer, first + k, value);
  }
}

// A four-partial bell whose attack, decays and phases start at frame `first`.
void addBell(SynthBuffer& buffer, double frequency, double gain, int64_t first) {
  struct Partial {
    double ratio, amplitude, decay;
  };
  // The ratios 2.76 and 5.4 are not whole numbers, which gives the metallic colour. The
  // fundamental decays slowest, so the tone grows purer as it rings. The amplitudes add up to
  // 1.85, the bound on the sum before gain.
  constexpr std::array<Partial, 4> kPartials{{{1.0, 1.0, 1.0}, {2.0, 0.3, 0.5}, {2.76, 0.4, 0.6}, {5.4, 0.15, 0.25}}};
  std::array<SynthPhase, 4> phases{};
  for (int64_t i = std::max<int64_t>(first, 0); i < buffer.frames; ++i) {
    // Time runs from the bell's own first frame, so a later bell gets the same attack and decay as
    // one at frame 0.
    const double u = double(i - first) / kSynthRate;
    double sum = 0.0;
    for (size_t k = 0; k < kPartials.size(); ++k) {
      sum += kPartials[k].amplitude * std::exp(-u / kPartials[k].decay) *
             std::sin(phases[k].advance(frequency * kPartials[k].ratio));
    }
    addCentred(buffer, i, gain * attack(u, 0.002) * sum);
  }
}

}  // namespace

// With ring set, a frame draws two noise values instead of one, so the rumble gets a different
// noise sequence from the same seed.
void synthBoom(SynthBuffer& buffer, uint32_t& state, bool ring) {
  constexpr std::array<double, 4> kRing{180.0, 257.3, 402.7, 611.2};
  SynthPhase body;
  std::array<SynthPhase, 4> partials{};
  Biquad rumbleFilter;
  rumbleFilter.lowPass(300.0, 0.707);
  Biquad clickFilter;
  clickFilter.highPass(2200.0, 0.707);
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // The body drops from 74 Hz towards 34 Hz; at 0.15 s it is near 48.7 Hz.
    double sum = std::sin(body.advance(34.0 + 40.0 * std::exp(-t / 0.15))) * std::exp(-t / 0.7);
    sum += rumbleFilter.process(synthNoise(state)) * 0.6 * std::exp(-t / 0.35);
    // The ring's partials decay faster the higher they are: 1.1 s, 0.55 s, 0.37 s and 0.275 s. The
    // high-passed click on top fades within a few times 20 ms.
    if (ring) {
      for (size_t k = 0; k < kRing.size(); ++k)
        sum += 0.18 * std::sin(partials[k].advance(kRing[k])) * std::exp(-t / (1.1 / double(k + 1)));
      sum += clickFilter.process(synthNoise(state)) * 0.5 * std::exp(-t / 0.02);
    }
    // The layers can add up to more than 1; tanh rounds the peaks off and keeps the result within
    // [-1, 1].
    addCentred(buffer, i, std::tanh(1.8 * sum));
  });
}

void synthThud(SynthBuffer& buffer, uint32_t& state) {
  SynthPhase tone;
  Biquad filter;
  filter.lowPass(400.0, 0.8);
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // Falls from 110 to 45 Hz in a quarter of a second, then the clamp holds 45 Hz. At 0.125 s it
    // is about 70 Hz.
    const double frequency = 110.0 * std::pow(0.4090909090909091, std::clamp(4.0 * t, 0.0, 1.0));
    const double body = std::sin(tone.advance(frequency)) * attack(t, 0.002) * std::exp(-t / 0.18);
    const double noise = filter.process(synthNoise(state)) * attack(t, 0.001) * std::exp(-t / 0.03) * 0.6;
    addCentred(buffer, i, body + noise);
  });
}

void synthBassDrop(SynthBuffer& buffer, uint32_t& state) {
  SynthPhase tone;
  Biquad filter;
  filter.lowPass(200.0, 0.707);
  forEachFrame(buffer, [&](int64_t i, double t, double p) {
    // Glides from 110 towards 35 Hz over the whole length, so the drop slows down in a longer
    // buffer.
    const double phase = tone.advance(110.0 * std::pow(0.3181818181818182, p));
    // The octave is taken from the doubled phase, so it stays locked to the fundamental through
    // the glide.
    const double body = std::sin(phase) + 0.2 * std::sin(2.0 * phase);
    const double noise = filter.process(synthNoise(state)) * 0.15;
    // The attack and the slow fall to half level come after tanh; before it, the saturation would
    // flatten them.
    addCentred(buffer, i, std::tanh(2.5 * (body + noise)) * attack(t, 0.01) * (1.0 - 0.5 * p));
  });
}

void synthClick(SynthBuffer& buffer, uint32_t& state) {
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    addCentred(buffer, i, std::sin(tone.advance(2200.0)) * 0.4 * std::exp(-t / 0.01));
  });
  // The tone loop draws no noise, so the burst starts from the state the caller passed in.
  addBurst(buffer, state, 0, 1536, 3500.0, 2.0, 3.0);
}

void synthToggle(SynthBuffer& buffer, uint32_t& state) {
  addBurst(buffer, state, 0, 1440, 3200.0, 6.0, 4.0);
  // Starts at 60 ms, 30 ms after the first burst ends. The noise state has moved on, so the two
  // clicks differ in noise as well as pitch.
  addBurst(buffer, state, 2880, 1440, 4200.0, 6.0, 4.0);
}

void synthPop(SynthBuffer& buffer, uint32_t&) {
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // Rises from 350 towards 1250 Hz: after 20 ms it is near 919 Hz, with the level already down
    // to 0.56.
    const double frequency = 350.0 + 900.0 * (1.0 - std::exp(-t / 0.02));
    addCentred(buffer, i, std::sin(tone.advance(frequency)) * std::exp(-t / 0.035));
  });
}

void synthBonk(SynthBuffer& buffer, uint32_t& state) {
  SynthPhase high;
  SynthPhase low;
  Biquad filter;
  filter.bandPass(900.0, 2.0);
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    const double body = (0.4 * std::sin(high.advance(1370.0)) + 0.7 * std::sin(low.advance(620.0))) *
                        attack(t, 0.001) * std::exp(-t / 0.09);
    // The knock lasts about a ninth as long as the body, so it colours just the strike.
    const double knock = filter.process(synthNoise(state)) * 1.5 * attack(t, 0.0005) * std::exp(-t / 0.01);
    addCentred(buffer, i, body + knock);
  });
}

void synthBell(SynthBuffer& buffer, double frequency, double gain) { addBell(buffer, frequency, gain, 0); }

void synthNotify(SynthBuffer& buffer, uint32_t&) {
  addBell(buffer, 880.0, 0.8, 0);
  // Starts 160 ms in and about a fifth higher. The first bell is still ringing, and the two add
  // up.
  addBell(buffer, 1318.5, 0.8, 7680);
}

void synthGem(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<double, 5> kNotes{84, 88, 91, 96, 100};
  // Notes start 45 ms apart and ring for 0.6 s, so they overlap. The pan steps from 0.5 on the
  // right to -0.5 on the left.
  for (size_t k = 0; k < kNotes.size(); ++k)
    addPluck(buffer, int64_t(2160 * k), 28800, midiFrequency(kNotes[k]), 0.18, 0.22, 0.5 - 0.25 * double(k));
}

void synthSuccess(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<double, 4> kNotes{72, 76, 79, 84};
  for (size_t k = 0; k < kNotes.size(); ++k) {
    const int64_t first = int64_t(3360 * k);
    // Subtracting the start makes all four notes end at frame 43200, which is 0.9 s: the last
    // starts at 10080 and gets 33120 frames.
    addPluck(buffer, first, 43200 - first, midiFrequency(kNotes[k]), 0.35, 0.35, 0.2 * double(k) - 0.3);
  }
}

void synthWarning(SynthBuffer& buffer, uint32_t&) {
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // The tone runs on under the closed gate, so each beep starts where the tone has got to.
    const double h = harmonicStack(tone.advance(880.0), 4, 0.5);
    // The remainder restarts the gate every 0.36 s: 0.22 s of beep, 0.14 s of silence. At t = 0.5
    // it is 0.14, inside the second beep.
    addCentred(buffer, i, 0.6 * gate(std::fmod(t, 0.36), 0.0, 0.22, 0.01) * h);
  });
}

void synthSlideWhistle(SynthBuffer& buffer, uint32_t& state) {
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double, double p) {
    // Up from 500 to 1600 Hz, then down towards 450. The halves meet at 1600 Hz at p = 0.5, so the
    // glide has no jump; changing one factor means changing the other half's start.
    const double frequency =
        p < 0.5 ? 500.0 * std::pow(3.2, 2.0 * p) : 1600.0 * std::pow(0.28125, 2.0 * p - 1.0);
    const double value = std::sin(tone.advance(frequency)) + 0.03 * synthNoise(state);
    // The gate works on p, so its ramps take 5 % of the length each, not a fixed time.
    addCentred(buffer, i, 0.8 * value * gate(p, 0.0, 1.0, 0.05));
  });
}

}  // namespace kd
