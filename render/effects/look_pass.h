#pragma once

// The per-pixel pass of the looks: every pixel with alpha above 0 gets a target colour computed
// from its straight colour, mixed in by a strength and premultiplied again (finishLookPixel);
// fully transparent pixels stay untouched. Row bands on the shared effects pool; any thread.

#include <QImage>

#include <algorithm>
#include <array>

#include "render/pixel_math.h"
#include "render/row_bands.h"

namespace kd {

// c + (t - c) * k per channel, clamped to 0..1, times alpha, + 0.5 truncated; alpha kept.
inline quint32 finishLookPixel(int alpha, const double colour[3], const double target[3], double k) {
  int out[3];
  for (int i = 0; i < 3; ++i) {
    const double c = colour[i] + (target[i] - colour[i]) * k;
    const double x = c < 0 ? 0.0 : c > 1 ? double(alpha) : c * alpha;
    out[i] = static_cast<int>(x + 0.5);
  }
  return makePixel(alpha, out[0], out[1], out[2]);
}

// 1.0 / a for every alpha (0 for 0), so the pass reads a table in place of dividing.
inline const std::array<double, 256>& alphaReciprocals() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int a = 1; a < 256; ++a) t[size_t(a)] = 1.0 / a;
    return t;
  }();
  return table;
}

// The loop of both passes. ByColour: the target depends on the colour alone, so a run of equal
// pixels (flat areas, bars, graphics) is computed once, which gives the same bytes as computing
// each of them.
template <bool ByColour, typename Target>
void runLookPass(QImage& picture, double strength, Target& target) {
  const int w = picture.width();
  uchar* bits = picture.bits();  // detaches once, before the bands start
  const qsizetype stride = picture.bytesPerLine();
  const std::array<double, 256>& reciprocal = alphaReciprocals();
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      quint32 lastIn = 0, lastOut = 0;  // alpha-0 pixels are left as they are, so 0 maps to 0
      for (int x = 0; x < w; ++x) {
        const quint32 px = line[x];
        if constexpr (ByColour) {
          if (px == lastIn) {
            line[x] = lastOut;
            continue;
          }
        }
        const int a = pixelAlpha(px);
        if (a == 0) continue;
        const double inv = reciprocal[size_t(a)];
        const double c[3] = {pixelRed(px) * inv, pixelGreen(px) * inv, pixelBlue(px) * inv};
        const double luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        double t[3];
        if constexpr (ByColour) {
          target(c, luma, t);
        } else {
          target(c, luma, x, y, t);
        }
        line[x] = finishLookPixel(a, c, t, strength);
        lastIn = px;
        lastOut = line[x];
      }
    }
  });
}

// target(colour, luma, x, y, out) fills out with the target of the straight colour.
template <typename Target>
void lookPass(QImage& picture, double strength, Target&& target) {
  runLookPass<false>(picture, strength, target);
}

// target(colour, luma, out): a target of the colour alone.
template <typename Target>
void lookPassByColour(QImage& picture, double strength, Target&& target) {
  runLookPass<true>(picture, strength, target);
}

}  // namespace kd
