#pragma once

// The engine of "audio.denoise": a short-time spectral gate that learns the steady background noise
// of each stereo channel and attenuates it. Frames of 1024 samples in square-root Hann windows, hops
// of 256, 513 bins; the output is the input delayed by exactly 1024 samples (the first 256 output
// samples after construction are 0), which the clip chain's look-ahead compensates.
//
// Threads: one denoiser belongs to one effect state, used by one thread at a time. All memory is
// allocated at construction; process allocates nothing.

#include <array>
#include <vector>

#include "audio/fft_plan.h"

namespace kd {

class SpectralDenoiser {
 public:
  static constexpr int kFrameSize = 1024;
  static constexpr int kHop = 256;
  static constexpr int kBins = kFrameSize / 2 + 1;
  static constexpr int kLatency = kFrameSize;

  // lanes: as FftPlan's; Two keeps the bins' gains to the plain loop as well (for tests).
  explicit SpectralDenoiser(FftPlan::Lanes lanes = FftPlan::Lanes::Widest);

  // Forgets everything learnt and heard: the state of a new denoiser.
  void reset();

  // Interleaved stereo frames in place; any count, hops continue across calls. strength 0..1 (clamped)
  // scales the subtraction; floorDb below 0 is the deepest cut a bin may get, 0 or above cuts nothing.
  void process(float* samples, int frames, double strength, double floorDb);

 private:
  struct Channel {
    std::vector<float> input;   // the last 1024 samples, newest at the end
    std::vector<float> output;  // 0..1023 overlap-add accumulator, 1024..1279 the hop being played out
    std::vector<double> smoothedPower;
    std::vector<double> noise;
    std::vector<double> gains;
    int activeFrames = 0;   // consecutive frames above digital silence
    int learnedFrames = 0;  // frames that updated the noise estimate
  };

  void processFrame(Channel& channel, double strength, double floorGain);

  std::vector<float> window_;
  std::array<Channel, 2> channels_;
  int position_ = 0;
  FftPlan plan_;
  bool wideBins_ = false;  // the bins' gains four to a register
  std::vector<double> re_;  // the frame's spectrum, split
  std::vector<double> im_;
};

}  // namespace kd
