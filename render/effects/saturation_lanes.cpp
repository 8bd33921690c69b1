/*
 * Changes the saturation of premultiplied pixels, one at a time or a whole row at once.
 * saturateRowInFloat picks the path: with the widest form and AVX2 present, blocks of eight opaque
 * pixels are computed in registers, while mixed blocks and the row's tail go through
 * saturatedInFloat. That function is the reference, so a change to its weights, order of
 * operations or rounding has to be made in the register helpers too.
 */
#include "render/effects/saturation_lanes.h"

#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"

namespace kd {

namespace {

// Rounded half up within 0..hi.
int roundedWithin(float v, int hi) {
  // A NaN fails this comparison and becomes 0, so the cast below stays defined.
  v = v > 0.0f ? v : 0.0f;
  v = v < float(hi) ? v : float(hi);
  return int(v + 0.5f);
}

void saturateOneByOne(const quint32* from, quint32* to, int begin, int end, float factor) {
  for (int x = begin; x < end; ++x) to[x] = saturatedInFloat(from[x], factor);
}

#if defined(__x86_64__)
// The target attribute lets these helpers use AVX2 while the rest is built for the baseline, and
// matches the caller they are inlined into.
#define KD_SATURATION_AVX2 __attribute__((target("avx2"), always_inline)) inline

KD_SATURATION_AVX2 __m256 channelEight(__m256i p, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xFF)));
}

// A channel pushed from the luma l by the factor, rounded within 0..255.
KD_SATURATION_AVX2 __m256i pushedEight(__m256 c, __m256 l, __m256 factor) {
  const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(c, l), factor), l);
  // For a NaN, max returns its second operand, here 0, as roundedWithin does.
  const __m256 kept = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(kept, _mm256_set1_ps(0.5f)));
}

// Valid for opaque pixels only: nothing is divided by alpha, and the result's alpha is set to 255.
KD_SATURATION_AVX2 __m256i saturatedEight(__m256i p, __m256 factor) {
  const __m256 r = channelEight(p, 16), g = channelEight(p, 8), b = channelEight(p, 0);
  const __m256 l = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.2126f), r),
                                               _mm256_mul_ps(_mm256_set1_ps(0.7152f), g)),
                                 _mm256_mul_ps(_mm256_set1_ps(0.0722f), b));
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_set1_epi32(int(0xFF000000u)), _mm256_slli_epi32(pushedEight(r, l, factor), 16)),
      _mm256_or_si256(_mm256_slli_epi32(pushedEight(g, l, factor), 8), pushedEight(b, l, factor)));
}

// Eight pixels a register where all eight are opaque, the others one by one.
__attribute__((target("avx2"))) void saturateRowAvx2(const quint32* from, quint32* to, int width, float factor) {
  const __m256 f = _mm256_set1_ps(factor);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
    const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), _mm256_set1_epi32(255));
    // The mask has one bit per byte, so -1 means that all eight comparisons held.
    if (_mm256_movemask_epi8(opaque) == -1) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), saturatedEight(p, f));
    else saturateOneByOne(from, to, x, x + 8, factor);
  }
  // Handles the last 0 to 7 pixels.
  saturateOneByOne(from, to, x, width, factor);
}
#undef KD_SATURATION_AVX2
#endif

}  // namespace

quint32 saturatedInFloat(quint32 p, float factor) {
  const int a = pixelAlpha(p);
  // Returning early also avoids the division by a zero alpha below.
  if (a == 0) return p;
  float c[3] = {float(pixelRed(p)), float(pixelGreen(p)), float(pixelBlue(p))};
  if (a < 255) {
    // With alpha 128, a stored red of 64 becomes 127.5 before the luma is taken.
    const float k = 255.0f / float(a);
    for (float& v : c) v *= k;
  }
  const float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  for (float& v : c) v = (v - l) * factor + l;
  if (a < 255) {
    const float k = float(a) / 255.0f;
    for (float& v : c) v *= k;
  }
  // The alpha is the upper limit because a premultiplied channel must not exceed it.
  return makePixel(a, roundedWithin(c[0], a), roundedWithin(c[1], a), roundedWithin(c[2], a));
}

void saturateRowInFloat(const quint32* from, quint32* to, int width, float factor, PixelForm form) {
#if defined(__x86_64__)
  if (form == PixelForm::Widest && hasAvx2()) {
    saturateRowAvx2(from, to, width, factor);
    return;
  }
#endif
  saturateOneByOne(from, to, 0, width, factor);
}

}  // namespace kd
