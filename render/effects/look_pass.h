#pragma once

// The per-pixel pass of the looks: every pixel with alpha above 0 gets a target colour computed
// from its straight colour, mixed in by a strength and premultiplied again (finishLookPixel);
// fully transparent pixels stay untouched. Row bands on the shared effects pool; any thread.

#include <QImage>

#include <algorithm>

#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"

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

// target(colour, luma, x, y, out) fills out with the target of the straight colour.
template <typename Target>
void lookPass(QImage& picture, double strength, Target&& target) {
  forEachPixelInBands(picture, [&](quint32& px, int x, int y) {
    const int a = pixelAlpha(px);
    if (a == 0) return;
    const double inv = 1.0 / a;
    const double c[3] = {pixelRed(px) * inv, pixelGreen(px) * inv, pixelBlue(px) * inv};
    const double luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    double t[3];
    target(c, luma, x, y, t);
    px = finishLookPixel(a, c, t, strength);
  });
}

}  // namespace kd
