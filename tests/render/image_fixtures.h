#pragma once

// Small pictures for the pixel tests, built in code so each test shows its own input.

#include <QImage>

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

}  // namespace kd::test
