#pragma once

// A power-of-two ring of float samples read at fractional delays: the memory of the echo, the pitch
// shifter and the voice changer's echoes.
//
// Threads: owned by one processor, used by one thread at a time.

#include <cstddef>
#include <vector>

namespace kd {

class DelayLine {
 public:
  // Makes room for at least samples samples (the smallest power of two not below it). The line is
  // re-sized, zero-filled and rewound only when that size differs from its current one.
  void setCapacity(int samples);

  int size() const { return int(buffer_.size()); }
  int mask() const { return mask_; }
  bool empty() const { return buffer_.empty(); }

  void write(float sample) {
    buffer_[std::size_t(index_)] = sample;
    index_ = (index_ + 1) & mask_;
    quietWrites_ = (sample > kSilence || sample < -kSilence) ? 0 : quietWrites_ + (quietWrites_ <= mask_ ? 1 : 0);
  }

  // The sample delay samples back from the write index (the newest sample is at delay 1), linearly
  // interpolated; delays are limited to 1 .. mask - 1. The line must have been sized. Here, so that
  // the pitch shifter's and the voices' per-sample reads (a hundred thousand a jump) are inlined.
  float read(double delay) const {
    int whole;
    double fraction;
    splitDelay(delay, &whole, &fraction);
    const float a = buffer_[std::size_t((index_ - whole) & mask_)];
    const float b = buffer_[std::size_t((index_ - whole - 1) & mask_)];
    return float(a + (b - a) * fraction);
  }

  // Runs for block loops: n samples read at one delay for the next n writes, all before any of them is
  // written, then those n writes. They equal n reads and writes taken in turns as long as n is at most
  // runLength(delay), the delay's whole samples: no read of a run then meets a write of the same run.
  int runLength(double delay) const;
  void readRun(double delay, int n, float* out) const;
  void writeRun(const float* samples, int n);

  // Whether a sample above the silence level (-96 dB) was written within the line's length, so that
  // it may still be heard.
  bool audible() const { return quietWrites_ <= mask_; }

  // Zero-fills the line, keeping its size.
  void clear();

  static constexpr float kSilence = 1.5848932e-5f;  // -96 dB

 private:
  // The whole samples and the fraction of a delay, limited to 1 .. mask - 1.
  void splitDelay(double delay, int* whole, double* fraction) const {
    *whole = 1;
    *fraction = 0.0;
    if (delay > double(mask_ - 1)) {
      *whole = mask_ - 1;
    } else if (delay >= 1.0) {
      *whole = int(delay);
      *fraction = delay - *whole;
    }
  }

  std::vector<float> buffer_;
  int mask_ = 0;
  int index_ = 0;
  int quietWrites_ = 1;  // writes since the last one above silence, saturating past the length
};

}  // namespace kd
