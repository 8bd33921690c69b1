#pragma once

// A stereo reverberation tank of the Freeverb design: per channel eight damped comb filters in
// parallel, then four allpass filters in series, with lengths tuned for 44100 Hz, scaled to the rate,
// and 23 samples of spread on the right. The reverberation is added to the dry sound, which stays at
// full level.
//
// Threads: owned by one processor, used by one thread at a time.

#include <array>
#include <vector>

namespace kd {

class ReverbTank {
 public:
  ReverbTank() = default;

  // Sizes every buffer for the rate and zero-fills it; indices and stores return to 0.
  void reset(int sampleRate);

  // Comb feedback (0..0.98) and damping (0..1); the memories are kept.
  void setFeedback(double feedback) { feedback_ = feedback; }
  void setDamping(double damping) { damping_ = damping; }

  // One frame in place: L += wet1 out_L + wet2 out_R, R += wet1 out_R + wet2 out_L.
  void process(float& left, float& right, double wet1, double wet2);

  // process() over interleaved stereo frames in place, in runs that no filter's ring wraps within:
  // each filter then takes a whole run at a time, its samples and memories those of the frame loop.
  void processBlock(float* samples, int frames, double wet1, double wet2);

  // Whether a value above the silence level (-96 dB) entered a comb within the longest comb length.
  bool audible() const { return quietFrames_ <= longestComb_; }
  bool sized() const { return longestComb_ > 0; }

 private:
  struct Filter {
    std::vector<float> buffer;
    int index = 0;
    double store = 0.0;  // combs only: the damping low-pass
  };
  static constexpr int kRun = 128;
  // The frames until the first ring wraps, at most kRun.
  int runLength(int frames) const;
  // Channel c's wet output of a run of n frames into out, comb inputs in; each frame's loud flag is
  // raised where one of the channel's combs wrote above the silence level.
  void runChannel(int c, const double* in, int n, double* out, bool* loud);
  // The combs of both channels over the run's first frames in fours, when the processor allows;
  // returns how many frames it did (0 without AVX).
  int combsWide(const double* in, int n, double* left, double* right, bool* loud);
  // Both channels' runChannel at once, a channel a lane.
  void runStereo(const double* in, int n, double* left, double* right, bool* loud);

  static void advance(Filter& f, int n) {
    f.index += n;
    if (f.index == int(f.buffer.size())) f.index = 0;
  }
  std::array<std::array<Filter, 8>, 2> combs_;
  std::array<std::array<Filter, 4>, 2> allpasses_;
  double feedback_ = 0.0;
  double damping_ = 0.0;
  int longestComb_ = 0;
  int quietFrames_ = 1;
};

}  // namespace kd
