// The chip-tune game sounds, the lo-fi glitch and explosion, and the brass-like horns.

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/library/sounds/sound_generators.h"

namespace kd {

namespace {

// Half a turn in radians, for half-sine shapes: sin(kPi * x) rises from 0 to 1 at x = 0.5 and
// falls back to 0 at x = 1.
constexpr double kPi = kTwoPi / 2.0;

// The sum of the gates of several (start, end) spans with one ramp.
template <size_t N>
double gates(double t, const std::array<std::array<double, 2>, N>& spans, double ramp) {
  // The spans must not overlap if the result is to stay within [0, 1]: where two are open at once
  // their gates add up.
  double sum = 0.0;
  for (const auto& span : spans) sum += gate(t, span[0], span[1], ramp);
  return sum;
}

}  // namespace

// Three 0.1 s steps lead into a held note at 0.3 s. One phase accumulator runs through all four,
// so a change of pitch bends the wave without a jump in it.
void synthLevelUp(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<double, 3> kSteps{523.25, 659.25, 783.99};
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // Truncation picks the step: t = 0.25 gives 2, the third pitch, and from 3 upwards the held
    // note takes over, which also keeps the index inside kSteps.
    const int step = int(t / 0.1);
    double frequency = 0.0;
    double envelope = 0.0;
    if (step < 3) {
      const double start = 0.1 * step;
      const double g = t - start;
      frequency = kSteps[size_t(step)];
      // The gate closes at the end of the step, so the pitch changes while the level is at zero.
      // Without it the decay would still stand at exp(-0.5), about 0.61, when the next step
      // begins.
      envelope = std::min(g / 0.005, 1.0) * std::exp(-g / 0.2) * gate(t, start, start + 0.1, 0.01);
    } else {
      // A 6 Hz vibrato of 1 %, about 10.5 Hz either way. It goes through the phase accumulator, so
      // the pitch wobbles without breaking the wave.
      frequency = 1046.5 * (1.0 + 0.01 * std::sin(kTwoPi * 6.0 * t));
      const double g = t - 0.1 * 3;
      envelope = std::min(g / 0.005, 1.0) * std::exp(-g / 0.35);
    }
    addCentred(buffer, i, 0.6 * softSquare(tone.advance(frequency)) * envelope);
  });
}

// Two pitches on one phase: the first holds a level of 0.7 for 80 ms (3840 frames), the second
// decays.
void synthCoin(SynthBuffer& buffer, uint32_t&) {
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    const bool first = t < 0.08;
    const double square = softSquare(tone.advance(first ? 987.77 : 1318.5));
    // The decay is measured from 0.08 s, so it starts at 1 and meets the first note's level. At
    // 0.26 s the level is 0.7 / e, about 0.26.
    addCentred(buffer, i, first ? 0.7 * square : 0.7 * square * std::exp(-(t - 0.08) / 0.18));
  });
}

// The pitch climbs exponentially from 260 Hz towards 820 Hz (260 * 3.1538) while the level falls
// in a straight line. Both follow p, so a longer buffer stretches the jump; halfway it is near 462
// Hz at half level.
void synthJump(SynthBuffer& buffer, uint32_t&) {
  SynthPhase tone;
  forEachFrame(buffer, [&](int64_t i, double, double p) {
    addCentred(buffer, i, 0.45 * softSquare(tone.advance(260.0 * std::pow(3.1538461538461537, p))) * (1.0 - p));
  });
}

void synthPowerUp(SynthBuffer& buffer, uint32_t&) {
  SynthPhase tone;
  // The pitch follows p, from 220 towards 1250 Hz, but the tremolo follows t, so it stays at 14 Hz
  // whatever the length. It swings the level between 0.2 and 1.
  forEachFrame(buffer, [&](int64_t i, double t, double p) {
    double value = 0.55 * softSquare(tone.advance(220.0 * std::pow(5.681818181818182, p))) *
                   (0.6 + 0.4 * std::sin(kTwoPi * 14.0 * t));
    // Fades the last tenth of the sound: at p = 0.95 the factor is 0.5. Before p = 0.9 the
    // quotient is above 1 and must not be applied, as it would amplify.
    const double tail = (1.0 - p) / 0.1;
    if (tail < 1.0) value *= tail;
    addCentred(buffer, i, value);
  });
}

