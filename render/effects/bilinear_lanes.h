#pragma once

// The bilinear mix of four premultiplied ARGB32 pixels in double, two channels to an SSE2
// register: the same operations in the same order as the scalar per-channel form, so results
// are bit for bit those of the loops they replace. Header only; any thread.

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kd {

#if defined(__SSE2__)

// A pixel's channels as doubles: low = (blue, green), high = (red, alpha).
struct PixelLanes {
  __m128d low, high;
};

Q_ALWAYS_INLINE PixelLanes pixelLanes(quint32 p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
  return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)))};
}

// upper = a + (b - a) fx, lower = c + (d - c) fx, upper + (lower - upper) fy, per channel; a, b the
// top pair and c, d the bottom pair.
Q_ALWAYS_INLINE __m128d bilinearLane(__m128d a, __m128d b, __m128d c, __m128d d, __m128d fx, __m128d fy) {
  const __m128d upper = _mm_add_pd(a, _mm_mul_pd(_mm_sub_pd(b, a), fx));
  const __m128d lower = _mm_add_pd(c, _mm_mul_pd(_mm_sub_pd(d, c), fx));
  return _mm_add_pd(upper, _mm_mul_pd(_mm_sub_pd(lower, upper), fy));
}

Q_ALWAYS_INLINE PixelLanes bilinearLanes(quint32 p00, quint32 p10, quint32 p01, quint32 p11, double fx,
                                         double fy) {
  const PixelLanes a = pixelLanes(p00), b = pixelLanes(p10), c = pixelLanes(p01), d = pixelLanes(p11);
  const __m128d x = _mm_set1_pd(fx), y = _mm_set1_pd(fy);
  return {bilinearLane(a.low, b.low, c.low, d.low, x, y), bilinearLane(a.high, b.high, c.high, d.high, x, y)};
}

// Four 32-bit channels (blue, green, red, alpha; each 0..255) as a pixel.
Q_ALWAYS_INLINE quint32 packLanes(__m128i channels) {
  const __m128i zero = _mm_setzero_si128();
  return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(channels, zero), zero)));
}

#endif

}  // namespace kd
