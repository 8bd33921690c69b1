#pragma once

// Small pictures for the pixel tests, built in code so each test shows its own input.

#include <QImage>

#include <sched.h>

#include <cstdint>
#include <functional>
#include <random>

namespace kd::test {

// w x h premultiplied ARGB32 image with pixel(x, y) from fn.
inline QImage makeImage(int w, int h, const std::function<quint32(int x, int y)>& fn) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = fn(x, y);
  }
  return image;
}

inline QImage uniformImage(int w, int h, quint32 pixel) {
  return makeImage(w, h, [pixel](int, int) { return pixel; });
}

// Valid premultiplied pixels (every channel at most the alpha), alpha 0..255, fixed seed.
inline QImage randomPremultiplied(int w, int h, unsigned seed = 7, bool opaque = false) {
  std::mt19937 rng(seed);
  return makeImage(w, h, [&rng, opaque](int, int) {
    const int a = opaque ? 255 : int(rng() % 256);
    const auto channel = [&] { return a == 0 ? 0u : quint32(rng() % (a + 1)); };
    const quint32 r = channel(), g = channel(), b = channel();
    return (quint32(a) << 24) | (r << 16) | (g << 8) | b;
  });
}

inline quint32 pixelAt(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

// True when no colour channel exceeds its pixel's alpha.
inline bool isValidPremultiplied(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const quint32 p = pixelAt(image, x, y);
      const quint32 a = p >> 24;
      if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) return false;
    }
  }
  return true;
}

// Runs the calling thread on its first `count` allowed processors while it lives, so the row bands
// are planned for that many threads (count 0 keeps them all). pinned() is false when it could not.
class ProcessorLimit {
 public:
  explicit ProcessorLimit(int count) {
    CPU_ZERO(&before_);
    if (count <= 0 || sched_getaffinity(0, sizeof(before_), &before_) != 0) return;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof(some), &some) == 0;
  }
  ~ProcessorLimit() {
    if (pinned_) sched_setaffinity(0, sizeof(before_), &before_);
  }
  ProcessorLimit(const ProcessorLimit&) = delete;
  ProcessorLimit& operator=(const ProcessorLimit&) = delete;
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

// The processor counts the band tests run at: one band, two, and as many as the machine gives.
inline constexpr int kBandProcessorCounts[] = {1, 2, 0};

}  // namespace kd::test
