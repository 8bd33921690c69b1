#pragma once

// The heard-sound clock's last reading: the mix sample heard and the steady time it was taken. The
// audio thread writes both every few milliseconds and the GUI thread reads them at frame rate; read
// as two separate atomics, a reader could pair a new time with the old sample and see the clock step
// back by one update. A sequence count makes the pair read as one, without a lock: a reader that
// overlaps a write tries again.

#include <QtGlobal>
#include <atomic>

namespace kd {

class HeardPosition {
 public:
  // Between two updates the sound is taken to go on at its rate, but for no longer than this: a
  // device that stalls must not carry the clock far ahead of what it plays.
  static constexpr qint64 kMaxAheadNs = 100'000'000;

  struct Reading {
    qint64 sample = -1;  // negative: nothing heard (stopped, or not started yet)
    qint64 atNs = 0;
    bool moving = true;  // false: held at sample until the sound catches up with it

    // The sample heard at nowNs, at `rate` samples a second.
    qint64 sampleAt(qint64 nowNs, int rate) const {
      if (sample < 0 || !moving) return sample;
      const qint64 since = nowNs < atNs ? 0 : nowNs - atNs < kMaxAheadNs ? nowNs - atNs : kMaxAheadNs;
      return sample + since * rate / 1000000000;
    }
  };

  // Audio thread only: one writer.
  void set(qint64 sample, qint64 atNs, bool moving = true) {
    const quint64 s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    sample_.store(sample, std::memory_order_relaxed);
    atNs_.store(atNs, std::memory_order_relaxed);
    moving_.store(moving, std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
  }
  void clear() { set(-1, 0); }

  // Any thread.
  Reading read() const {
    for (;;) {
      const quint64 before = sequence_.load(std::memory_order_acquire);
      Reading r{sample_.load(std::memory_order_relaxed), atNs_.load(std::memory_order_relaxed),
                moving_.load(std::memory_order_relaxed)};
      std::atomic_thread_fence(std::memory_order_acquire);
      if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) return r;
    }
  }

 private:
  std::atomic<quint64> sequence_{0};
  std::atomic<qint64> sample_{-1};
  std::atomic<qint64> atNs_{0};
  std::atomic<bool> moving_{true};
};

}  // namespace kd
