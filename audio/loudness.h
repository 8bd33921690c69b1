#pragma once

// Loudness of sound by ITU-R BS.1770 (K-weighting, 100 ms blocks, 400 ms gating windows with 75 %
// overlap, the absolute gate at -70 LUFS and the relative gate 10 LU below), its sample and true peak
// (BS.1770 Annex 2: 4x oversampling below 96 kHz, 2x below 192 kHz, the samples themselves above;
// one phase lies on the samples, so it never reads below the sample peak), the gain that brings it to a
// target, and the peak limiter the export runs after that gain. Plain objects used by one thread at a
// time; samples are interleaved stereo floats, full scale +-1.

#include <array>
#include <vector>

namespace kd {

class LoudnessMeter {
 public:
  // One filter stage: transposed direct form II, coefficients divided by a0.
  struct Stage {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };

  // Whether the true peak is measured. Skipped, the meter keeps no oversampling filter (most of its
  // work per sample) and truePeak is the sample peak: for callers that read only the loudness.
  enum class TruePeak { Measured, Skipped };

  // Designs the K-weighting for sampleRate (rates below 8000 use the 8000 Hz filters) and blocks of
  // sampleRate / 10 samples (one sample below 20 Hz).
  explicit LoudnessMeter(int sampleRate, TruePeak truePeak = TruePeak::Measured);

  // K-weights, squares and accumulates; blocks run across calls; frames <= 0 does nothing. A partial
  // block at the end is never counted.
  void addSamples(const float* interleaved, int frames);

  // Gated integrated loudness in LUFS of everything added so far; -70 when nothing passes the gates
  // (silence, less than 400 ms). Does not change the meter.
  double integratedLoudness() const;

  const Stage& shelf() const { return shelf_; }
  const Stage& highPass() const { return highPass_; }
  int blockLength() const { return blockLength_; }
  // The oversampling factor of the true peak: 4, 2 or 1 (1 when it is skipped).
  int oversampling() const { return phases_; }
  // The true peak's interpolating filter, phase-major: phase p's taps at p * (size / oversampling).
  const std::vector<double>& interpolator() const { return interpolator_; }

  // The largest absolute input sample of either channel, linear (before weighting); 0 at start.
  double samplePeak = 0.0;
  // The largest absolute value of either channel after oversampling, linear, at least samplePeak; 0
  // at start.
  double truePeak = 0.0;

 private:
  static constexpr int kTrueTaps = 48;  // length of the interpolating filter, all phases together
  // Two doubles in one register: the left and right channel side by side.
  typedef double Pair __attribute__((vector_size(16)));

  Pair weigh(Pair x);
  void trackTruePeak(float left, float right);
  template <int Others, int n>
  void phaseSums(const double* run, Pair* out) const;

  Stage shelf_;
  Stage highPass_;
  Pair shelfState_[2] = {};     // the two delay states, each for both channels
  Pair highPassState_[2] = {};
  int blockLength_ = 1;
  int blockFill_ = 0;
  double sumLeft_ = 0.0;
  double sumRight_ = 0.0;
  std::vector<double> blocks_;  // (sumLeft + sumRight) / blockLength of each completed block

  int phases_ = 4;
  int tapsPerPhase_ = kTrueTaps / 4;
  std::vector<double> interpolator_;  // phase-major: phase p's taps at p * tapsPerPhase
  // Phases 1 and up, each tap twice ({tap, tap}): one multiply serves both channels.
  std::vector<double> tapPairs_;
  // The last tapsPerPhase frames as {left, right} pairs of doubles, twice over.
  std::vector<double> history_;
  int historyIndex_ = 0;
};

// target - measured, lowered to ceiling - 20 log10(peak) when the peak is above 0 and that is smaller;
// 0 when the measurement is -70 or lower or not finite.
double normalisationGainDb(double measuredLufs, double samplePeak, double targetLufs, double ceilingDb);

class PeakLimiter {
 public:
  PeakLimiter(int sampleRate, double thresholdDb);
  // In place, per stereo frame: the gain drops at once to keep the louder channel under the threshold
  // and returns towards 1 with an 80 ms release. The gain carries over between calls.
  void process(float* interleaved, int frames);

 private:
  float threshold_;
  float gain_ = 1.0f;
  float releaseStep_;
};

}  // namespace kd
