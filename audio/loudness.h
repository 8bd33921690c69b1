#pragma once

// Loudness of sound by ITU-R BS.1770 (K-weighting, 100 ms blocks, 400 ms gating windows, the absolute
// gate at -70 LUFS and the relative gate 10 LU below), the gain that brings it to a target, and the
// peak limiter the export runs after that gain. Plain objects used by one thread at a time.

#include <vector>

namespace kd {

class LoudnessMeter {
 public:
  // sampleRate: at least 8000 (smaller values count as 8000).
  explicit LoudnessMeter(int sampleRate);
  // Interleaved stereo float frames; K-weights both channels and keeps every completed 100 ms block.
  void addSamples(const float* interleaved, int frames);
  // Gated integrated loudness in LUFS; -70 when fewer than four blocks exist or all is gated away.
  double integratedLoudness() const;

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1[2] = {0, 0};
    double z2[2] = {0, 0};
    double run(double x, int channel);
  };
  Biquad shelf_;
  Biquad highPass_;
  int blockFrames_;
  int filled_ = 0;
  double blockSum_ = 0.0;
  std::vector<double> blocks_;  // mean square (both channels summed) of each 100 ms block
};

// target - measured, lowered to ceiling - 20 log10(peak) when the peak is above 0 and that is smaller;
// 0 when the measurement is -70 or lower or not finite.
double normalisationGainDb(double measuredLufs, double samplePeak, double targetLufs, double ceilingDb);

class PeakLimiter {
 public:
  PeakLimiter(int sampleRate, double ceilingDb);
  // In place, per stereo frame: the gain drops at once to keep the louder channel under the ceiling
  // and returns towards 1 with an 80 ms release.
  void process(float* interleaved, int frames);

 private:
  double threshold_;
  double release_;
  double gain_ = 1.0;
};

}  // namespace kd
