// The arranger of the music tracks. A style fixes the tempo, the scale, the instruments and the drum
// pattern; the track's number picks one of two chord progressions, and its id seeds the melody, so the
// two tracks of a style differ while everything stays deterministic. The form is an intro, two
// sections, a break and an outro, filling the exact length.
//
// Notes are rendered once into a small cache and mixed in where they sound, which keeps a minute and
// a half of music to a fraction of a second of synthesis.

#include "ui/library/sounds/assets/music.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "audio/loudness.h"
#include "ui/library/sounds/assets/asset_dsp.h"

namespace kd::assets {

namespace {

// Turns a track id into finished stereo samples. makeMusic matches the id to a row of kStyles, and
// an Arranger lays the bars out on a grid of sixteenth steps and adds cached notes into one
// buffer, which is then faded, scaled and interleaved. The melody, drums, riser and dust draw from
// one random state in turn, so adding, dropping or moving a draw changes what comes after it.
// arrange() has to run before take(), which moves the buffer out. masterMusic is a separate step
// that works on the interleaved samples.
enum class Chords { Keys, Strum, Arpeggio, Piano, Pad, PluckSynth, Brass };
enum class Bass { None, Saw, Square, Slap, Sub808, Distorted808, Pulse };
enum class Lead { None, Pluck, Saw, Piano, Cowbell, Bells, Brass };

// The rows of kStyles fill this by position, so a new or moved field means changing every row.
// playDrums reads indexes 0 to 15 of each pattern, so a pattern needs sixteen characters.
struct Style {
  const char* prefix;
  double bpm;
  int root;  // MIDI note of the key
  bool minor;
  // Degrees count from 0 and the row is chosen by the variant. In a major key on 62, {1, 4, 0, 5}
  // gives chord roots 64, 69, 62 and 71.
  int progressions[2][4];  // scale degrees of the four chords of a bar each
  Chords chords;
  Chords secondChords;  // a second chord layer, or the same as `chords` for none
  Bass bass;
  Lead lead;
  // Sixteen steps of a bar: 'x' full, 'o' soft, '.' none.
  const char* kick;
  const char* snare;
  const char* hat;
  const char* clap;
  // At 82 bpm a step lasts 0.183 s, so a swing of 0.33 makes the late steps wait another 0.060 s.
  double swing;  // delay of the odd eighth-note steps, fraction of a step
  bool dust;     // vinyl crackle
  bool riser;    // a noise riser through the break
  bool ticks;    // a ticking clock over everything
  bool taiko;    // low drums in place of the kick
};

// clang-format off
const Style kStyles[] = {
  {"lofi-chill", 82, 62, false, {{1, 4, 0, 5}, {0, 5, 3, 4}}, Chords::Keys, Chords::Keys, Bass::Saw, Lead::Piano,
   "x......x..x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................", 0.33, true, false, false, false},
  {"acoustic-warm", 100, 67, false, {{0, 4, 5, 3}, {0, 3, 0, 4}}, Chords::Arpeggio, Chords::Strum, Bass::Saw, Lead::Pluck,
   "x.......x.......", "....o.......o...", "..o...o...o...o.", "................", 0.1, false, false, false, false},
  {"piano-emotional", 70, 60, false, {{5, 3, 0, 4}, {0, 4, 5, 3}}, Chords::Piano, Chords::Pad, Bass::None, Lead::Piano,
   "................", "................", "................", "................", 0.0, false, false, false, false},
  {"ambient-calm", 70, 64, false, {{0, 3, 5, 4}, {3, 0, 4, 5}}, Chords::Pad, Chords::Pad, Bass::None, Lead::Bells,
   "................", "................", "................", "................", 0.0, false, false, false, false},
  {"upbeat-pop", 118, 64, false, {{0, 4, 5, 3}, {3, 0, 4, 5}}, Chords::Strum, Chords::Strum, Bass::Saw, Lead::Saw,
   "x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "....x.......x...", 0.0, false, false, false, false},
  {"tech-tutorial", 108, 65, false, {{0, 5, 3, 4}, {3, 4, 0, 5}}, Chords::PluckSynth, Chords::Piano, Bass::Square, Lead::Pluck,
   "x.......x.......", "....o.......o...", "o.o.o.o.o.o.o.o.", "................", 0.0, false, false, false, false},
  {"funky-quirky", 105, 64, true, {{0, 3, 0, 4}, {0, 5, 3, 4}}, Chords::PluckSynth, Chords::Brass, Bass::Slap, Lead::Brass,
   "x..x..x...x..x..", "....x.......x..o", "xoxoxoxoxoxoxoxo", "................", 0.2, false, false, false, false},
  {"edm-energy", 128, 57, true, {{0, 5, 2, 6}, {5, 3, 0, 6}}, Chords::Pad, Chords::PluckSynth, Bass::Pulse, Lead::Saw,
   "x...x...x...x...", "................", "..x...x...x...x.", "....x.......x...", 0.0, false, true, false, false},
  {"hiphop-beat", 90, 57, true, {{0, 5, 3, 4}, {0, 3, 5, 4}}, Chords::Piano, Chords::Piano, Bass::Sub808, Lead::None,
   "x.....x...x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................", 0.15, false, false, false, false},
  {"phonk-drive", 140, 53, true, {{0, 0, 5, 6}, {0, 5, 3, 4}}, Chords::Pad, Chords::Pad, Bass::Distorted808, Lead::Cowbell,
   "x.....x...x.....", "....x.......x...", "xxxxxxxxxxxxxxxx", "................", 0.0, false, false, false, false},
  {"cinematic-epic", 100, 50, true, {{0, 5, 2, 6}, {0, 3, 5, 4}}, Chords::Pad, Chords::Brass, Bass::Saw, Lead::Brass,
   "x.....x.x.......", "................", "................", "................", 0.0, false, true, false, true},
  {"suspense-dark", 90, 50, true, {{0, 0, 5, 4}, {0, 1, 0, 5}}, Chords::Pad, Chords::Pad, Bass::Pulse, Lead::Bells,
   "x.......x.......", "................", "................", "................", 0.0, false, false, true, false},
};
// clang-format on

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
// Semitones of the natural minor scale above the key. note() folds a degree to 0 to 6 before it
// looks here, so both scales need exactly seven entries.
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// The section decides which layers sound. Chords play throughout, the bass in A and B, the melody
// in B, the second chord layer in B and Break. Intro has the hat without the other drums, Outro
// the other drums without the hat, and Break no drums.
enum class Section { Intro, A, B, Break, Outro };

// A mono note or hit, rendered once.
using Sample = std::vector<double>;

// Built for one track and used once. It keeps a reference to the style, which must outlive it; the
// rows of kStyles do, being static. The caches belong to the track too, as many note lengths in
// them follow its tempo.
class Arranger {
 public:
  // The timing derives from the tempo alone: at 128 bpm a beat is 0.46875 s, a bar 1.875 s and a
  // step 0.1171875 s. The members are initialised in the order they are declared below.
  Arranger(const Style& style, int variant, const std::string& id, double length)
      : style_(style), variant_(variant), buffer_(makeBuffer(length)), state_(seedOf(id)), length_(length) {
    beat_ = 60.0 / style.bpm;
    bar_ = 4.0 * beat_;
    step_ = beat_ / 4.0;
  }

  // Leaves the arranger with a moved-from buffer, so nothing may be mixed or taken after it.
  SynthBuffer take() { return std::move(buffer_); }

  void arrange() {
    // Whole bars that fit after 2 s are set aside for the lead-in and the last notes' ringing. For
    // 90 s at 128 bpm that is 88 / 1.875, so 46 bars. The floor of 8 holds even if those bars are
    // longer than the track.
    const int bars = std::max(8, int(std::floor((length_ - 2.0) / bar_)));
    const int intro = bars >= 24 ? 4 : 2;
    const int pause = bars >= 24 ? 4 : 2;
    const int outro = bars >= 24 ? 4 : 2;
    // With the minimum of 8 bars this leaves 8 - 6 = 2, one each for A and B, so it is never zero.
    // With 46 bars it is 34: A takes bars 4 to 20, B 21 to 37, the break 38 to 41 and the outro 42
    // to 45.
    const int body = bars - intro - pause - outro;
    // Has to come before the bars: section B reads the motif, and the draws made here set where
    // the random state stands when the drums begin.
    makeMotif();
    const int endA = intro + body / 2;
    const int endB = intro + body;
    const int endBreak = endB + pause;
    for (int bar = 0; bar < bars; ++bar) {
      const Section section = bar < intro      ? Section::Intro
                              : bar < endA     ? Section::A
                              : bar < endB     ? Section::B
                              : bar < endBreak ? Section::Break
                                               : Section::Outro;
      // The last bar is flagged so that some chord kinds ring longer and the drums stay out,
      // letting the track come to rest.
      playBar(bar, section, bar == bars - 1);
    }
    // Dust draws random numbers for each frame. Run before the bars, it would change the drum
    // variants and the riser noise.
    if (style_.dust) addDust();
    if (style_.ticks) addTicks(double(intro) * bar_, double(bars - outro) * bar_);
  }

 private:
  // The MIDI note of scale degree `degree` (may exceed 7) above the key.
  double note(int degree, int octave = 0) const {
    // Degrees outside 0 to 6 move by octaves, negative ones too. Degree 8 in a minor key on 57
    // folds to 1 with one octave up: 57 + 2 + 12 = 71. Degree -1 folds to 6 with one octave down.
    // Adding 7 before the second remainder is what keeps the index from going negative.
    const int* scale = style_.minor ? kMinor : kMajor;
    const int d = ((degree % 7) + 7) % 7;
    const int up = (degree - d) / 7;
    return style_.root + scale[d] + 12 * (up + octave);
  }

  std::vector<double> chordNotes(int degree, bool seventh) const {
    // Stacks every other scale degree, so the scale itself makes the chord major or minor. In a
    // major key on 60, degree 5 gives 69, 72 and 76, and the seventh adds 79.
    std::vector<double> notes = {note(degree), note(degree + 2), note(degree + 4)};
    if (seventh) notes.push_back(note(degree + 6));
    return notes;
  }

  // Adds to what is already in the buffer, so overlapping notes sum and may pass 1; makeMusic
  // scales the peak at the end. The pan gains are worked out once for the whole note.
  void mix(const Sample& sample, double at, double gain, double pan) {
    const int64_t first = frameAt(at);
    const PanGains gains(pan);
    for (size_t k = 0; k < sample.size(); ++k) gains.add(buffer_, first + int64_t(k), sample[k] * gain);
  }

  // Each cached sample is keyed by its kind and two numbers.
  const Sample& cached(int kind, double a, double b, const std::function<Sample()>& make) {
    // The key has to carry everything that changes the sound, or a note would come back with
    // another's settings. Numbers are compared to a thousandth. The returned reference stays good
    // while more notes are added, because std::map does not move its entries.
    const auto key = std::make_tuple(kind, std::llround(a * 1000), std::llround(b * 1000));
    auto found = cache_.find(key);
    if (found == cache_.end()) found = cache_.emplace(key, make()).first;
    return found->second;
  }

  const Sample& pluck(double midi, double decay, double seconds) {
    // Decay and length share one number: 0.25 and 0.9 s give 25.9. The decays in use lie at least
    // 5 apart after the factor of 100 and the lengths stay below 5 s, so two settings cannot meet.
    return cached(1, midi, decay * 100 + seconds, [=] {
      Sample s(size_t(frameAt(seconds)));
      const double f = midiFrequency(midi);
      for (size_t k = 0; k < s.size(); ++k) {
        const double u = double(k) / kSynthRate;
        // The last 30 ms ramp down to zero, because a string still ringing at the cut would click.
        s[k] = pluckNote(f, decay, 1.0, u) * std::min((seconds - u) / 0.03, 1.0);
      }
      return s;
    });
  }

  // A warm electric piano: a soft pluck over a slowly fading sine with a little tremolo.
  const Sample& keys(double midi, double seconds) {
    // The tremolo swings the sine's level by 15 percent, 4.5 times a second. The first 5 ms ramp
    // up and the last 50 ms ramp down so that neither end clicks.
    return cached(2, midi, seconds, [=] {
      Sample s(size_t(frameAt(seconds)));
      const double f = midiFrequency(midi);
      for (size_t k = 0; k < s.size(); ++k) {
        const double u = double(k) / kSynthRate;
        const double body =
            std::sin(kTwoPi * f * u) * std::exp(-u / 1.6) * (1.0 + 0.15 * std::sin(kTwoPi * 4.5 * u));
        s[k] = (0.5 * pluckNote(f, 0.35, 1.0, u) + 0.6 * body) * std::min(u / 0.005, 1.0) *
               std::min((seconds - u) / 0.05, 1.0);
      }
      return s;
    });
  }

  // A voice through a low-pass: saw or soft square, with an attack, a decay to a sustain level and a
  // release. `cutoff` follows the envelope a little, as a synth's filter would.
  const Sample& synthVoice(int kind, double midi, double seconds, double cutoff, double decay, double sustain,
                           bool square) {
    // Decay, sustain and the wave shape are not in the key, so `kind` has to stand for them: every
    // caller that passes the same kind must pass the same three. Length and cutoff share the last
    // number; 0.25 s and 2500 Hz give 2.5 + 0.25 = 2.75.
    return cached(10 + kind, midi, seconds * 10 + cutoff / 10000.0, [=] {
      Sample s(size_t(frameAt(seconds)));
      const double f = midiFrequency(midi);
      SynthPhase a, b;
      Biquad low;
      for (size_t k = 0; k < s.size(); ++k) {
        const double u = double(k) / kSynthRate;
        // With a sustain of 0, as the plucked synth uses, the level falls towards silence; with
        // 0.7 it settles there until the 20 ms release.
        const double env = std::min(u / 0.006, 1.0) * (sustain + (1.0 - sustain) * std::exp(-u / decay)) *
                           std::min((seconds - u) / 0.02, 1.0);
        // The filter is retuned every 32 frames to save work. It moves between half and one and a
        // half times the cutoff: 1800 Hz spans 900 to 2700.
        if (k % 32 == 0) low.lowPass(cutoff * (0.5 + env), 0.9);
        // The second saw runs 0.4 percent sharp, so the two drift in and out of phase and sound
        // thicker: 220 Hz against 220.88 Hz beats a little under once a second.
        const double raw =
            square ? softSquare(a.advance(f)) : 0.5 * (sawWave(a.advance(f)) + sawWave(b.advance(f * 1.004)));
        s[k] = env * low.process(raw);
      }
      return s;
    });
  }

  const Sample& kick(bool hard) {
    // The noise has its own fixed seed, so rendering a kick takes nothing from the track's random
    // state. One channel is enough, as everything in it is centred.
    return cached(30, hard ? 1 : 0, 0, [=] {
      SynthBuffer b = makeBuffer(0.45);
      addGlide(b, 0, 0.45, hard ? 160 : 120, 42, 0.001, hard ? 0.16 : 0.12, 1.0, 0);
      uint32_t s = 12345;
      addNoiseBurst(b, {0, 0.02, 3000, 0.7, 0.0002, 0.003, hard ? 0.5 : 0.2, 0}, s);
      return b.left;
    });
  }

  const Sample& noiseHit(int kind, int variant, double centre, double q, double decay, double tone) {
    // Q, decay and tone are missing from the key, so callers must keep them the same for a given
    // kind and centre. The seed comes from variant and kind (variant 3 of kind 3 gives 31679),
    // which makes the variants differ without touching the track's state.
    return cached(40 + kind, variant, centre, [=] {
      SynthBuffer b = makeBuffer(decay * 7);
      uint32_t s = uint32_t(7919 * (variant + 1) + kind);
      addNoiseBurst(b, {0, decay * 7, centre, q, 0.0005, decay, 1.0, 0}, s);
      if (tone > 0) addGlide(b, 0, decay * 4, tone, tone * 0.8, 0.0005, decay * 0.8, 0.6, 0);
      return b.left;
    });
  }

  const Sample& sub808(double midi, double seconds, bool distorted) {
    return cached(50 + (distorted ? 1 : 0), midi, seconds, [=] {
      Sample s(size_t(frameAt(seconds)));
      const double f = midiFrequency(midi);
      SynthPhase phase;
      for (size_t k = 0; k < s.size(); ++k) {
        const double u = double(k) / kSynthRate;
        // The pitch starts at 1.6 times the note and falls with a time constant of 20 ms, which
        // gives the bass its thump; after 40 ms it is still about 8 percent sharp.
        const double glide = 1.0 + 0.6 * std::exp(-u / 0.02);
        const double env =
            std::min(u / 0.003, 1.0) * std::exp(-u / 1.2) * std::min((seconds - u) / 0.03, 1.0);
        // Driving the sine by 3 into tanh flattens its tops and adds overtones; the factor 0.7
        // then puts the peak near 0.70.
        const double v = std::sin(phase.advance(f * glide));
        s[k] = env * (distorted ? std::tanh(3.0 * v) * 0.7 : v);
      }
      return s;
    });
  }

  const Sample& cowbell(double midi) {
    return cached(60, midi, 0, [=] {
      Sample s(size_t(frameAt(0.3)));
      const double f = midiFrequency(midi);
      SynthPhase a, b;
      Biquad band;
      // The two square voices stand at 1 and 1.48 times the note, an inharmonic pair, and the band
      // sits around the upper one.
      band.bandPass(f * 1.5, 2.0);
      for (size_t k = 0; k < s.size(); ++k) {
        const double u = double(k) / kSynthRate;
        s[k] = std::exp(-u / 0.07) * band.process(softSquare(a.advance(f)) + softSquare(b.advance(f * 1.48)));
      }
      return s;
    });
  }

  const Sample& taikoHit() {
    return cached(70, 0, 0, [=] {
      SynthBuffer b = makeBuffer(0.9);
      addGlide(b, 0, 0.9, 95, 48, 0.002, 0.3, 1.0, 0);
      uint32_t s = 4242;
      addNoiseBurst(b, {0, 0.3, 400, 0.8, 0.001, 0.05, 0.6, 0, 1200}, s);
      return b.left;
    });
  }

  // Pads are whole chords in stereo, cached per chord and length.
  void pad(const std::vector<double>& notes, double at, double seconds, double gain, double weight) {
    // Folds the notes into one number in which their order counts: 60, 64, 67 goes 60, 166, 349.2.
    double keyA = 0;
    for (double n : notes) keyA = keyA * 1.7 + n;
    const auto key =
        std::make_tuple(80, std::llround(keyA * 1000), std::llround(seconds * 1000 + weight * 10));
    auto found = padCache_.find(key);
    if (found == padCache_.end()) {
      SynthBuffer b = makeBuffer(seconds);
      PadChord chord;
      chord.midiNotes = notes;
      chord.weight = weight;
      // The attack takes at most a quarter and the release at most a third of the length, so the
      // two never overlap in a short chord. One second gives 0.25 s and 0.33 s.
      chord.attack = std::min(0.4, seconds / 4);
      chord.release = std::min(0.5, seconds / 3);
      chord.end = seconds;
      addPadChord(b, chord);
      found = padCache_.emplace(key, std::move(b)).first;
    }
    const int64_t first = frameAt(at);
    const SynthBuffer& b = found->second;
    // Stops at the end of the track, since a chord near the end may be longer than what is left.
    for (int64_t k = 0; k < b.frames && first + k < buffer_.frames; ++k) {
      buffer_.left[size_t(first + k)] += gain * b.left[size_t(k)];
      buffer_.right[size_t(first + k)] += gain * b.right[size_t(k)];
    }
  }

  // The melody: a two-bar rhythm and contour made from the seed, played over each chord's notes.
  void makeMotif() {
    // A beat gets a note 85 percent of the time and any other step 40 percent, about 8 notes in
    // 16. The value is a scale step of 0 to 4 above the chord's root and -1 is a rest. A rest
    // skips the second draw.
    for (int k = 0; k < 16; ++k) {
      const bool on = k % 4 == 0 ? uniform(state_) < 0.85 : uniform(state_) < 0.4;
      motif_[k] = on ? int(std::floor(between(state_, 0, 5))) : -1;
    }
    // The answer keeps the motif's rhythm and shifts its notes. Adding 7 before the remainder
    // keeps the result from going negative, where it would read as a rest: 0 shifted by -1 becomes
    // 6.
    for (int k = 0; k < 16; ++k)
      answer_[k] = motif_[k] < 0 ? -1 : (motif_[k] + int(between(state_, -2, 3)) + 7) % 7;
  }

  double stepTime(int bar, int step) const {
    // The music starts 0.35 s into the track. At 82 bpm with a swing of 0.33, step 3 of bar 1
    // falls at 0.35 + 2.927 + 0.549 + 0.060 = 3.886 s.
    double t = 0.35 + bar * bar_ + step * step_;
    if (step % 2 == 1) t += style_.swing * step_;
    return t;
  }

  void playChords(Chords kind, int bar, int degree, double gain, bool last) {
    const bool seventh = kind == Chords::Keys || kind == Chords::Piano;
    const std::vector<double> notes = chordNotes(degree, seventh);
    const double start = stepTime(bar, 0);
    switch (kind) {
      case Chords::Keys:
        // Hits on the first step and step 10, the notes 12 ms apart as fingers land and spread
        // alternately to -0.15 and 0.15.
        for (int hit : {0, 10})
          for (size_t n = 0; n < notes.size(); ++n)
            mix(keys(notes[n], hit == 0 ? bar_ * 0.6 : bar_ * 0.35), stepTime(bar, hit) + 0.012 * n,
                0.16 * gain, 0.3 * (n % 2 ? 1 : -1) * 0.5);
        break;
      case Chords::Strum:
        // Notes 8 ms apart sound like strings brushed in turn instead of a block chord.
        for (int hit : {0, 3, 6, 8, 10, 14})
          for (size_t n = 0; n < notes.size(); ++n)
            mix(pluck(notes[n] + 12, 0.25, beat_ * 1.5), stepTime(bar, hit) + 0.008 * n, 0.13 * gain, 0.4);
        break;
      case Chords::Arpeggio:
        // Steps 0 and 4 take the root an octave down. The extra k / 4 shifts the second half: the
        // others play notes 1, 2, 0 and then 0, 1, 2.
        for (int k = 0; k < 8; ++k) {
          const double n = k % 4 == 0 ? notes[0] - 12 : notes[size_t((k + k / 4) % 3)];
          mix(pluck(n, 0.5, beat_ * 2), stepTime(bar, 2 * k), 0.22 * gain, -0.35);
        }
        break;
      case Chords::Piano:
        for (size_t n = 0; n < notes.size(); ++n)
          mix(pluck(notes[n], 0.9, last ? 4.0 : bar_), start + 0.01 * n, 0.13 * gain, -0.1);
        for (int k = 1; k < 4; ++k)
          mix(pluck(notes[size_t(k % 3)] + 12, 0.6, beat_ * 2), stepTime(bar, 4 * k), 0.07 * gain, 0.2);
        break;
      case Chords::Pad:
        // Each chord runs 0.3 s into the next bar, so its release covers the next attack. The last
        // one is cut to what is left of the track.
        pad(chordNotes(degree, false), start, last ? std::min(bar_ * 1.5, length_ - start) : bar_ + 0.3,
            0.55 * gain, 0.45);
        break;
      case Chords::PluckSynth:
        // The uneven stride plays steps 0, 2, 5, 7, 9, 11, 13 and 15, so the figure leaves the
        // beat after its second note.
        for (int k = 0; k < 16; k += (k % 4 == 2 ? 2 : 1) + 1)
          mix(synthVoice(1, notes[size_t(k % 3)] + 12, step_ * 1.8, 2500, 0.05, 0.0, true), stepTime(bar, k),
              0.09 * gain, k % 2 ? 0.4 : -0.4);
        break;
      case Chords::Brass:
        // The cast keeps the pan signed; with an unsigned n, subtracting 1 from 0 would wrap to a
        // huge number. Three notes sit at -0.2, 0 and 0.2.
        for (size_t n = 0; n < notes.size(); ++n)
          mix(synthVoice(2, notes[n], last ? 3.0 : beat_ * 1.5, 1800, 0.3, 0.7, false),
              stepTime(bar, 0) + 0.02, 0.09 * gain, 0.2 * (double(n) - 1));
        if (!last)
          for (size_t n = 0; n < notes.size(); ++n)
            mix(synthVoice(2, notes[n], beat_ * 0.8, 1800, 0.3, 0.7, false), stepTime(bar, 10), 0.07 * gain,
                0.2 * (double(n) - 1));
        break;
    }
  }

  void playBass(int bar, int degree, Section section) {
    const double root = note(degree, -2);
    switch (style_.bass) {
      case Bass::None:
        return;
      case Bass::Saw:
        mix(synthVoice(3, root, beat_ * 1.8, 500, 0.3, 0.5, false), stepTime(bar, 0), 0.45, 0);
        mix(synthVoice(3, root, beat_ * 1.8, 500, 0.3, 0.5, false), stepTime(bar, 8), 0.4, 0);
        if (section == Section::B)
          mix(synthVoice(3, root + 7, beat_ * 0.9, 500, 0.3, 0.5, false), stepTime(bar, 14), 0.35, 0);
        break;
      case Bass::Square:
        for (int k = 0; k < 16; k += 4)
          mix(synthVoice(4, root, beat_ * 0.9, 600, 0.15, 0.4, true), stepTime(bar, k), 0.25, 0);
        break;
      case Bass::Slap:
        for (int k : {0, 3, 6, 7, 10, 12, 14}) {
          // Steps 7 and 14 jump up an octave, the popped notes of a slap line.
          const double n = k == 7 || k == 14 ? root + 12 : root;
          mix(synthVoice(5, n, step_ * 1.6, 1400, 0.06, 0.2, true), stepTime(bar, k), 0.32, 0);
        }
        break;
      case Bass::Sub808:
      case Bass::Distorted808:
        // The first note lasts 0.7 of a bar and the second enters at 10/16 = 0.625, so they
        // overlap briefly and leave no hole.
        mix(sub808(root, bar_ * 0.7, style_.bass == Bass::Distorted808), stepTime(bar, 0), 0.7, 0);
        mix(sub808(root, bar_ * 0.3, style_.bass == Bass::Distorted808), stepTime(bar, 10), 0.6, 0);
        break;
      case Bass::Pulse:
        for (int k = 0; k < 16; k += 2)
          mix(synthVoice(6, root, step_ * 1.7, 700, 0.08, 0.3, false), stepTime(bar, k), 0.35, 0);
        break;
    }
  }

  void playLead(int bar, int degree, Section section) {
    if (style_.lead == Lead::None) return;
    const int* line = (bar % 2 == 0 || section == Section::A) ? motif_ : answer_;
    // Odd bars read the line from its middle, wrapping round, so step 0 plays entry 8.
    const double half = (bar % 2) * 8;
    for (int k = 0; k < 16; ++k) {
      const int m = line[size_t((k + int(half)) % 16)];
      if (m < 0) continue;
      // The motif counts scale steps from the chord's root, so one line follows the harmony. In a
      // major key on 64, chord 4 with motif value 2 is degree 6: 64 + 11 + 12 = 87.
      const double n = note(degree + m, 1);
      const double t = stepTime(bar, k);
      switch (style_.lead) {
        case Lead::Pluck:
          mix(pluck(n + 12, 0.3, beat_), t, 0.2, 0.25);
          break;
        case Lead::Piano:
          mix(pluck(n, 0.7, beat_ * 2), t, 0.2, 0.15);
          break;
        case Lead::Saw:
          mix(synthVoice(7, n, step_ * 1.8, 3000, 0.2, 0.6, false), t, 0.13, 0.1);
          break;
        case Lead::Cowbell:
          mix(cowbell(n + 12), t, 0.55, 0.2);
          break;
        case Lead::Bells:
          // Motif notes off the beat are dropped here, which leaves room for the long ringing.
          if (k % 4 == 0) mix(pluck(n + 12, 1.2, beat_ * 3), t, 0.14, 0.3);
          break;
        case Lead::Brass:
          if (k % 2 == 0) mix(synthVoice(8, n, step_ * 1.9, 2000, 0.2, 0.7, false), t, 0.12, -0.15);
          break;
        case Lead::None:
          break;
      }
    }
  }

  void playDrums(int bar, Section section) {
    const bool full = section == Section::A || section == Section::B;
    for (int k = 0; k < 16; ++k) {
      const double t = stepTime(bar, k);
      // Drawn on every step, silent or not, so the number of draws does not depend on the pattern.
      // Four variants keep repeated hits from sounding identical while the cache stays small.
      const int variant = int(uniform(state_) * 4);
      const auto on = [k](const char* pattern) {
        return pattern[k] == 'x' ? 1.0 : pattern[k] == 'o' ? 0.55 : 0.0;
      };
      if (full || section == Section::Outro) {
        if (const double v = on(style_.kick); v > 0) {
          if (style_.taiko)
            mix(taikoHit(), t, 0.8 * v, 0.0);
          else
            mix(kick(style_.bpm > 100), t, 0.9 * v, 0.0);
        }
        if (const double v = on(style_.snare); v > 0)
          mix(noiseHit(1, variant, 1900, 0.7, 0.045, 190), t, 0.55 * v, 0.05);
        // One clap is three bursts at 0, 9 and 18 ms, like hands that do not quite meet together.
        if (const double v = on(style_.clap); v > 0)
          for (int c = 0; c < 3; ++c)
            mix(noiseHit(2, variant, 1300, 1.2, 0.012, 0), t + 0.009 * c, 0.4 * v, -0.1);
      }
      if (full || section == Section::Intro)
        if (const double v = on(style_.hat); v > 0)
          mix(noiseHit(3, variant, 9000, 1.0, 0.012, 0), t, 0.22 * v, 0.3);
    }
    if (style_.taiko && section == Section::B) mix(taikoHit(), stepTime(bar, 12), 0.6, -0.3);
  }

  void playBar(int bar, Section section, bool last) {
    const int degree = style_.progressions[variant_][bar % 4];
    const double chordGain = section == Section::Break ? 0.8 : 1.0;
    playChords(style_.chords, bar, degree, chordGain, last);
    if (style_.secondChords != style_.chords && (section == Section::B || section == Section::Break))
      playChords(style_.secondChords, bar, degree, 0.7, last);
    if (section == Section::A || section == Section::B) playBass(bar, degree, section);
    if (section == Section::B) playLead(bar, degree, section);
    // With the melody out, the chord's fifth rings for a whole bar, every second bar.
    if (section == Section::Break && style_.lead != Lead::None && bar % 2 == 0)
      mix(pluck(note(degree + 4, 1), 1.2, bar_), stepTime(bar, 0), 0.12, 0.3);
    if (!last) playDrums(bar, section);
    // The riser starts again in each bar of the break and climbs over that bar.
    if (section == Section::Break && style_.riser) addRiser(stepTime(bar, 0), bar_);
  }

  void addRiser(double at, double seconds) {
    Biquad band;
    const int64_t first = frameAt(at);
    const int64_t count = frameAt(seconds);
    for (int64_t k = 0; k < count && first + k < buffer_.frames; ++k) {
      const double p = double(k) / double(count);
      // Equal steps of time raise the centre by equal ratios, from 400 Hz to 4800 Hz; halfway it
      // is at about 1386 Hz. The level climbs in a straight line with it.
      if (k % 64 == 0) band.bandPass(400.0 * std::pow(12.0, p), 1.5);
      addCentred(buffer_, first + k, 0.12 * p * band.process(synthNoise(state_)));
    }
  }

  void addDust() {
    Biquad hp;
    hp.highPass(2000, 0.7);
    forEachFrame(buffer_, [&](int64_t i, double, double) {
      // A chance of 0.0006 a frame is about 29 crackles a second at 48000 frames.
      const double crackle = uniform(state_) < 0.0006 ? synthNoise(state_) * 0.3 : 0.0;
      addCentred(buffer_, i, crackle + 0.004 * hp.process(synthNoise(state_)));
    });
  }

  void addTicks(double from, double to) {
    for (double t = from; t < to; t += beat_ / 2) mix(noiseHit(4, 0, 3200, 6.0, 0.004, 0), t, 0.25, -0.4);
  }

  const Style& style_;
  int variant_;
  SynthBuffer buffer_;
  uint32_t state_;
  double length_;
  double beat_ = 0.5, bar_ = 2.0, step_ = 0.125;
  // Scale steps above the chord's root, one for each step, -1 for a rest; the same holds for
  // answer_.
  int motif_[16] = {};
  int answer_[16] = {};
  std::map<std::tuple<int, long long, long long>, Sample> cache_;
  std::map<std::tuple<int, long long, long long>, SynthBuffer> padCache_;
};

}  // namespace

// Expects interleaved stereo, two samples to a frame. Both rounds scale the untouched copy, so the
// limiter never works on samples it has limited before.
void masterMusic(std::vector<float>& samples, double ceilingDb) {
  const int frames = int(samples.size() / 2);
  const std::vector<float> source = samples;
  const auto measure = [&] {
    LoudnessMeter meter(kSynthRate, LoudnessMeter::TruePeak::Skipped);
    meter.addSamples(samples.data(), frames);
    return meter.integratedLoudness();
  };
  // Two rounds: the second makes up for what the first round's limiting took off.
  double gainDb = 0.0;
  for (int round = 0; round < 2; ++round) {
    const double loudness = measure();
    // A track this quiet has no usable loudness, and the gain computed from it would be enormous.
    // In the first round this leaves the samples as they came.
    if (loudness <= -70.0) return;
    // The gain adds up over the rounds. A track at -20 gets 4 dB; if limiting leaves it at -16.5,
    // the second round uses 4.5 dB on the original, a factor of about 1.68.
    gainDb += -16.0 - loudness;
    const float gain = float(std::pow(10.0, gainDb / 20.0));
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = source[k] * gain;
    PeakLimiter limiter(kSynthRate, ceilingDb);
    limiter.process(samples.data(), frames);
  }
}

GeneratedSound makeMusic(const std::string& id, double length) {
  for (const Style& style : kStyles) {
    const std::string prefix = style.prefix;
    // The id must be the prefix and exactly two more characters. Of those only the last is looked
    // at, where '2' picks the second progression and anything else the first.
    if (id.size() != prefix.size() + 2 || id.compare(0, prefix.size(), prefix) != 0) continue;
    const int variant = id.back() == '2' ? 1 : 0;
    Arranger arranger(style, variant, id, length);
    arranger.arrange();
    SynthBuffer buffer = arranger.take();
    // The last seconds fade out so the track ends, not stops.
    const double fade = std::min(3.0, length / 4);
    forEachFrame(buffer, [&](int64_t i, double t, double) {
      // Squaring makes the fade fall quickly and then ease into silence: halfway through, the
      // level is 0.25. Clamping keeps the gain at 1 before the fade begins.
      const double g = std::clamp((length - t) / fade, 0.0, 1.0);
      buffer.left[size_t(i)] *= g * g;
      buffer.right[size_t(i)] *= g * g;
    });
    quietEdges(buffer, 0.005, 0.02);
    // Comes after the fade and the edges, so the peak is that of the samples handed out.
    normalisePeak(buffer, 0.5);
    return {interleave(buffer, 2), 2};
  }
  return {};
}

}  // namespace kd::assets
