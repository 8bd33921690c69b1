#pragma once

// The per-pixel pass of the looks: every pixel with alpha above 0 gets a target colour computed
// from its straight colour, mixed in by a strength and premultiplied again (finishLookPixel);
// fully transparent pixels stay untouched. Row bands on the shared effects pool; any thread.

#include <QImage>

#include <algorithm>
#include <array>

#include "render/channel_lut.h"
#include "render/effects/opaque_lanes.h"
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

#if defined(__x86_64__)
// finishLookChannel on four opaque lanes.
__attribute__((target("avx2"), always_inline)) inline __m128i finishedQuad(__m256d colour, __m256d target,
                                                                            __m256d strength) {
  const __m256d c = _mm256_add_pd(colour, _mm256_mul_pd(_mm256_sub_pd(target, colour), strength));
  const __m256d alpha = _mm256_set1_pd(255.0);
  __m256d x = _mm256_mul_pd(c, alpha);
  x = _mm256_blendv_pd(x, alpha, _mm256_cmp_pd(c, _mm256_set1_pd(1.0), _CMP_GT_OQ));
  x = _mm256_blendv_pd(x, _mm256_setzero_pd(), _mm256_cmp_pd(c, _mm256_setzero_pd(), _CMP_LT_OQ));
  return _mm256_cvttpd_epi32(_mm256_add_pd(x, _mm256_set1_pd(0.5)));
}

// lookPixel for four opaque pixels with a target of the colour alone, quad.target(colour, luma, out)
// on lanes of four doubles (a member built for AVX2 that does the plain target's operations).
// The straight colour of four opaque pixels into c and its luma, as lookPixel works them out.
__attribute__((target("avx2"), always_inline)) inline __m256d opaqueQuadColour(const quint32* four, __m256d* c) {
  const OpaqueQuad q = loadOpaqueQuad(four);
  const __m256d inv = _mm256_set1_pd(alphaReciprocals()[255]);
  c[0] = _mm256_mul_pd(q.r, inv);
  c[1] = _mm256_mul_pd(q.g, inv);
  c[2] = _mm256_mul_pd(q.b, inv);
  return _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.2126), c[0]), _mm256_mul_pd(_mm256_set1_pd(0.7152), c[1])),
      _mm256_mul_pd(_mm256_set1_pd(0.0722), c[2]));
}

template <class Quad>
__attribute__((target("avx2"))) void lookQuad(quint32* four, double strength, const Quad& quad) {
  __m256d c[3];
  const __m256d luma = opaqueQuadColour(four, c);
  __m256d t[3];
  quad.target(c, luma, t);
  const __m256d k = _mm256_set1_pd(strength);
  storeOpaqueQuad(four, finishedQuad(c[0], t[0], k), finishedQuad(c[1], t[1], k), finishedQuad(c[2], t[2], k));
}
#endif

// Where the processor has AVX2, lookPass with four opaque pixels at a time by opaqueFour(four, x, y)
// (a member built for AVX2 that does lookPixel's operations on them) and the rest one by one by
// target(colour, luma, x, y, out), the same bytes, and true; else false and nothing done.
template <typename OpaqueFour, typename Target>
bool lookPassInOpaqueQuads(QImage& picture, double strength, OpaqueFour&& opaqueFour, Target&& target) {
#if defined(__x86_64__)
  if (hasAvx2()) {
    const std::array<double, 256>& reciprocal = alphaReciprocals();
    const auto one = [&](quint32& px, int x, int y) { px = lookPixel(px, strength, reciprocal, x, y, target); };
    forEachPixelGroupInBands<4>(
        picture,
        [&](quint32* four, int x, int y) {
          if (fourOpaque(four)) {
            opaqueFour(four, x, y);
            return;
          }
          for (int i = 0; i < 4; ++i) one(four[i], x + i, y);
        },
        one);
    return true;
  }
#endif
  (void)picture, (void)strength, (void)opaqueFour, (void)target;
  return false;
}

// lookPassInOpaqueQuads for a target of the colour alone, with quad's target on quads.
template <class Quad, typename Target>
bool lookPassByColourInQuads(QImage& picture, double strength, const Quad& quad, Target&& target) {
  return lookPassInOpaqueQuads(
      picture, strength,
      [&](quint32* four, int, int) {
#if defined(__x86_64__)
        lookQuad(four, strength, quad);
#else
        (void)four;
#endif
      },
      [&target](const double* c, double luma, int, int, double* t) { target(c, luma, t); });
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

// lookPassByColour for a target written once for both number types, target(colour, luma, out)
// with colour, luma and out either double or Lanes2d (see pixel_lanes.h): two pixels at a time in
// double lanes, the same bytes as lookPassByColour with the target on doubles.
template <typename Target>
void lookPassByColourInLanes(QImage& picture, double strength, Target&& target) {
  lookPassInLanes(picture, strength,
                  [&target](const auto* c, auto luma, int, int, auto* t) { target(c, luma, t); });
}

// lookPass for a target whose channel i is targetOf(i, channel i of the colour): an opaque pixel
// then reads each channel from a table of 256 built with the same arithmetic.
template <typename TargetOf>
void lookPassPerChannel(QImage& picture, double strength, TargetOf&& targetOf) {
  const std::array<double, 256>& reciprocal = alphaReciprocals();
  std::array<std::array<int, 256>, 3> channels{};
  for (int i = 0; i < 3; ++i) {
    for (int v = 0; v < 256; ++v) {
      const double c = v * reciprocal[255];
      channels[size_t(i)][size_t(v)] = finishLookChannel(255, c, targetOf(i, c), strength);
    }
  }
  const PlacedLuts opaque = placedLuts(channels[0], channels[1], channels[2]);
  const auto target = [&](const double* c, double, int, int, double* t) {
    for (int i = 0; i < 3; ++i) t[i] = targetOf(i, c[i]);
  };
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  const int width = picture.width();
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    // The band's own copy of the tables, which no store to the rows can change: the loop keeps
    // them at hand instead of reloading them for every pixel.
    const PlacedLuts local = opaque;
    for (int y = begin; y < end; ++y) {
      placedRow(reinterpret_cast<quint32*>(bits + stride * y), width, local,
                [&](quint32 px) { return lookPixel(px, strength, reciprocal, 0, 0, target); });
    }
  });
}

}  // namespace kd
