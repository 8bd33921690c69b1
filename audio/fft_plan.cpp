/*
 * Does the table work of a fixed-length transform once, in the constructor, and leaves only swaps,
 * butterflies and scaling to each run. A run reorders its input, takes stages 2 and 4 together in
 * blocks of four elements, then goes through the longer stages two or four butterflies at a time,
 * and last scales the inverse. The register loops and the scalar butterfly must keep the same
 * operations in the same order, or results would depend on the processor.
 */
#include "audio/fft_plan.h"

#include <cmath>
#include <numbers>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kd {

FftPlan::FftPlan(size_t n, Lanes lanes) : size_(n) {
#if defined(__x86_64__) && defined(__GNUC__)
  // Asked at run time because stageQuads carries its own AVX target: calling it on a processor
  // without AVX would stop the program with an illegal instruction.
  avx_ = lanes == Lanes::Widest && __builtin_cpu_supports("avx");
#else
  (void)lanes;
#endif
  // The mirrored counter of fftInPlace, recorded instead of applied. For n = 8 it leaves the pairs
  // (1, 4) and (3, 6); 0, 2, 5 and 7 mirror onto themselves.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) swaps_.emplace_back(unsigned(i), unsigned(j));
  }
  reversed_.resize(n);
  for (size_t i = 0; i < n; ++i) reversed_[i] = unsigned(i);
  // Running the swaps over the identity gives the table, for n = 8: 0 4 2 6 1 5 3 7. Bit reversal
  // undoes itself, so an entry tells both where an element goes and which one arrives there.
  for (const auto& [i, j] : swaps_) std::swap(reversed_[i], reversed_[j]);
  // The twiddles as fftInPlace accumulates them, one stage after another (1 + 2 + 4 + ... = n - 1).
  for (int direction = 0; direction < 2; ++direction) {
    // Slot 0 is forward and slot 1 inverse; transform() picks by the same rule.
    std::vector<double>& wre = twiddleRe_[direction];
    std::vector<double>& wim = twiddleIm_[direction];
    wre.reserve(n);
    wim.reserve(n);
    for (size_t len = 2; len <= n; len <<= 1) {
      const double angle = (direction == 1 ? 2.0 : -2.0) * std::numbers::pi / double(len);
      const double wr = std::cos(angle);
      const double wi = std::sin(angle);
      double cr = 1.0;
      double ci = 0.0;
      for (size_t j = 0; j < len / 2; ++j) {
        wre.push_back(cr);
        wim.push_back(ci);
        const double nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = nr;
      }
    }
  }
}

