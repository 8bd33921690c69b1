#pragma once

// Pixel helpers every transition drawer shares: the lane blend of two premultiplied ARGB32 pixels,
// the smooth step, the fraction blend and the two-key hash behind every pseudo-random choice, so a
// transition frame depends only on its pictures and its progress. Inline, no state; any thread.

#include <QtGlobal>

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kd {

// a with weight 256 - k and b with weight k (k in 0..256), red/blue and alpha/green lanes at once.
inline quint32 laneBlend(quint32 a, quint32 b, int k) {
  const quint32 w = static_cast<quint32>(k);
  const quint32 inv = 256u - w;
  const quint32 rb = (((a & 0x00ff00ffu) * inv + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
  const quint32 ag = (((a >> 8) & 0x00ff00ffu) * inv + ((b >> 8) & 0x00ff00ffu) * w) & 0xff00ff00u;
  return ag | rb;
}

// laneBlend(laneBlend(p00, p01, fx), laneBlend(p10, p11, fx), fy): the bilinear mix of a top pair
// p00, p01 and a bottom pair p10, p11 (fx, fy in 0..256). Each channel of a lane blend is
// (a (256 - k) + b k) >> 8 and stays below 65536, so 16-bit lanes give the same bytes.
inline quint32 bilinearBlend(quint32 p00, quint32 p01, quint32 p10, quint32 p11, int fx, int fy) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)),
                                                           _mm_cvtsi32_si128(static_cast<int>(p01))),
                                        zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p10)),
                                                              _mm_cvtsi32_si128(static_cast<int>(p11))),
                                           zero);
  // Weights 256 - fx on the first pixel's four channels and fx on the second's.
  const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fx)), _mm_set1_epi16(static_cast<short>(fx)));
  const __m128i t = _mm_mullo_epi16(top, wx), b = _mm_mullo_epi16(bottom, wx);
  // Top row's mix in the low half, bottom row's in the high half.
  const __m128i rows = _mm_srli_epi16(
      _mm_add_epi16(_mm_unpacklo_epi64(t, b), _mm_unpackhi_epi64(t, b)), 8);
  const __m128i wy = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fy)), _mm_set1_epi16(static_cast<short>(fy)));
  const __m128i v = _mm_mullo_epi16(rows, wy);
  const __m128i mixed = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), 8);
  return static_cast<quint32>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero)));
#else
  return laneBlend(laneBlend(p00, p01, fx), laneBlend(p10, p11, fx), fy);
#endif
}

#if defined(__SSE2__)
// laneBlend of four pixel pairs with the weights k[0..3].
inline __m128i laneBlend4(__m128i pa, __m128i pb, const int* k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i whole = _mm_set1_epi16(256);
  const __m128i packed = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k)), zero);
  const __m128i k16 = _mm_unpacklo_epi16(packed, packed);
  // Each pixel's weight on its four channels: pixels 0, 1 in the low half, 2, 3 in the high.
  const __m128i wLow = _mm_unpacklo_epi32(k16, k16), wHigh = _mm_unpackhi_epi32(k16, k16);
  const auto mix = [&](__m128i x, __m128i y, __m128i w) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, _mm_sub_epi16(whole, w)), _mm_mullo_epi16(y, w)), 8);
  };
  const __m128i low = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), wLow);
  const __m128i high = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), wHigh);
  return _mm_packus_epi16(low, high);
}
#endif

// out[i] = laneBlend(a[i], b[i], k[i]) for i < n (each k in 0..256), four pixels at a time.
inline void laneBlendRow(const quint32* a, const quint32* b, const int* k, quint32* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), laneBlend4(pa, pb, k + i));
  }
#endif
  for (; i < n; ++i) out[i] = laneBlend(a[i], b[i], k[i]);
}

// out[i] = laneBlend(v[lower[i]], v[upper[i]], k[i]) for i < n, four pixels at a time.
inline void laneBlendGathered(const quint32* v, const int* lower, const int* upper, const int* k, quint32* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128i pa = _mm_set_epi32(static_cast<int>(v[lower[i + 3]]), static_cast<int>(v[lower[i + 2]]),
                                     static_cast<int>(v[lower[i + 1]]), static_cast<int>(v[lower[i]]));
    const __m128i pb = _mm_set_epi32(static_cast<int>(v[upper[i + 3]]), static_cast<int>(v[upper[i + 2]]),
                                     static_cast<int>(v[upper[i + 1]]), static_cast<int>(v[upper[i]]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), laneBlend4(pa, pb, k + i));
  }
#endif
  for (; i < n; ++i) out[i] = laneBlend(v[lower[i]], v[upper[i]], k[i]);
}

// 0 at or below 0, 1 at or above 1, t^2 (3 - 2t) between.
inline double smoothStep(double t) {
  if (!(t > 0.0)) return 0.0;
  if (t >= 1.0) return 1.0;
  return t * t * (3.0 - 2.0 * t);
}

// f when m <= 0, t when m >= 1, else the lane blend with weight trunc(256 m + 0.5) on t.
inline quint32 fractionMix(quint32 f, quint32 t, double m) {
  if (!(m > 0.0)) return f;
  if (m >= 1.0) return t;
  return laneBlend(f, t, static_cast<int>(256.0 * m + 0.5));
}

// a: the number of an object or time step; b: a salt choosing one of its independent values.
// Returns a value in 0..1.
double cellHash(std::uint32_t a, std::uint32_t b);

}  // namespace kd
