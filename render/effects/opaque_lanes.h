#pragma once

// Four opaque pixels at a time in the lanes of one AVX register of four doubles, for the colour
// passes whose opaque pixels take their bytes as their colour. Each lane does the IEEE operations
// of the one-pixel form in its order (the target enables AVX2 without fused multiply-add), so the
// bytes are the same. The helpers are for functions built with target("avx2") only; callers ask
// hasAvx2() first. Header only; any thread.

#include <QtGlobal>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kd {

#if defined(__x86_64__)

#define KD_AVX2_LANES __attribute__((target("avx2"), always_inline)) inline

// True when the processor runs AVX2 (asked once).
inline bool hasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// True when all four pixels are opaque.
inline bool fourOpaque(const quint32* p) {
  return (p[0] & p[1] & p[2] & p[3]) >= 0xFF000000u;
}

// The red, green and blue bytes of four pixels as doubles.
struct OpaqueQuad {
  __m256d r, g, b;
};

KD_AVX2_LANES OpaqueQuad loadOpaqueQuad(const quint32* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i byte = _mm_set1_epi32(0xFF);
  return {_mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(v, 16), byte)),
          _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(v, 8), byte)), _mm256_cvtepi32_pd(_mm_and_si128(v, byte))};
}

// roundClamped (pixel_math.h) on each lane with the limit 255: NaN and below -0.5 give 0, at
// least 255 gives 255, else rounded half up.
KD_AVX2_LANES __m128i roundedQuad(__m256d v) {
  const __m256d top = _mm256_set1_pd(255.0);
  const __m256d inside = _mm256_cmp_pd(v, _mm256_set1_pd(-0.5), _CMP_GT_OQ);
  const __m256d kept = _mm256_and_pd(inside, _mm256_min_pd(v, top));
  const __m128i whole = _mm256_cvttpd_epi32(kept);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(kept, _mm256_cvtepi32_pd(whole)), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  const __m128i step = _mm256_cvttpd_epi32(_mm256_and_pd(up, _mm256_set1_pd(1.0)));
  return _mm_min_epi32(_mm_add_epi32(whole, step), _mm_set1_epi32(255));
}

// Four opaque pixels of channels 0..255.
KD_AVX2_LANES void storeOpaqueQuad(quint32* p, __m128i r, __m128i g, __m128i b) {
  const __m128i v = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int(0xFF000000u)), _mm_slli_epi32(r, 16)),
                                 _mm_or_si128(_mm_slli_epi32(g, 8), b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

#undef KD_AVX2_LANES

#else

inline bool hasAvx2() {
  return false;
}

#endif

}  // namespace kd
