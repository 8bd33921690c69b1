#include "audio/soft_saturator.h"

#include <immintrin.h>

#include <cmath>

namespace kd {

namespace {

inline float saturated(float x, double k, double tanhK, double gain) {
  const double y = std::tanh(k * double(x)) / tanhK * 0.8;
  return float(y * gain);
}

// tanh of four doubles to within a few units in the last place: e / (e + 2) for e = expm1(2|x|),
// the exponential split into a power of two and a Taylor series on |r| <= ln 2 / 2, then the sign put
// back. Its result only has to land within the margin the caller checks, not on the library's bits.
__attribute__((target("avx2,fma"))) inline __m256d tanhFour(__m256d x) {
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d a = _mm256_andnot_pd(signBit, x);
  // With a NaN the minimum is its second operand: the NaN goes on, and the caller's check catches it.
  const __m256d z = _mm256_min_pd(_mm256_set1_pd(50.0), _mm256_add_pd(a, a));
  const __m256d n = _mm256_round_pd(_mm256_mul_pd(z, _mm256_set1_pd(1.4426950408889634)),
                                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256d r = _mm256_fnmadd_pd(n, _mm256_set1_pd(6.93147180369123816490e-01), z);
  r = _mm256_fnmadd_pd(n, _mm256_set1_pd(1.90821492927058770002e-10), r);
  // expm1(r) = r + r^2 (1/2! + r (1/3! + ... + r 1/13!)).
  static constexpr double kInverseFactorials[] = {
      1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0,
      1.0 / 5040.0,       1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,      1.0 / 6.0,      0.5};
  __m256d p = _mm256_set1_pd(kInverseFactorials[0]);
  for (int i = 1; i < 12; ++i) p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(kInverseFactorials[i]));
  p = _mm256_fmadd_pd(_mm256_mul_pd(p, r), r, r);
  // 2^n for 0 <= n <= 73, made in the exponent field.
  const __m256i exponent = _mm256_slli_epi64(_mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(n)),
                                                              _mm256_set1_epi64x(1023)),
                                             52);
  const __m256d scale = _mm256_castsi256_pd(exponent);
  // 2^n (1 + p) - 1, exact in its last step for n = 0 and never cancelling much otherwise (1 + p > 0.7).
  const __m256d e = _mm256_fmadd_pd(scale, p, _mm256_sub_pd(scale, _mm256_set1_pd(1.0)));
  const __m256d t = _mm256_div_pd(e, _mm256_add_pd(e, _mm256_set1_pd(2.0)));
  return _mm256_or_pd(t, _mm256_and_pd(x, signBit));
}

__attribute__((target("avx2,fma"))) int saturateFours(float* samples, int frames, double k, double tanhK,
                                                        double gain) {
  const __m256d kv = _mm256_set1_pd(k);
  const __m256d tanhKv = _mm256_set1_pd(tanhK);
  const __m256d eightTenths = _mm256_set1_pd(0.8);
  const __m256d gainv = _mm256_set1_pd(gain);
  // Both results lie within a few units in the last place of the exact value, far inside 2^-38 of
  // it: when the float is the same at both ends of that margin, it is the one the library gives.
  const __m256d margin = _mm256_set1_pd(0x1p-38);
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256i lefts = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    float* frame = samples + 2 * i;
    const __m128 left = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_loadu_ps(frame), lefts));
    const __m256d x = _mm256_cvtps_pd(left);
    // The steps after tanh in the plain loop's order, each rounded alike.
    const __m256d y = _mm256_mul_pd(_mm256_mul_pd(_mm256_div_pd(tanhFour(_mm256_mul_pd(kv, x)), tanhKv), eightTenths),
                                    gainv);
    const __m256d m = _mm256_mul_pd(_mm256_andnot_pd(signBit, y), margin);
    const __m128 out = _mm256_cvtpd_ps(y);
    const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(y, m));
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(y, m));
    const int sure = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(out, high), _mm_cmpeq_ps(out, low)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, out);
    if (sure != 0xf) {
      alignas(16) float inputs[4];
      _mm_store_ps(inputs, left);
      for (int lane = 0; lane < 4; ++lane)
        if (!(sure & (1 << lane))) lanes[lane] = saturated(inputs[lane], k, tanhK, gain);
    }
    const __m128 both = _mm_load_ps(lanes);
    _mm_storeu_ps(frame, _mm_unpacklo_ps(both, both));
    _mm_storeu_ps(frame + 4, _mm_unpackhi_ps(both, both));
  }
  return i;
}

}  // namespace

void saturateMonoFramesPlain(float* samples, int frames, double k, double tanhK, double gain) {
  for (int i = 0; i < frames; ++i) samples[2 * i] = samples[2 * i + 1] = saturated(samples[2 * i], k, tanhK, gain);
}

void saturateMonoFrames(float* samples, int frames, double k, double tanhK, double gain) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  const int done = avx2 ? saturateFours(samples, frames, k, tanhK, gain) : 0;
  saturateMonoFramesPlain(samples + 2 * done, frames - done, k, tanhK, gain);
}

}  // namespace kd