void synthLaser(SynthBuffer& buffer, uint32_t&) {
  SynthPhase square;
  SynthPhase sine;
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // Falls from 2000 to 150 Hz in 0.3 s, passing about 548 Hz at 0.15 s. The clamp then holds 150
    // Hz; without it the pitch would keep dropping.
    const double f = 2000.0 * std::pow(0.075, std::clamp(t / 0.3, 0.0, 1.0));
    // The sine runs a fifth above the square. The ratio 1.5 is not a whole number, so it needs its
    // own phase instead of a multiple of the square's.
    const double value = 0.6 * softSquare(square.advance(f)) + 0.4 * std::sin(sine.advance(1.5 * f));
    addCentred(buffer, i, std::exp(-t / 0.18) * value);
  });
}

void synthGameOver(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<double, 4> kNotes{67, 66, 65, 64};
  for (size_t k = 0; k < kNotes.size(); ++k) {
    const bool last = k + 1 == kNotes.size();
    // Notes start 0.32 s apart and the first three last 0.3 s, leaving 20 ms of silence. The last
    // starts at frame 46080 and runs for 1 s, so the whole tune needs 94080 frames.
    const int64_t first = int64_t(15360 * k);
    const int64_t frames = last ? 48000 : 14400;
    const double seconds = double(frames) / kSynthRate;
    // Counting from 81 instead of 69 puts the notes an octave below midiFrequency: 67 gives 196
    // Hz, not 392.
    const double base = 440.0 * std::pow(2.0, (kNotes[k] - 81.0) / 12.0);
    SynthPhase tone;  // every note starts at phase 0
    // Stops at the end of the buffer, so a short one cuts the tune off, and a note that would
    // start beyond it adds nothing.
    for (int64_t j = 0; j < frames && first + j < buffer.frames; ++j) {
      const double u = double(j) / kSynthRate;
      const double frequency = last ? base * (1.0 + 0.012 * std::sin(kTwoPi * 6.0 * u)) : base;
      addCentred(buffer, first + j, 0.35 * softSquare(tone.advance(frequency)) * gate(u, 0.0, seconds, 0.01));
    }
  }
}

void synthError(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<std::array<double, 2>, 2> kBuzzes{{{0.0, 0.18}, {0.25, 0.43}}};
  SynthPhase square;
  SynthPhase sine;
  Biquad filter;
  filter.lowPass(2000.0, 0.707);
  // The oscillators and the filter run on through the pause. The gate comes after the filter, so
  // no filter ringing leaks into the silence.
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    const double m = 0.7 * softSquare(square.advance(140.0)) + 0.3 * std::sin(sine.advance(280.0));
    addCentred(buffer, i, gates(t, kBuzzes, 0.01) * filter.process(m));
  });
}

void synthGlitch(SynthBuffer& buffer, uint32_t& state) {
  SynthPhase tone;
  int mode = 0;
  double frequency = 0.0;
  forEachFrame(buffer, [&](int64_t i, double, double) {
    // A new mode and pitch every 30 ms, drawn before the frame's own values.
    if (i % 1440 == 0) {
      // Maps noise from [-1, 1] to [0, 3] and truncates: 0.2 becomes 1.8, so mode 1. Mode 2 is
      // silence, as is the 3 that a draw of exactly 1 gives. Frame 0 draws too, so the initial
      // values are not heard.
      mode = int(3.0 * (synthNoise(state) * 0.5 + 0.5));
      frequency = 200.0 + 2800.0 * (synthNoise(state) * 0.5 + 0.5);
    }
    if (mode == 0) {
      // Rounds to sixths, which leaves at most 13 levels: 0.4 becomes 2/6. The phase advances only
      // in this mode, so a later tone resumes where the last one stopped.
      addCentred(buffer, i, std::round(6.0 * softSquare(tone.advance(frequency))) / 6.0 * 0.7);
    } else if (mode == 1) {
      // Drawn into a local before the pan is drawn. C++ does not fix the order in which arguments
      // are evaluated, so two draws inside one call could swap and change the sound.
      const double crushed = std::round(6.0 * synthNoise(state)) / 6.0 * 0.7;
      panInto(buffer, i, crushed, (synthNoise(state) * 0.5 + 0.5) * 1.2 - 0.6);
    }
  });
}

void synthExplosion8bit(SynthBuffer& buffer, uint32_t& state) {
  double held = 0.0;
  forEachFrame(buffer, [&](int64_t i, double t, double p) {
    // The hold follows the whole-number rate, so it grows in steps.
    const int64_t rate = std::max<int64_t>(1, int64_t(4000.0 * std::pow(0.075, p)));
    // Frames per held value: 48000 / 4000 = 12 at the start, 43 at the midpoint and about 160 at
    // the end. Refreshes fall on multiples of the current hold, so the spacing is uneven where the
    // hold changes.
    const int64_t hold = std::max<int64_t>(1, int64_t(48000 / rate));
    if (i % hold == 0) held = synthNoise(state);
    addCentred(buffer, i, 0.9 * held * std::min(t / 0.001, 1.0) * std::exp(-t / 0.35));
  });
}

