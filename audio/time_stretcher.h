#pragma once

// Time stretching for clips that keep their pitch at another speed or on a speed ramp. So far a
// plain resampler: the timing is right, the pitch still follows the speed.
//
// Threads: one stretcher belongs to one clip state of one mixer (one thread at a time).

#include <QtGlobal>
#include <functional>
#include <vector>

namespace kd {

class TimeStretcher {
 public:
  // Reads count stereo frames of the source from a source frame into out; false on a read failure.
  using SourceReader = std::function<bool(qint64 sourceFrame, int count, float* out)>;
  // Output index -> source frame (fractional).
  using TimeMap = std::function<double(qint64 outputIndex)>;

  explicit TimeStretcher(int sampleRate);

  // Fills count output frames (interleaved stereo) from output index first; returns whether
  // reading succeeded.
  bool render(qint64 first, int count, const TimeMap& timeMap, const SourceReader& reader, float* out);

  int sampleRate() const { return sampleRate_; }

 private:
  int sampleRate_;
  std::vector<float> source_;
};

}  // namespace kd
