// The moving-noise and sweep sounds: noise shaped by a filter that moves through the sound, under a
// slow envelope, often with a tonal layer beside it.

#include <cmath>

#include "ui/library/sounds/sound_generators.h"

namespace kd {

namespace {

// Half a turn in radians, so sin(kPi * p) swells from 0 to 1 at the middle of the sound and back.
constexpr double kPi = kTwoPi / 2.0;

// Moving filters follow their sweep in steps of 16 frames: cheaper, and inaudible.
bool redesignAt(int64_t i) { return i % 16 == 0; }

}  // namespace

void synthSweep(SynthBuffer& buffer, uint32_t& state, bool falling) {
  Biquad highPass;
  Biquad lowPass;
  SynthPhase saw;
  forEachFrame(buffer, [&](int64_t i, double, double p) {
    // The falling sweep runs the filters and pitch backwards through s. The envelope is chosen
    // separately, because the falling one needs a quick start and the rising one a quick end.
    const double s = falling ? 1.0 - p : p;
    // Rising, the level grows as p squared and is cut over the last 2 %: at p = 0.99 it is about
    // 0.49. Falling, it opens over the first 1 % and then decays.
    const double envelope = falling ? std::pow(1.0 - p, 1.6) * std::min(p / 0.01, 1.0)
                                    : p * p * std::min((1.0 - p) / 0.02, 1.0);
    // Frame 0 is a multiple of 16, so both filters are designed before they process anything.
    if (redesignAt(i)) {
      highPass.highPass(600.0 + 5000.0 * s, 0.707);
      lowPass.lowPass(900.0 + 7000.0 * s, 0.707);
    }
    const double h = highPass.process(synthNoise(state));
    // The saw moves between 150 and 1400 Hz (150 * 9.33) with the same s as the filters.
    const double l = lowPass.process(sawWave(saw.advance(150.0 * std::pow(9.333333333333334, s))));
    addCentred(buffer, i, (0.5 * l + 0.5 * h) * envelope);
  });
}

void synthRevCymbal(SynthBuffer& buffer, uint32_t& state) {
  Biquad filter;
  filter.highPass(4500.0, 0.707);
  forEachFrame(buffer, [&](int64_t i, double, double p) {
    // The cube keeps the start very quiet: halfway through, the level is an eighth.
    double value = filter.process(synthNoise(state)) * p * p * p;
    // Fades the last 3 %, since the swell is near its loudest there and would otherwise stop dead.
    const double tail = (1.0 - p) / 0.03;
    if (tail < 1.0) value *= tail;
    panInto(buffer, i, value, 0.3 * std::sin(9.0 * p));
  });
}

void synthDeepWhoosh(SynthBuffer& buffer, uint32_t& state) {
  Biquad filter;
  forEachFrame(buffer, [&](int64_t i, double, double p) {
    // One half-sine drives both loudness and filter corner, which goes from 180 to 900 Hz and
    // back, so the whoosh is brightest when it is loudest.
    const double e = std::sin(kPi * p);
    if (redesignAt(i)) filter.lowPass(180.0 * std::pow(5.0, e), 1.2);
    panInto(buffer, i, 2.5 * e * filter.process(synthNoise(state)), 1.8 * p - 0.9);
  });
}

void synthSoftSwipe(SynthBuffer& buffer, uint32_t& state) {
  Biquad filter;
  forEachFrame(buffer, [&](int64_t i, double, double p) {
    // The band climbs from 1800 towards 5000 Hz while the pan moves from left to right, both in
    // step with p.
    if (redesignAt(i)) filter.bandPass(1800.0 * std::pow(2.7777777777777777, p), 1.5);
    panInto(buffer, i, 1.4 * std::sin(kPi * p) * filter.process(synthNoise(state)), 1.2 * p - 0.6);
  });
}

void synthZip(SynthBuffer& buffer, uint32_t& state) {
  Biquad filter;
  forEachFrame(buffer, [&](int64_t i, double t, double p) {
    if (redesignAt(i)) filter.bandPass(700.0 * std::pow(8.571428571428571, p), 4.0);
    const double x = filter.process(synthNoise(state));
    // The phase is computed from t directly, not accumulated. As the factor grows along with t,
    // the tremolo speeds up by more than the factor alone: it starts at 60 Hz and ends near 441
    // Hz, not 200.
    const double m = std::sin(kTwoPi * 60.0 * std::pow(3.3333333333333335, p) * t);
    addCentred(buffer, i, 2.0 * (0.6 + 0.4 * m) * x * gate(p, 0.0, 1.0, 0.05));
  });
}

void synthRewind(SynthBuffer& buffer, uint32_t& state) {
  Biquad filter;
  SynthPhase saw;
  forEachFrame(buffer, [&](int64_t i, double t, double p) {
    // Fourteen sweeps a second; the filter keeps its memory across the jump back to the top.
    const double c = std::fmod(14.0 * t, 1.0);
    // Redesigned on every frame, unlike the slower sweeps: the band falls from 3000 to 600 Hz
    // within 1/14 s and jumps back at once.
    filter.bandPass(3000.0 * std::pow(0.2, c), 3.0);
    const double x = filter.process(synthNoise(state));
    // The saw falls from 900 towards 250 Hz in the same cycle, so tone and noise drop together.
    const double tone = sawWave(saw.advance(900.0 * std::pow(0.2777777777777778, c)));
    panInto(buffer, i, (0.25 * tone + 1.5 * x) * gate(p, 0.0, 1.0, 0.05), 0.8 * p - 0.4);
  });
}

void synthScratch(SynthBuffer& buffer, uint32_t& state) {
  Biquad filter;
  SynthPhase saw;
  forEachFrame(buffer, [&](int64_t i, double t, double p) {
    // Five back-and-forth strokes a second. The same wave moves the band between 300 and 2300 Hz
    // and the saw between 50 and 550 Hz, so they turn together.
    const double w = std::sin(kTwoPi * 5.0 * t);
    if (redesignAt(i)) filter.bandPass(1300.0 + 1000.0 * w, 3.0);
    const double x = filter.process(synthNoise(state));
    const double tone = sawWave(saw.advance(300.0 + 250.0 * w));
    addCentred(buffer, i, (0.3 * tone + 2.0 * x) * std::sin(kPi * p));
  });
}

void synthTapeStop(SynthBuffer& buffer, uint32_t&) {
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double, double p) {
    // The squared term makes the pitch drop fast at first and then level out: 240 Hz at the start,
    // 75 Hz halfway, close to 20 Hz at the end.
    const double h = harmonicStack(tone.advance(20.0 + 220.0 * (1.0 - p) * (1.0 - p)), 8, 0.7);
    addCentred(buffer, i, 0.8 * (1.0 - 0.6 * p) * h);
  });
}

}  // namespace kd