void synthAirHorn(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<std::array<double, 2>, 3> kBlasts{{{0.0, 0.22}, {0.28, 0.5}, {0.56, 1.7}}};
  SynthPhase low;
  SynthPhase mid;
  SynthPhase high;
  Biquad filter;
  filter.lowPass(2600.0, 0.707);
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    // The pitch droops by 3 % over the last 80 ms of each blast.
    double droop = 1.0;
    // The blasts do not overlap, so at most one matches. At 0.18 s, halfway through the first
    // droop, the factor is 0.985. After the blast it returns to 1 under a closed gate.
    for (const auto& blast : kBlasts) {
      const double from = blast[1] - 0.08;
      if (t >= from && t <= blast[1]) droop = 1.0 - 0.03 * (t - from) / 0.08;
    }
    // 415 and 418 Hz beat against each other about three times a second. One droop factor scales
    // all three pitches, so their intervals hold.
    const double x = sawWave(mid.advance(418.0 * droop)) + sawWave(low.advance(415.0 * droop)) +
                     0.4 * sawWave(high.advance(830.0 * droop));
    // Saturation comes before the gates, so the 20 ms ramps stay linear.
    addCentred(buffer, i, std::tanh(0.75 * filter.process(x)) * gates(t, kBlasts, 0.02));
  });
}

void synthBrassChord(SynthBuffer& buffer, const std::vector<double>& notes, double start, double end) {
  // Also guards the division by the number of notes below.
  if (notes.empty()) return;
  std::vector<SynthPhase> phases(notes.size());
  Biquad filter;  // passes its input unchanged until its first redesign
  // A negative start is cut to frame 0, with the envelope already under way. A start that is not
  // on a multiple of 16 frames runs unfiltered until the next multiple.
  for (int64_t i = std::max<int64_t>(0, int64_t(start * kSynthRate)); i < buffer.frames; ++i) {
    const double t = double(i) / kSynthRate;
    if (t > end) break;
    const double d = t - start;
    // The corner opens from 1400 Hz to about 4160 Hz in 50 ms, then sinks back towards 1400: the
    // brass attack. Redesigning keeps the filter's memory, so the steps join up.
    if (i % 16 == 0) filter.lowPass(1400.0 + 3000.0 * std::min(d / 0.05, 1.0) * std::exp(-d / 0.6), 0.707);
    double x = 0.0;
    // Every voice gets the same 5 Hz vibrato of 0.4 %, shifted by one radian per note, so the
    // voices drift against each other instead of moving as one.
    for (size_t j = 0; j < notes.size(); ++j)
      x += sawWave(phases[j].advance((1.0 + 0.004 * std::sin(double(j) + kTwoPi * 5.0 * t)) * notes[j]));
    x /= double(notes.size());
    addCentred(buffer, i, gate(t, start, end, 0.03) * filter.process(x));
  }
}

// A short chord, 60 ms of silence, then the same chord with the octave on top. Both calls add into
// the same buffer with their own phases and filter.
void synthTada(SynthBuffer& buffer, uint32_t&) {
  synthBrassChord(buffer, {523.25, 659.25, 783.99}, 0.0, 0.14);
  synthBrassChord(buffer, {523.25, 659.25, 783.99, 1046.5}, 0.2, 1.45);
}

void synthFail(SynthBuffer& buffer, uint32_t&) {
  constexpr std::array<double, 3> kNotes{392.0, 370.0, 349.2};
  SynthPhase saw;
  Biquad filter;
  forEachFrame(buffer, [&](int64_t i, double t, double) {
    const int note = int(t / 0.42);
    // These defaults are the span of the last note; the first three replace them with 0.4 s spans
    // that start every 0.42 s.
    double start = 1.26;
    double end = 2.1;
    double frequency = 0.0;
    if (note < 3) {
      start = 0.42 * note;
      end = start + 0.4;
      frequency = kNotes[size_t(note)];
    } else {
      const double u = t - 1.26;
      // The vibrato deepens over 0.3 s to 2 %, so the last note begins steady and then wobbles.
      frequency = 329.6 * (1.0 + 0.02 * std::sin(kTwoPi * 5.0 * u) * std::min(u / 0.3, 1.0));
    }
    // The wah opens and closes within 0.4 s of each note's start.
    if (i % 16 == 0) filter.lowPass(400.0 + 1400.0 * std::sin(kPi * std::min((t - start) / 0.4, 1.0)), 0.707);
    addCentred(buffer, i, 1.5 * gate(t, start, end, 0.02) * filter.process(sawWave(saw.advance(frequency))));
  });
}

}  // namespace kd
