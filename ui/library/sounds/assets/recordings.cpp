// Recipes of the recordings. They aim at sounding like their descriptions, not at realism: noise
// through band-passes for claps, rain and paper, partials for bells and horns, formant-filtered pulses
// for voices and animals, impulses through resonant filters for knocks and steps.

#include "ui/library/sounds/assets/recordings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "ui/library/sounds/assets/asset_dsp.h"

namespace kd::assets {

namespace {

using Recipe = std::function<void(SynthBuffer&, uint32_t&, double length)>;

// One hand clap: a burst of band-passed noise.
void clap(SynthBuffer& b, uint32_t& s, double t, double gain, double pan) {
  // The centre is drawn anew for every clap, so no two in a crowd have quite the same colour.
  addNoiseBurst(b, {t, 0.06, between(s, 900, 2200), 1.4, 0.001, 0.011, gain, pan}, s);
}

// `people` clappers at seeded times, each at 3 to 5 claps a second, swelling in and dying away.
void applause(SynthBuffer& b, uint32_t& s, double length, int people) {
  for (int person = 0; person < people; ++person) {
    // Rate, place and loudness are drawn once and kept, so each clapper stays recognisable. At 4
    // claps a second the gap is 0.25 s, varied by up to 15 percent for each clap so that the crowd
    // never locks into a beat.
    const double rate = between(s, 3.0, 5.2);
    const double pan = between(s, -0.9, 0.9);
    const double level = between(s, 0.4, 1.0);
    // Everyone stops at a different moment, 0.3 to 2.5 s before the end, which thins the crowd out
    // gradually.
    const double stop = length - between(s, 0.3, 2.5);
    for (double t = between(s, 0.02, 0.6); t < stop; t += (1.0 + 0.15 * synthNoise(s)) / rate) {
      // Rises over the clapper's first 0.8 s and falls over the last 1.5 s before stop. The loop
      // ends at stop, so the second factor stays positive.
      const double swell = std::min(t / 0.8, 1.0) * std::min((stop - t) / 1.5, 1.0);
      clap(b, s, t, level * swell, pan);
    }
  }
}

// Noise through a steady band with a slow level curve; the bed of ambiences.
void noiseBed(SynthBuffer& b, uint32_t& s, double low, double high, double gain, double pan,
              const std::function<double(double)>& level) {
  // The high-pass takes the lower corner and the low-pass the upper one. Both filters carry their
  // state from frame to frame, so each bed needs its own pair.
  Biquad hp, lp;
  hp.highPass(low, 0.7);
  lp.lowPass(high, 0.7);
  const PanGains gains(pan);
  forEachFrame(b, [&](int64_t i, double t, double) {
    gains.add(b, i, gain * level(t) * lp.process(hp.process(synthNoise(s))));
  });
}

// An impulse and a breath of noise through a resonant band-pass: a knock, a step, a tick.
void knockAt(SynthBuffer& b, uint32_t& s, double t, double centre, double q, double gain,
             double decay = 0.03) {
  // The burst's length follows its decay, so a longer knock is not cut off: the default of 0.03
  // lasts 0.18 s.
  addNoiseBurst(b, {t, decay * 6, centre, q, 0.0005, decay, gain, 0.0}, s);
}

const std::vector<Partial> kBell = {
    {1, 1, 1.2}, {2.0, 0.5, 0.8}, {2.76, 0.35, 0.5}, {5.4, 0.2, 0.25}, {8.9, 0.1, 0.12}};

void ha(SynthBuffer& b, uint32_t& s, double t, double pitch, double gain, double pan) {
  // "ha": a breath, then an open vowel falling a little in pitch.
  addNoiseBurst(b, {t, 0.05, 1500, 0.8, 0.004, 0.02, 0.5 * gain, pan}, s);
  Voice v;
  v.start = t + 0.02;
  v.length = 0.14;
  // Around 200 Hz the pitch runs 210, 200, 184. Giving the same formants for both ends below keeps
  // the vowel still while the pitch falls.
  v.f0 = pitch * 1.05;
  v.fmid = pitch;
  v.f1 = pitch * 0.92;
  const double a[3] = {800, 1250, 2600};
  std::copy(a, a + 3, v.formantsFrom);
  std::copy(a, a + 3, v.formantsTo);
  v.breath = 0.4;
  v.gain = gain;
  v.pan = pan;
  addVoice(b, v, s);
}

void laughs(SynthBuffer& b, uint32_t& s, double length, double lowPitch, double highPitch, int people) {
  for (int person = 0; person < people; ++person) {
    const double pitch = between(s, lowPitch, highPitch);
    // A single laugher sits in the centre and takes no draw for it, so changing the number of
    // people changes the whole laugh.
    const double pan = people > 1 ? between(s, -0.5, 0.5) : 0.0;
    double t = between(s, 0.05, 0.5);
    while (t < length - 0.6) {
      // A bout has 3 to 7 syllables. Its pitch starts 15 percent high and sinks: with five
      // syllables the last is 3 percent above the laugher's own pitch. Both loops stop before the
      // end; a syllable lasts 0.16 s, so one begun 0.4 s before the end still finishes.
      const int syllables = 3 + int(uniform(s) * 5);
      for (int k = 0; k < syllables && t < length - 0.4; ++k, t += between(s, 0.17, 0.23))
        ha(b, s, t, pitch * (1.0 + 0.15 * (1.0 - double(k) / syllables)), between(s, 0.5, 1.0), pan);
      // A pause for breath between bouts, on top of the last syllable's own gap.
      t += between(s, 0.3, 0.9);
    }
  }
}

void bark(SynthBuffer& b, uint32_t& s, double t, double pitch, double gain) {
  // The noise starts with the voice and gives the bark its rough onset.
  addNoiseBurst(b, {t, 0.08, 900, 1.0, 0.002, 0.03, 0.8 * gain, 0.0}, s);
  Voice v;
  v.start = t;
  v.length = between(s, 0.12, 0.18);
  // The pitch jumps and then drops: 420 Hz goes to 504 and down to 294.
  v.f0 = pitch;
  v.fmid = pitch * 1.2;
  v.f1 = pitch * 0.7;
  const double from[3] = {600, 1400, 2800}, to[3] = {750, 1200, 2500};
  std::copy(from, from + 3, v.formantsFrom);
  std::copy(to, to + 3, v.formantsTo);
  v.breath = 0.6;
  v.gain = gain;
  addVoice(b, v, s);
}

void meow(SynthBuffer& b, uint32_t& s, double t, double length, double pitch, double gain) {
  Voice v;
  v.start = t;
  v.length = length;
  // The pitch arches and ends a little above where it began: 520 Hz goes to 780 and back to 572.
  v.f0 = pitch;
  v.fmid = pitch * 1.5;
  v.f1 = pitch * 1.1;
  const double from[3] = {350, 2200, 3000}, to[3] = {650, 1000, 2600};  // "ee" opening to "ow"
  std::copy(from, from + 3, v.formantsFrom);
  std::copy(to, to + 3, v.formantsTo);
  v.breath = 0.1;
  v.vibrato = 0.01;
  v.gain = gain;
  addVoice(b, v, s);
}

// A band-pass noise sweep (centre from f0 through fpeak to f1) with a bell-shaped level peaking at
// `peakAt` (fraction), panned from panFrom to panTo: the whooshes.
void sweep(SynthBuffer& b, uint32_t& s, double f0, double fpeak, double f1, double peakAt, double panFrom,
           double panTo, double q) {
  Biquad band;
  Biquad low;
  low.lowPass(7000, 0.7);
  forEachFrame(b, [&](int64_t i, double, double p) {
    // Climbs from 0 to 1 at the peak and falls back to 0, so peakAt must stay below 1 or the
    // second half divides by zero. In the whoosh, p = 0.275 with the peak at 0.55 gives 0.5, a
    // centre of about 775 Hz and a level of about 0.22.
    const double x = p < peakAt ? p / peakAt : (1.0 - p) / (1.0 - peakAt);
    // Interpolating by ratio makes the sweep sound even to the ear. Both halves give fpeak at the
    // top, so the centre does not jump there.
    const double f = p < peakAt ? f0 * std::pow(fpeak / f0, x) : f1 * std::pow(fpeak / f1, x);
    if (i % 32 == 0) band.bandPass(f, q);
    // A negative base with a fractional exponent gives NaN, which would spoil the buffer, so
    // anything below zero is held at zero.
    const double level = std::pow(std::max(x, 0.0), 2.2);
    panInto(b, i, level * low.process(band.process(synthNoise(s))), panFrom + (panTo - panFrom) * p);
  });
}

void chirp(SynthBuffer& b, uint32_t& s, double t, double f0, double f1, double length, double gain,
           double pan) {
  // Takes no random numbers; the variety between chirps comes from what the caller passes.
  addGlide(b, t, length, f0, f1, 0.01, length * 0.6, gain, pan);
  (void)s;
}

// The table is built on the first call and kept. Each entry holds the number of channels to hand
// out and the recipe, which works on the stereo buffer either way. A recipe adds to the buffer, so
// its layers can be written in any order, except that a reverb has to follow what it should cover.
const std::map<std::string, std::pair<int, Recipe>>& recipes() {
  static const std::map<std::string, std::pair<int, Recipe>> table = {
      {"whoosh",
       {2, [](SynthBuffer& b, uint32_t& s, double) { sweep(b, s, 250, 2400, 500, 0.55, -1.0, 1.0, 1.2); }}},
      {"swish",
       {2, [](SynthBuffer& b, uint32_t& s, double) { sweep(b, s, 700, 4200, 1200, 0.3, -0.6, 0.6, 1.6); }}},
      {"punch",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          // All three layers start at 0.02 s so that they are heard as one blow: a falling thump,
          // a broad smack and a short bright click.
          addGlide(b, 0.02, 0.5, 140, 45, 0.002, 0.09, 1.0, 0);
          addNoiseBurst(b, {0.02, 0.2, 1200, 0.6, 0.0005, 0.025, 1.2, 0, 3000}, s);
          addNoiseBurst(b, {0.02, 0.05, 3500, 1.5, 0.0003, 0.006, 0.6, 0}, s);
        }}},
      {"doorslam",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          addNoiseBurst(b, {0.03, 0.06, 2500, 1, 0.001, 0.01, 0.4, 0}, s);  // the latch
          // The door itself lands 30 ms after the latch, close enough to belong to it and late
          // enough to be heard apart.
          addGlide(b, 0.06, 0.6, 95, 70, 0.002, 0.12, 1.0, 0);
          addNoiseBurst(b, {0.06, 0.6, 380, 2.0, 0.001, 0.12, 1.4, 0}, s);
          addStruck(b, 0.06, 0.8, 185, {{1, 1, 0.12}, {2.3, 0.4, 0.07}}, 0.35, 0);
        }}},
      {"gong",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          addNoiseBurst(b, {0.02, 0.3, 300, 0.8, 0.004, 0.05, 0.3, 0}, s);
          // The partials at 1 and 1.007 times 98 Hz lie 0.69 Hz apart, so the gong's tone swells
          // and sinks about every 1.5 s.
          addStruck(b, 0.02, length, 98,
                    {{1, 1, 3.2},
                     {1.007, 0.6, 3.0},
                     {1.52, 0.5, 2.4},
                     {2.03, 0.45, 2.0},
                     {2.48, 0.35, 1.6},
                     {3.01, 0.3, 1.2},
                     {3.63, 0.25, 0.9},
                     {4.27, 0.18, 0.7},
                     {5.1, 0.12, 0.5}},
                    0.5, 0, 0.02);
        }}},
      {"shutter",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          // Two clicks 0.16 s apart, opening and closing, with the noise of the mechanism between
          // them.
          knockAt(b, s, 0.04, 3200, 2, 1.0, 0.006);
          addNoiseBurst(b, {0.05, 0.14, 1800, 1.5, 0.002, 0.04, 0.25, 0}, s);
          knockAt(b, s, 0.2, 2600, 2, 0.8, 0.008);
        }}},
      {"typing",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          for (double t = 0.05; t < length - 0.2; t += between(s, 0.07, 0.22)) {
            // About one key in eight is a space bar, deeper and twice as long as the others.
            const bool space = uniform(s) < 0.12;
            knockAt(b, s, t, space ? 900 : between(s, 2200, 3800), 3, between(s, 0.5, 1.0),
                    space ? 0.012 : 0.006);
            // A low thud 4 ms after the click, the key reaching the bottom.
            knockAt(b, s, t + 0.004, 320, 4, 0.3, 0.01);
            if (uniform(s) < 0.08) t += between(s, 0.2, 0.5);  // a pause to think
          }
        }}},
      {"applause", {2, [](SynthBuffer& b, uint32_t& s, double length) { applause(b, s, length, 40); }}},
      {"applause_big",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          applause(b, s, length, 150);
          // The reverb runs over the buffer as it stands, so it has to follow the claps.
          synthReverb(b, 0.8, 0.4, 0.25);
        }}},
      {"cheer",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          // The voices begin within the same half second but differ in length and pitch, so they
          // start as a shout and end raggedly. A voice at 200 Hz rises to 270 and falls to 160.
          for (int k = 0; k < 14; ++k) {
            Voice v;  // "yeah!": ee opening to a, pitch rising then falling
            v.start = between(s, 0.05, 0.5);
            v.length = between(s, 0.8, 1.6);
            v.f0 = between(s, 170, 320);
            v.fmid = v.f0 * 1.35;
            v.f1 = v.f0 * 0.8;
            const double from[3] = {400, 2000, 2800}, to[3] = {800, 1300, 2500};
            std::copy(from, from + 3, v.formantsFrom);
            std::copy(to, to + 3, v.formantsTo);
            v.breath = 0.3;
            v.gain = between(s, 0.3, 0.6);
            v.pan = between(s, -0.8, 0.8);
            addVoice(b, v, s);
          }
          // Added before the reverb, so that voices and claps share one room.
          applause(b, s, length, 20);
          synthReverb(b, 0.6, 0.4, 0.2);
        }}},
      {"laugh", {1, [](SynthBuffer& b, uint32_t& s, double length) { laughs(b, s, length, 130, 260, 4); }}},
      {"baby_laugh",
       {1, [](SynthBuffer& b, uint32_t& s, double length) { laughs(b, s, length, 380, 520, 1); }}},
      {"crickets",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          noiseBed(b, s, 200, 1200, 0.02, 0, [](double) { return 1.0; });
          for (int cricket = 0; cricket < 3; ++cricket) {
            const double f = between(s, 4200, 5200);
            const double gain = between(s, 0.3, 0.8);
            // A chirp is three pulses of 25 ms starting 33 ms apart, which leaves 8 ms of silence
            // between them. Each cricket keeps its pitch and loudness and waits its own time
            // between chirps.
            for (double t = between(s, 0.05, 0.4); t < length - 0.3; t += between(s, 0.45, 0.7))
              for (int pulse = 0; pulse < 3; ++pulse)
                addGlide(b, t + pulse * 0.033, 0.025, f, f * 0.98, 0.004, 0.01, gain, 0);
          }
        }}},
      {"heartbeat",
       {1,
        [](SynthBuffer& b, uint32_t&, double length) {
          // A beat every 0.85 s is about 71 a minute. The second sound of each beat follows 0.26 s
          // later, lower and at three quarters of the level.
          for (double t = 0.05; t < length - 0.5; t += 0.85) {
            addGlide(b, t, 0.25, 70, 40, 0.01, 0.06, 1.0, 0);
            addGlide(b, t + 0.26, 0.25, 62, 38, 0.01, 0.05, 0.75, 0);
          }
        }}},
      {"drumroll",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          // Keeps 0.75 s for the final stroke, whose longest layer, the cymbal, lasts 0.7 s.
          const double end = length - 0.75;
          for (double t = 0.05; t < end;) {
            const double p = t / end;
            addNoiseBurst(b, {t, 0.1, 2200, 0.8, 0.0005, 0.03, 0.25 + 0.6 * p, 0}, s);
            addGlide(b, t, 0.05, 220, 180, 0.0005, 0.02, 0.15 + 0.3 * p, 0);
            // The strokes speed up from about 12 to 26 a second while their noise grows from 0.25
            // to 0.85. Halfway there are 19 a second, one every 53 ms.
            t += 1.0 / (12.0 + 14.0 * p);
          }
          addNoiseBurst(b, {end, 0.6, 2400, 0.6, 0.0005, 0.12, 1.4, 0}, s);
          addNoiseBurst(b, {end, 0.7, 7000, 0.7, 0.001, 0.25, 0.8, 0}, s);  // the cymbal
          addGlide(b, end, 0.3, 120, 60, 0.001, 0.08, 0.9, 0);
        }}},
      {"boing",
       {1,
        [](SynthBuffer& b, uint32_t&, double length) {
          SynthPhase phase;
          forEachFrame(b, [&](int64_t i, double t, double) {
            // Returning early also holds the phase still, so the tone starts from the beginning of
            // its cycle.
            if (t < 0.02) return;
            const double u = t - 0.02;
            // The pitch wobbles 11 times a second and the wobble dies away, like a spring
            // settling. Its first peak is near 252 Hz, and it closes in on 190.
            const double f = 190.0 * (1.0 + 0.35 * std::exp(-u * 3.0) * std::sin(kTwoPi * 11.0 * u));
            addCentred(
                b, i,
                std::exp(-u * 2.6) * std::min(u / 0.004, 1.0) * harmonicStack(phase.advance(f), 3, 0.3));
          });
          (void)length;
        }}},
      {"rain",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          // The two beds draw separate noise, which makes the rain wide; one bed panned to the
          // middle would sound narrow.
          noiseBed(b, s, 500, 7000, 0.18, -0.3, [length](double t) {
            return std::min({t / 1.0, 1.0, (length - t) / 1.0});
          });
          noiseBed(b, s, 500, 7000, 0.18, 0.3, [length](double t) {
            return std::min({t / 1.0, 1.0, (length - t) / 1.0});
          });
          // About 44 drops a second on average. They follow the same one-second fades as the beds,
          // so single drops do not stand out at either end.
          for (double t = 0.1; t < length - 0.5; t += between(s, 0.005, 0.04)) {
            const double fade = std::min({t / 1.0, 1.0, (length - t) / 1.0});
            addNoiseBurst(b,
                          {t, 0.03, between(s, 2000, 6000), 4, 0.0003, 0.004, between(s, 0.2, 0.9) * fade,
                           between(s, -1, 1)},
                          s);
          }
        }}},
      {"thunder",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          addNoiseBurst(b, {0.25, 1.2, 2500, 0.5, 0.003, 0.25, 0.9, -0.2}, s);  // the crack
          addNoiseBurst(b, {0.35, 0.8, 1200, 0.5, 0.01, 0.3, 0.6, 0.3}, s);
          double rumble = 0.0;
          Biquad lowL, lowR;
          lowL.lowPass(140, 0.8);
          lowR.lowPass(150, 0.8);
          forEachFrame(b, [&](int64_t i, double t, double) {
            // Picks a new strength every 2400 frames, 50 ms at 48000 a second. Frame 0 is a
            // multiple too, so the value is set before it is used.
            if (i % 2400 == 0) rumble = 0.6 + 0.4 * synthNoise(s);  // rolling in gusts
            // Silent until 0.3 s, just after the crack begins, then full within 0.4 s and falling
            // slowly; at 4.8 s about 37 percent is left before the gusts.
            const double level =
                t < 0.3 ? 0.0 : std::min((t - 0.3) / 0.4, 1.0) * std::exp(-(t - 0.3) / 4.5) * rumble;
            const double fadeOut = std::min((length - t) / 2.0, 1.0);
            // A low-pass at 140 Hz lets little of the noise through, and the factor of 6 makes up
            // for it.
            b.left[size_t(i)] += 6.0 * level * fadeOut * lowL.process(synthNoise(s));
            b.right[size_t(i)] += 6.0 * level * fadeOut * lowR.process(synthNoise(s));
          });
        }}},
      {"wind",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          Biquad bandL, bandR;
          forEachFrame(b, [&](int64_t i, double t, double) {
            // Two slow sines with periods of about 9 s and 27 s multiply into a gust between 0.2
            // and 1 with no obvious repeat. It drives both loudness and colour: the left band
            // moves between 520 and 800 Hz.
            const double gust = 0.6 + 0.4 * std::sin(kTwoPi * 0.11 * t) * std::sin(kTwoPi * 0.037 * t + 1.0);
            if (i % 64 == 0) {
              bandL.bandPass(450 + 350 * gust, 1.2);
              bandR.bandPass(500 + 320 * gust, 1.2);
            }
            const double fade = std::min({t / 1.5, 1.0, (length - t) / 1.5});
            b.left[size_t(i)] += gust * fade * bandL.process(synthNoise(s));
            b.right[size_t(i)] += gust * fade * bandR.process(synthNoise(s));
          });
        }}},
      {"ocean",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          Biquad lowL, lowR, hissL, hissR;
          lowL.lowPass(1400, 0.7);
          lowR.lowPass(1300, 0.7);
          hissL.highPass(3000, 0.7);
          hissR.highPass(3000, 0.7);
          forEachFrame(b, [&](int64_t i, double t, double) {
            // The offset starts the recording partway up a wave, at phase 0.19, so the first crest
            // comes after 0.67 s.
            const double phase = std::fmod(t + 0.8, 4.2) / 4.2;  // a wave every 4.2 s
            // The wave swells with a square curve for 1.47 s and then runs out exponentially.
            const double wave = phase < 0.35 ? std::pow(phase / 0.35, 2.0) : std::exp(-(phase - 0.35) * 4.0);
            const double fade = std::min({t / 1.0, 1.0, (length - t) / 1.0});
            // The floor of 0.25 keeps some water audible between waves. The hiss is multiplied by
            // the wave once more, so it comes out mainly around the crest.
            const double level = (0.25 + wave) * fade;
            b.left[size_t(i)] +=
                level * (lowL.process(synthNoise(s)) + 0.3 * wave * hissL.process(synthNoise(s)));
            b.right[size_t(i)] +=
                level * (lowR.process(synthNoise(s)) + 0.3 * wave * hissR.process(synthNoise(s)));
          });
        }}},
      {"forest",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          noiseBed(b, s, 150, 900, 0.04, 0, [length](double t) { return std::min({t, 1.0, length - t}); });
          // Each bird keeps one base pitch and one place, which lets the ear follow it.
          for (int bird = 0; bird < 4; ++bird) {
            const double base = between(s, 2200, 4500);
            const double pan = between(s, -0.8, 0.8);
            // A phrase has at most six notes and lasts up to 5 x 0.11 + 0.1 = 0.65 s, so stopping
            // 0.8 s before the end lets the last one finish.
            for (double t = between(s, 0.1, 1.5); t < length - 0.8; t += between(s, 1.0, 2.8)) {
              const int notes = 2 + int(uniform(s) * 5);
              for (int k = 0; k < notes; ++k) {
                // Each note glides up or down by even chance: from 3000 Hz to 4200 or to 2250.
                const double up = uniform(s) < 0.5 ? 1.4 : 0.75;
                chirp(b, s, t + k * 0.11, base, base * up, between(s, 0.05, 0.1), between(s, 0.15, 0.4), pan);
              }
            }
          }
        }}},
      {"city",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          const auto fade = [length](double t) { return std::min({t, 1.0, length - t}); };
          noiseBed(b, s, 30, 250, 0.5, -0.2, fade);
          noiseBed(b, s, 30, 250, 0.5, 0.2, fade);
          // A car lasts 2.5 s, so none begins later than 2.5 s before the end.
          for (double t = 0.5; t < length - 2.5; t += between(s, 2.0, 4.0))  // cars going by
            addNoiseBurst(b, {t, 2.5, between(s, 400, 800), 0.7, 1.0, 0.6, 0.35, between(s, -0.8, 0.8)}, s);
          // Faint and short, so they read as people in the distance. The start is drawn up to 2 s
          // before the end, which needs a length above 2.5 s.
          for (int k = 0; k < 10; ++k) {  // voices murmuring
            Voice v;
            v.start = between(s, 0.5, length - 2.0);
            v.length = between(s, 0.4, 1.2);
            v.f0 = between(s, 110, 230);
            v.fmid = v.f0 * 1.1;
            v.f1 = v.f0 * 0.9;
            v.gain = 0.05;
            v.pan = between(s, -0.7, 0.7);
            addVoice(b, v, s);
          }
          // The horn comes between 4 and 8 s and lasts 0.4 s, so a length of 8.4 s or more always
          // holds it.
          const double horn = between(s, 4, 8);
          addStruck(b, horn, 0.4, 420, {{1, 1, 5}, {2, 0.5, 5}, {3, 0.3, 5}}, 0.05, 0.6, 0.02);
        }}},
      {"fire",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          const auto fade = [length](double t) { return std::min({t, 1.0, length - t}); };
          noiseBed(b, s, 40, 300, 0.5, -0.3, fade);
          noiseBed(b, s, 40, 300, 0.5, 0.3, fade);
          for (double t = 0.1; t < length - 0.5; t += between(s, 0.01, 0.12)) {
            // About one crackle in seventeen is a pop: broader, with a decay of 10 ms instead of
            // 3, and up to 1.2 loud instead of 0.7.
            const bool pop = uniform(s) < 0.06;
            addNoiseBurst(b,
                          {t, 0.03, between(s, 1200, 4500), pop ? 1.5 : 3.0, 0.0002, pop ? 0.01 : 0.003,
                           between(s, 0.3, pop ? 1.2 : 0.7) * fade(t), between(s, -0.7, 0.7)},
                          s);
          }
        }}},
      {"fireworks",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          // A rocket needs 1.35 s to climb and its crackle ends within 1.82 s of the burst, 3.17 s
          // in all, so the last one fits into the 3.5 s kept free. New rockets start every 1.6 to
          // 3 s and overlap the earlier ones.
          for (double t = 0.1; t < length - 3.5; t += between(s, 1.6, 3.0)) {
            const double pan = between(s, -0.8, 0.8);
            addGlide(b, t, 1.3, between(s, 900, 1300), between(s, 2500, 3500), 0.2, 1.2, 0.12,
                     pan);  // the whistle
            // The burst follows the 1.3 s whistle after a gap of 50 ms and uses the same pan, so
            // both belong to one rocket.
            const double burst = t + 1.35;
            addNoiseBurst(b, {burst, 1.5, 600, 0.5, 0.002, 0.35, 1.4, pan, 2500}, s);
            addGlide(b, burst, 0.8, 90, 40, 0.002, 0.2, 0.6, pan);
            for (double c = burst + 0.2; c < burst + 1.8; c += between(s, 0.01, 0.06))  // crackle
              addNoiseBurst(b,
                            {c, 0.02, between(s, 2000, 6000), 3, 0.0002, 0.003, between(s, 0.1, 0.4),
                             between(s, -1, 1)},
                            s);
          }
          synthReverb(b, 0.8, 0.3, 0.25);
        }}},
      {"footsteps",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          bool left = true;
          // A step about every 0.55 s, some 109 a minute. The foot changes along with the time,
          // and the right one is a fifth softer so that the walk does not sound mechanical.
          for (double t = 0.1; t < length - 0.4; t += between(s, 0.52, 0.58), left = !left) {
            const double g = left ? 1.0 : 0.8;
            knockAt(b, s, t, 160, 3, g, 0.03);  // the heel on the board
            knockAt(b, s, t + 0.002, 900, 2, 0.3 * g, 0.01);
            knockAt(b, s, t + 0.09, 1500, 1.5, 0.15 * g, 0.015);  // the sole's scuff
          }
        }}},
      {"knock",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          // Three knocks, a wait and two more, at fixed times; the last has died away at 2.26 s.
          // Each is a low resonance for the door with a short higher one for the knuckles.
          for (double t : {0.1, 0.32, 0.54, 1.8, 2.02}) {
            knockAt(b, s, t, 190, 8, 1.0, 0.04);
            knockAt(b, s, t, 650, 4, 0.3, 0.015);
          }
        }}},
      {"doorbell",
       {1,
        [](SynthBuffer& b, uint32_t&, double) {
          const std::vector<Partial> chime = {
              {1, 1, 1.4}, {2.0, 0.3, 0.9}, {3.0, 0.12, 0.5}, {4.2, 0.06, 0.3}};
          // The two notes are E5 and C5, a falling major third. The first lasts 3 s and is still
          // ringing when the second comes 0.65 s later.
          addStruck(b, 0.05, 3.0, 659.25, chime, 0.6, 0);
          addStruck(b, 0.7, 4.0, 523.25, chime, 0.6, 0);
        }}},
      {"phone",
       {1,
        [](SynthBuffer& b, uint32_t&, double) {
          const std::vector<Partial> bell = {{1, 1, 0.2}, {2.7, 0.4, 0.1}, {5.1, 0.15, 0.05}};
          // The hammer swings between two bells, each struck every 50 ms and the second 25 ms
          // after the first, so there are 40 strokes a second.
          for (double t = 0.05; t < 1.55; t += 0.05) {
            addStruck(b, t, 0.4, 1020, bell, 0.35, 0);
            addStruck(b, t + 0.025, 0.4, 1130, bell, 0.35, 0);
          }
        }}},
      {"clock",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          bool tick = true;
          // Two beats a second, the higher tick and the lower tock in turn; the softer 800 Hz
          // knock under both is the body of the clock.
          for (double t = 0.05; t < length - 0.2; t += 0.5, tick = !tick) {
            knockAt(b, s, t, tick ? 2600 : 2100, 6, 1.0, 0.006);
            knockAt(b, s, t, 800, 4, 0.2, 0.01);
          }
        }}},
      {"typewriter",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          // The carriage's thud comes first and the bell 80 ms later.
          knockAt(b, s, 0.04, 600, 2, 0.8, 0.02);
          addStruck(b, 0.12, 2.3, 2250, {{1, 1, 0.6}, {2.4, 0.3, 0.3}, {4.1, 0.1, 0.15}}, 0.6, 0, 0.001);
        }}},
      {"pageturn",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          Biquad hp, lp;
          hp.highPass(1200, 0.7);
          lp.lowPass(9000, 0.7);
          double crackle = 1.0;
          forEachFrame(b, [&](int64_t i, double t, double) {
            // A new strength every 240 frames, 5 ms at 48000 a second, breaks the smooth noise
            // into the rustle of paper.
            if (i % 240 == 0) crackle = 0.5 + 0.5 * std::abs(synthNoise(s));
            // Runs from 0 at 0.15 s to 1 at 0.3 s before the end, so the length must be above 0.45
            // s.
            const double p = (t - 0.15) / (length - 0.45);
            // Half a sine wave shapes the turn, silent outside it. From p = 0.7 the level jumps by
            // 1.6, from about 0.81 to 1.29, as the page flaps over.
            const double level = p <= 0 || p >= 1 ? 0.0 : std::sin(p * kTwoPi / 2.0) * (p > 0.7 ? 1.6 : 1.0);
            addCentred(b, i, level * crackle * lp.process(hp.process(synthNoise(s))));
          });
        }}},
      {"zipper",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          for (double t = 0.08; t < 0.9;) {
            knockAt(b, s, t, between(s, 2500, 4000), 3, 0.7, 0.002);
            // The teeth speed up as the slider gets going: 50 a second at first, 140 after 0.3 s,
            // so the gap shrinks from 20 ms to about 7.
            t += 1.0 / (50.0 + 90.0 * std::min((t - 0.08) / 0.3, 1.0));
          }
        }}},
      {"cork",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          addGlide(b, 0.3, 0.08, 900, 300, 0.0005, 0.02, 1.0, 0);
          addNoiseBurst(b, {0.3, 0.1, 1500, 1, 0.0003, 0.01, 0.8, 0}, s);
          Biquad hp;
          hp.highPass(3500, 0.7);
          forEachFrame(b, [&](int64_t i, double t, double) {
            // The fizz begins 50 ms after the pop, which keeps the pop clear.
            if (t < 0.35) return;
            const double fizz = std::exp(-(t - 0.35) / 1.0) * std::min((length - t) / 0.3, 1.0);
            // About 96 frames a second come out three times as loud, heard as single bubbles
            // bursting.
            const double bubble = uniform(s) < 0.002 ? 3.0 : 1.0;
            addCentred(b, i, 0.15 * fizz * bubble * hp.process(synthNoise(s)));
          });
        }}},
      {"glass",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          addNoiseBurst(b, {0.03, 0.5, 5000, 0.6, 0.0005, 0.06, 1.2, 0}, s);
          for (int k = 0; k < 40; ++k) {  // the shards, ringing and falling
            // Squaring the random number crowds the shards towards the break: about half fall
            // within the first 0.3 s and the rest trail off until 1.23 s.
            const double t = 0.03 + std::pow(uniform(s), 2.0) * 1.2;
            addStruck(b, t, 0.4, between(s, 2500, 9000), {{1, 1, between(s, 0.02, 0.12)}, {1.7, 0.4, 0.05}},
                      between(s, 0.05, 0.25), 0, 0.0005);
          }
        }}},
      {"splash",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          addNoiseBurst(b, {0.05, 2.0, 900, 0.4, 0.02, 0.35, 1.3, 0, 3500}, s);
          addGlide(b, 0.05, 0.5, 80, 40, 0.005, 0.15, 0.6, 0);
          for (double t = 0.6; t < length - 0.4; t += between(s, 0.04, 0.3)) {  // drips and bubbles
            // Each drip glides up by 1.6, from 1000 Hz to 1600 for instance, the sound of a
            // closing bubble. The drips get softer over time; 1.5 s after the first possible one
            // they are at about 37 percent.
            const double f = between(s, 500, 1600);
            addGlide(b, t, 0.06, f, f * 1.6, 0.002, 0.02, 0.25 * std::exp(-(t - 0.6) / 1.5), 0);
          }
        }}},
      {"kiss",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          // A soft smack of noise, then a quick falling tone that starts inside it, 30 ms later.
          addNoiseBurst(b, {0.04, 0.08, 1400, 2, 0.005, 0.015, 0.8, 0}, s);
          addGlide(b, 0.07, 0.06, 1300, 600, 0.001, 0.012, 0.8, 0);
        }}},
      {"carpass",
       {2,
        [](SynthBuffer& b, uint32_t& s, double length) {
          // A car at 20 m/s passing 8 m away at the middle: the pitch falls by the Doppler shift as it
          // goes by, the level swells towards the pass and it moves from left to right.
          const double passAt = length * 0.5;
          SynthPhase engine;
          Biquad engineLow, tyres;
          engineLow.lowPass(900, 0.8);
          tyres.bandPass(700, 0.6);
          forEachFrame(b, [&](int64_t i, double t, double) {
            const double x = 20.0 * (t - passAt);
            // 64 is the square of the 8 m, so the distance is never below 8 and the division that
            // follows cannot fail.
            const double distance = std::sqrt(x * x + 64.0);
            const double approach = -x / distance;  // +1 coming, -1 going
            // Far off and coming, the factor is 343 / 323 and the 72 Hz engine sounds at about
            // 76.5 Hz; going away it is 343 / 363, about 68 Hz.
            const double doppler = 343.0 / (343.0 - 20.0 * approach);
            // Falls with distance from 1 at the pass; 2 s before or after, at 40.8 m, it is about
            // 0.2. The one-second fades cover the ends.
            const double level = 8.0 / distance * std::min({t / 1.0, 1.0, (length - t) / 1.0});
            const double v = engineLow.process(sawWave(engine.advance(72.0 * doppler))) +
                             1.5 * tyres.process(synthNoise(s));
            // The car reaches the far side at 25 m, 1.25 s from the pass, and the clamp holds it
            // there.
            panInto(b, i, level * v, std::clamp(x / 25.0, -1.0, 1.0));
          });
        }}},
      {"carhorn",
       {1,
        [](SynthBuffer& b, uint32_t&, double) {
          SynthPhase a, c;
          Biquad low;
          low.lowPass(2500, 0.9);
          forEachFrame(b, [&](int64_t i, double t, double) {
            // A short toot and a longer one. The oscillators and the filter run on in between, so
            // the second does not start with a jolt.
            const double on = gate(t, 0.05, 0.5, 0.01) + gate(t, 0.7, 1.45, 0.015);
            addCentred(b, i, on * low.process(softSquare(a.advance(405)) + softSquare(c.advance(508))));
          });
        }}},
      {"siren",
       {1,
        [](SynthBuffer& b, uint32_t&, double length) {
          SynthPhase phase;
          Biquad low;
          low.lowPass(3000, 0.8);
          // Equal to the first target, so the siren does not begin with a glide.
          double f = 700;
          forEachFrame(b, [&](int64_t i, double t, double) {
            const double target = std::fmod(t, 1.0) < 0.5 ? 700.0 : 940.0;
            // Closes 0.4 percent of the gap each frame, a time constant of 250 frames, about 5 ms
            // at 48000 a second. The pitch is smooth, without a jump every half second.
            f += (target - f) * 0.004;  // a quick glide between the two tones
            const double level = std::min({t / 0.3, 1.0, (length - t) / 0.6});
            addCentred(b, i, level * low.process(harmonicStack(phase.advance(f), 4, 0.6)));
          });
          synthReverb(b, 0.5, 0.4, 0.15);
        }}},
      {"dog",
       {1,
        [](SynthBuffer& b, uint32_t& s, double length) {
          for (int dog = 0; dog < 2; ++dog) {
            const double pitch = dog == 0 ? 420 : 300;
            // The second dog is deeper and softer and answers 0.7 s later. After that each keeps
            // its own random pauses, so the two drift apart.
            for (double t = 0.1 + dog * 0.7; t < length - 0.6; t += between(s, 1.2, 2.2)) {
              const int barks = 1 + int(uniform(s) * 3);
              // One to three barks, 0.28 s apart. A bark lasts at most 0.18 s, so they stay
              // separate, and each is up to 5 percent off the dog's pitch.
              for (int k = 0; k < barks; ++k)
                bark(b, s, t + k * 0.28, pitch * between(s, 0.95, 1.05), dog == 0 ? 1.0 : 0.6);
            }
          }
        }}},
      {"meow",
       {1,
        [](SynthBuffer& b, uint32_t& s, double) {
          // A long call and a shorter, higher and softer one after a pause; the second ends at
          // 1.95 s.
          meow(b, s, 0.05, 0.9, 520, 1.0);
          meow(b, s, 1.25, 0.7, 560, 0.7);
        }}},
  };
  return table;
}

}  // namespace

// Finds the recipe, lets it write into a fresh buffer and finishes the result. An unknown id gives
// an empty sound before any buffer is made. `length` is in seconds, and some recipes use fixed
// times, so a shorter length than they expect loses part of the sound.
GeneratedSound makeRecording(const std::string& id, double length) {
  const auto found = recipes().find(id);
  if (found == recipes().end()) return {};
  SynthBuffer buffer = makeBuffer(length);
  // The seed comes from the id alone, so each recording has its own noise, and renaming one
  // changes how it sounds.
  uint32_t state = seedOf(id);
  found->second.second(buffer, state, length);
  // Decoding adds no fade, so the file itself starts and ends in silence.
  quietEdges(buffer, 0.008, std::min(0.03, length / 8));
  // Scales the whole sound to one peak, so the gains in a recipe matter only relative to each
  // other. It follows the edge fades, which could otherwise lower a peak already set.
  normalisePeak(buffer, 0.9);
  // The recipe's own channel count goes both to the interleaving and to the caller, so the samples
  // and the number always agree.
  return {interleave(buffer, found->second.first), found->second.first};
}

}  // namespace kd::assets
