#pragma once

// The per-pixel pass of the looks: every pixel with alpha above 0 gets a target colour computed
// from its straight colour, mixed in by a strength and premultiplied again (finishLookPixel);
// fully transparent pixels stay untouched. Row bands on the shared effects pool; any thread.

#include <QImage>

#include <algorithm>
#include <array>

#include "render/effects/pixel_lanes.h"
#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"

namespace kd {

// c + (t - c) * k, clamped to 0..1, times alpha, + 0.5 truncated: one channel.
inline int finishLookChannel(int alpha, double colour, double target, double k) {
  const double c = colour + (target - colour) * k;
  const double x = c < 0 ? 0.0 : c > 1 ? double(alpha) : c * alpha;
  return static_cast<int>(x + 0.5);
}

// finishLookChannel for each channel; alpha kept.
inline quint32 finishLookPixel(int alpha, const double colour[3], const double target[3], double k) {
  return makePixel(alpha, finishLookChannel(alpha, colour[0], target[0], k),
                   finishLookChannel(alpha, colour[1], target[1], k),
                   finishLookChannel(alpha, colour[2], target[2], k));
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

// One pixel of the passes: alpha-0 pixels as they are, else the target mixed in.
template <typename Target>
inline quint32 lookPixel(quint32 px, double strength, const std::array<double, 256>& reciprocal, int x, int y,
                         Target& target) {
  const int a = pixelAlpha(px);
  if (a == 0) return px;
  const double inv = reciprocal[size_t(a)];
  const double c[3] = {pixelRed(px) * inv, pixelGreen(px) * inv, pixelBlue(px) * inv};
  const double luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  double t[3];
  target(c, luma, x, y, t);
  return finishLookPixel(a, c, t, strength);
}

// target(colour, luma, x, y, out) fills out with the target of the straight colour.
template <typename Target>
void lookPass(QImage& picture, double strength, Target&& target) {
  const std::array<double, 256>& reciprocal = alphaReciprocals();
  forEachPixelInBands(
      picture, [&](quint32& px, int x, int y) { px = lookPixel(px, strength, reciprocal, x, y, target); });
}

// lookPass for a target that depends on the colour and keyAt(x, y) alone (a plane value, say):
// runs of pixels equal in both are computed once, the same bytes as computing each of them.
template <typename KeyAt, typename Target>
void lookPassByKey(QImage& picture, double strength, KeyAt&& keyAt, Target&& target) {
  const std::array<double, 256>& reciprocal = alphaReciprocals();
  mapPixelsByKeyInBands(picture, keyAt, [&](quint32 px, int x, int y) {
    return lookPixel(px, strength, reciprocal, x, y, target);
  });
}

// lookPass for a target(colour, luma, out) of the colour alone.
template <typename Target>
void lookPassByColour(QImage& picture, double strength, Target&& target) {
  lookPassByKey(
      picture, strength, [](int, int) { return 0; },
      [&target](const double* c, double luma, int, int, double* t) { target(c, luma, t); });
}

// lookPassByColour for a target written once for both number types, target(colour, luma, out)
// with colour, luma and out either double or Lanes2d (see pixel_lanes.h): two pixels at a time in
// double lanes, the same bytes as lookPassByColour with the target on doubles.
template <typename Target>
void lookPassByColourInLanes(QImage& picture, double strength, Target&& target) {
  const std::array<double, 256>& reciprocal = alphaReciprocals();
  const auto plainTarget = [&target](const double* c, double luma, int, int, double* t) { target(c, luma, t); };
  const auto finish = [strength](Lanes2d alpha, Lanes2d colour, Lanes2d target) {
    const Lanes2d c = colour + (target - colour) * strength;
    const Lanes2d x = c < 0.0 ? Lanes2d{} : c > 1.0 ? alpha : c * alpha;
    return truncatedLanes(x + 0.5);
  };
  forEachPixelGroupInBands<2>(
      picture,
      [&](quint32* two, int, int) {
        if (((two[0] | two[1]) >> 24) == 0) return;
        const PixelPair q = loadPixelPair(two);
        const Lanes2d a = lanesOf(q.a);
        // The reciprocal table's quotient (inf in a clear lane, whose result is not kept).
        const Lanes2d inv = (two[0] & two[1]) >= 0xFF000000u ? splat<Lanes2d>(reciprocal[255]) : 1.0 / a;
        const Lanes2d c[3] = {lanesOf(q.r) * inv, lanesOf(q.g) * inv, lanesOf(q.b) * inv};
        const Lanes2d luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        Lanes2d t[3];
        target(c, luma, t);
        storePixelPairKeepingClear(two, q, finish(a, c[0], t[0]), finish(a, c[1], t[1]), finish(a, c[2], t[2]));
      },
      [&](quint32& px, int, int) { px = lookPixel(px, strength, reciprocal, 0, 0, plainTarget); });
}

// lookPass for a target written once for both number types, target(colour, luma, x, y, out): on
// doubles for one pixel at (x, y), or on Lanes2d for the two pixels (x, y) and (x + 1, y). The
// same bytes as lookPass with the target on doubles.
template <typename Target>
void lookPassInLanes(QImage& picture, double strength, Target&& target) {
  const std::array<double, 256>& reciprocal = alphaReciprocals();
  const auto finish = [strength](Lanes2d alpha, Lanes2d colour, Lanes2d target) {
    const Lanes2d c = colour + (target - colour) * strength;
    const Lanes2d x = c < 0.0 ? Lanes2d{} : c > 1.0 ? alpha : c * alpha;
    return truncatedLanes(x + 0.5);
  };
  forEachPixelGroupInBands<2>(
      picture,
      [&](quint32* two, int x, int y) {
        if (((two[0] | two[1]) >> 24) == 0) return;
        const PixelPair q = loadPixelPair(two);
        const Lanes2d a = lanesOf(q.a);
        // The reciprocal table's quotient (inf in a clear lane, whose result is not kept).
        const Lanes2d inv = (two[0] & two[1]) >= 0xFF000000u ? splat<Lanes2d>(reciprocal[255]) : 1.0 / a;
        const Lanes2d c[3] = {lanesOf(q.r) * inv, lanesOf(q.g) * inv, lanesOf(q.b) * inv};
        const Lanes2d luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        Lanes2d t[3];
        target(c, luma, x, y, t);
        storePixelPairKeepingClear(two, q, finish(a, c[0], t[0]), finish(a, c[1], t[1]), finish(a, c[2], t[2]));
      },
      [&](quint32& px, int x, int y) { px = lookPixel(px, strength, reciprocal, x, y, target); });
}

// lookPass for a target whose channel i is targetOf(i, channel i of the colour): an opaque pixel
// then reads each channel from a table of 256 built with the same arithmetic.
template <typename TargetOf>
void lookPassPerChannel(QImage& picture, double strength, TargetOf&& targetOf) {
  const std::array<double, 256>& reciprocal = alphaReciprocals();
  std::array<std::array<int, 256>, 3> opaque{};
  for (int i = 0; i < 3; ++i) {
    for (int v = 0; v < 256; ++v) {
      const double c = v * reciprocal[255];
      opaque[size_t(i)][size_t(v)] = finishLookChannel(255, c, targetOf(i, c), strength);
    }
  }
  const auto target = [&](const double* c, double, int, int, double* t) {
    for (int i = 0; i < 3; ++i) t[i] = targetOf(i, c[i]);
  };
  mapPixelsInBands(picture, [&](quint32 px) {
    if (pixelAlpha(px) == 255)
      return makePixel(255, opaque[0][size_t(pixelRed(px))], opaque[1][size_t(pixelGreen(px))],
                       opaque[2][size_t(pixelBlue(px))]);
    return lookPixel(px, strength, reciprocal, 0, 0, target);
  });
}

}  // namespace kd
