#pragma once

// Small picture helpers of the transition pack tests.

#include <QImage>
#include <QString>

#include <functional>
#include <random>

#include "model/transition.h"

namespace kd::test {

inline quint32 pixelAt(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

inline QImage filledPicture(QSize size, quint32 argb) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(argb);
  return image;
}

// A picture whose pixel (x, y) is fn(x, y) (premultiplied ARGB).
inline QImage pictureOf(QSize size, const std::function<quint32(int, int)>& fn) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) row[x] = fn(x, y);
  }
  return image;
}

inline bool allPixels(const QImage& image, const std::function<bool(quint32)>& ok) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!ok(pixelAt(image, x, y))) return false;
  return true;
}

// Noise of a fixed seed: valid premultiplied pixels, opaque or with any coverage (transparent ones
// among them).
inline QImage noisyPicture(QSize size, unsigned seed, bool opaque) {
  std::mt19937 rng(seed);
  return pictureOf(size, [&](int, int) {
    const quint32 a = opaque ? 255u : (rng() % 4 == 0 ? 0u : rng() % 256u);
    const auto channel = [&] { return a == 0 ? 0u : rng() % (a + 1); };
    const quint32 r = channel(), g = channel(), b = channel();
    return a << 24 | r << 16 | g << 8 | b;
  });
}

inline Transition transitionOf(const char* type) {
  Transition t;
  t.type = QString::fromLatin1(type);
  return t;
}

}  // namespace kd::test
