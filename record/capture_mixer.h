#pragma once

// Several capture sources of different sample rates mixed into one stereo stream at one output rate.
// Each source is resampled linearly as it is pushed and keeps at most half a second of output frames,
// so a reader that falls behind loses the oldest sound instead of letting memory grow.
//
// Thread: push, setGain and take may come from different threads; each holds the one mutex for its
// whole work, so a take never sees half a push.

#include <mutex>
#include <vector>

namespace kd {

class CaptureAudioMixer {
 public:
  CaptureAudioMixer(int sampleRate, int sourceCount);

  // Source indices are not checked: they are below the count given to the constructor.
  void setGain(int source, float gain);
  // Interleaved stereo frames at `rate`; nothing when count or rate is not positive. A new rate drops
  // the frames not yet resampled.
  void push(int source, const float* frames, int count, int rate);
  // Exactly `frames` stereo frames (none when negative): every source's waiting sound times its gain,
  // silence where a source has none, clamped to -1..1.
  std::vector<float> take(int frames);

  int sampleRate() const { return sampleRate_; }

 private:
  struct Source {
    float gain = 1.0f;
    int rate = 0;
    std::vector<float> pending;  // pushed frames not yet resampled
    double position = 0;         // read position in pending, in source frames
    std::vector<float> ready;    // frames at the output rate
  };

  const int sampleRate_;
  std::vector<Source> sources_;  // guarded by mutex_
  std::mutex mutex_;
};

}  // namespace kd
