#pragma once

// A time-domain pitch shifter: two crossfaded read taps on delay lines move through the recent
// sound at the pitch ratio and jump back (or forward) while silent; each jump lands where a short
// correlation with the other tap is greatest, so the splices stay smooth. The length of the sound is
// unchanged. Also the processor of "audio.pitch".
//
// Threads: owned by one processor, used by one thread at a time.

#include <vector>

#include "audio/audio_processor.h"
#include "audio/delay_line.h"

namespace kd {

class PitchShifter {
 public:
  // Interleaved stereo frames in place; semitones as given, mix 0..1 of the shifted sound. A new
  // sample rate reconfigures the shifter and restarts its taps.
  void process(float* samples, int frames, int sampleRate, double semitones, double mix);

  // The configuration for the last sample rate: window, search half-width and correlation length in
  // samples, and the size of each line.
  int window() const { return window_; }
  int searchHalfWidth() const { return search_; }
  int correlationLength() const { return correlation_; }
  int lineSize() const { return left_.size(); }
  int sampleRate() const { return sampleRate_; }

 private:
  struct Tap {
    double phase = 0.0;
    double delay = 0.0;
  };
  double bestJump(double base, double otherDelay);

  DelayLine left_;
  DelayLine right_;
  DelayLine mono_;
  Tap a_;
  Tap b_;
  int sampleRate_ = 0;
  int window_ = 0;
  int search_ = 0;
  int correlation_ = 0;
  int counter_ = 0;
  std::vector<double> reference_;  // the other tap's correlation samples, reused between jumps
  std::vector<double> spanDelays_;  // the delays the candidates of a jump read at, and their samples
  std::vector<float> spanSamples_;
};

class PitchShiftProcessor : public AudioProcessor {
 public:
  // "semitones" -12..12 (below 0.001 in magnitude the block is left untouched), "mix" 0..1.
  void process(float* samples, int frames, int sampleRate, const EffectValues& values) override;
  const PitchShifter& shifter() const { return shifter_; }

 private:
  PitchShifter shifter_;
};

}  // namespace kd