namespace {

// One butterfly, the operations of fftInPlace in its order.
inline void butterfly(double& ur, double& ui, double& xr, double& xi, double cr, double ci) {
  const double vr = xr * cr - xi * ci;
  const double vi = xr * ci + xi * cr;
  // Both products are taken and the old u is kept before anything is written, since the four
  // references are inputs and outputs at once.
  const double pr = ur;
  const double pi = ui;
  ur = pr + vr;
  ui = pi + vi;
  xr = pr - vr;
  xi = pi - vi;
}

// A stage of half >= 2, two butterflies to a register; each lane does the scalar operations, rounded
// alike.
void stagePairs(double* re, double* im, size_t n, size_t half, const double* cr, const double* ci, bool realOnly) {
  for (size_t s = 0; s < n; s += 2 * half) {
    double* ur = re + s;
    double* ui = im + s;
    double* xr = ur + half;
    double* xi = ui + half;
#ifdef __SSE2__
    // half is a power of two of at least 2, so steps of two end exactly on it and no scalar tail
    // is needed.
    for (size_t j = 0; j < half; j += 2) {
      const __m128d c = _mm_loadu_pd(cr + j);
      const __m128d d = _mm_loadu_pd(ci + j);
      const __m128d a = _mm_loadu_pd(xr + j);
      const __m128d b = _mm_loadu_pd(xi + j);
      const __m128d vr = _mm_sub_pd(_mm_mul_pd(a, c), _mm_mul_pd(b, d));
      const __m128d vi = _mm_add_pd(_mm_mul_pd(a, d), _mm_mul_pd(b, c));
      const __m128d pr = _mm_loadu_pd(ur + j);
      const __m128d pi = _mm_loadu_pd(ui + j);
      _mm_storeu_pd(ur + j, _mm_add_pd(pr, vr));
      _mm_storeu_pd(xr + j, _mm_sub_pd(pr, vr));
      // The imaginary inputs were still needed for vr; only their results are dropped.
      if (realOnly) continue;
      _mm_storeu_pd(ui + j, _mm_add_pd(pi, vi));
      _mm_storeu_pd(xi + j, _mm_sub_pd(pi, vi));
    }
#else
    (void)realOnly;
    for (size_t j = 0; j < half; ++j) butterfly(ur[j], ui[j], xr[j], xi[j], cr[j], ci[j]);
#endif
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KD_FFT_AVX 1
// The same with four butterflies to a register, where the processor has them. Multiplies, adds and
// subtracts only, never fused: the bits are those of the scalar steps.
__attribute__((target("avx"))) void stageQuads(double* re, double* im, size_t n, size_t half, bool realOnly,
                                               const double* cr, const double* ci) {
  for (size_t s = 0; s < n; s += 2 * half) {
    double* ur = re + s;
    double* ui = im + s;
    double* xr = ur + half;
    double* xi = ui + half;
    // Needs half to be a multiple of 4; with half = 2 the loads would run into the neighbouring
    // half.
    for (size_t j = 0; j < half; j += 4) {
      const __m256d c = _mm256_loadu_pd(cr + j);
      const __m256d d = _mm256_loadu_pd(ci + j);
      const __m256d a = _mm256_loadu_pd(xr + j);
      const __m256d b = _mm256_loadu_pd(xi + j);
      const __m256d vr = _mm256_sub_pd(_mm256_mul_pd(a, c), _mm256_mul_pd(b, d));
      const __m256d vi = _mm256_add_pd(_mm256_mul_pd(a, d), _mm256_mul_pd(b, c));
      const __m256d pr = _mm256_loadu_pd(ur + j);
      const __m256d pi = _mm256_loadu_pd(ui + j);
      _mm256_storeu_pd(ur + j, _mm256_add_pd(pr, vr));
      _mm256_storeu_pd(xr + j, _mm256_sub_pd(pr, vr));
      if (realOnly) continue;
      _mm256_storeu_pd(ui + j, _mm256_add_pd(pi, vi));
      _mm256_storeu_pd(xi + j, _mm256_sub_pd(pi, vi));
    }
  }
}
#endif

void scaleAll(double* values, size_t n, double scale) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128d factor = _mm_set1_pd(scale);
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(values + i, _mm_mul_pd(_mm_loadu_pd(values + i), factor));
#endif
  for (; i < n; ++i) values[i] *= scale;
}

}  // namespace

void FftPlan::transform(double* re, double* im, bool inverse, bool reordered, bool realOnly) const {
  const size_t n = size_;
  // The pairs share no index, so the order in which they are swapped does not matter.
  if (!reordered) {
    for (const auto& [i, j] : swaps_) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  const double* wre = twiddleRe_[inverse ? 1 : 0].data();
  const double* wim = twiddleIm_[inverse ? 1 : 0].data();
  size_t len = 2;
  if (n >= 4) {
    // The first two stages four elements at a time, in registers.
    const double c2r = wre[0], c2i = wim[0];
    // Stage 2 has its one twiddle at index 0, stage 4 its two at 1 and 2.
    const double c4r0 = wre[1], c4i0 = wim[1], c4r1 = wre[2], c4i1 = wim[2];
    size_t s = 0;
#ifdef __SSE2__
    // Two butterflies to a register, the pairs gathered by unpacking: the same operations.
    const __m128d c2 = _mm_set1_pd(c2r), d2 = _mm_set1_pd(c2i);
    // _mm_set_pd takes the high lane first, so twiddle 0 lands in the low lane, where butterfly
    // (0, 2) sits.
    const __m128d c4 = _mm_set_pd(c4r1, c4r0), d4 = _mm_set_pd(c4i1, c4i0);
    const auto pairs = [](__m128d& ur, __m128d& ui, __m128d& xr, __m128d& xi, __m128d c, __m128d d) {
      const __m128d vr = _mm_sub_pd(_mm_mul_pd(xr, c), _mm_mul_pd(xi, d));
      const __m128d vi = _mm_add_pd(_mm_mul_pd(xr, d), _mm_mul_pd(xi, c));
      const __m128d pr = ur, pi = ui;
      ur = _mm_add_pd(pr, vr);
      ui = _mm_add_pd(pi, vi);
      xr = _mm_sub_pd(pr, vr);
      xi = _mm_sub_pd(pi, vi);
    };
    for (; s < n; s += 4) {
      const __m128d ra = _mm_loadu_pd(re + s), rb = _mm_loadu_pd(re + s + 2);
      const __m128d ia = _mm_loadu_pd(im + s), ib = _mm_loadu_pd(im + s + 2);
      // Stage 2: (0, 1) and (2, 3).
      __m128d ur = _mm_unpacklo_pd(ra, rb), xr = _mm_unpackhi_pd(ra, rb);
      __m128d ui = _mm_unpacklo_pd(ia, ib), xi = _mm_unpackhi_pd(ia, ib);
      pairs(ur, ui, xr, xi, c2, d2);
      // Stage 4: (0, 2) and (1, 3); ur holds 0 and 2, xr 1 and 3.
      __m128d lr = _mm_unpacklo_pd(ur, xr), hr = _mm_unpackhi_pd(ur, xr);
      __m128d li = _mm_unpacklo_pd(ui, xi), hi = _mm_unpackhi_pd(ui, xi);
      pairs(lr, li, hr, hi, c4, d4);
      // The second unpacking left elements 0 and 1 in lr and 2 and 3 in hr, so they are stored in
      // natural order without another shuffle.
      _mm_storeu_pd(re + s, lr);
      _mm_storeu_pd(re + s + 2, hr);
      _mm_storeu_pd(im + s, li);
      _mm_storeu_pd(im + s + 2, hi);
    }
#endif
    // Does all the blocks where there is no SSE2; otherwise s has already reached n, a multiple of
    // 4.
    for (; s < n; s += 4) {
      double r0 = re[s], r1 = re[s + 1], r2 = re[s + 2], r3 = re[s + 3];
      double i0 = im[s], i1 = im[s + 1], i2 = im[s + 2], i3 = im[s + 3];
      butterfly(r0, i0, r1, i1, c2r, c2i);
      butterfly(r2, i2, r3, i3, c2r, c2i);
      butterfly(r0, i0, r2, i2, c4r0, c4i0);
      butterfly(r1, i1, r3, i3, c4r1, c4i1);
      re[s] = r0, re[s + 1] = r1, re[s + 2] = r2, re[s + 3] = r3;
      im[s] = i0, im[s + 1] = i1, im[s + 2] = i2, im[s + 3] = i3;
    }
    len = 8;
  }
  for (; len <= n; len <<= 1) {
    const size_t half = len / 2;
    // Stage 8, for example, has half = 4 and reads entries 3 to 6, after the 1 + 2 entries of
    // stages 2 and 4.
    const double* cr = wre + (half - 1);
    const double* ci = wim + (half - 1);
    // Reached only for n = 2, as longer transforms start here at len = 8. One butterfly per block
    // is too few for the register loops.
    if (half == 1) {
      for (size_t s = 0; s < n; s += 2) butterfly(re[s], im[s], re[s + 1], im[s + 1], cr[0], ci[0]);
#ifdef KD_FFT_AVX
    } else if (half >= 4 && avx_) {
      // Imaginary results may be dropped in the last stage alone: those of an earlier stage still
      // feed the real parts of the next.
      stageQuads(re, im, n, half, realOnly && len == n, cr, ci);
#endif
    } else {
      stagePairs(re, im, n, half, cr, ci, realOnly && len == n);
    }
  }
  if (inverse) {
    // Dividing by a power of two and multiplying by its exact inverse round alike.
    const double scale = 1.0 / double(n);
    scaleAll(re, n, scale);
    // With realOnly the contents of im are of no use to the caller, so scaling them would be
    // wasted work.
    if (!realOnly) scaleAll(im, n, scale);
  }
}

}  // namespace kd
