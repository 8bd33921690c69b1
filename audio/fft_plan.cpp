#include "audio/fft_plan.h"

#include <cmath>
#include <numbers>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kd {

FftPlan::FftPlan(size_t n) : size_(n) {
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) swaps_.emplace_back(unsigned(i), unsigned(j));
  }
  // The twiddles as fftInPlace accumulates them, one stage after another (1 + 2 + 4 + ... = n - 1).
  for (int direction = 0; direction < 2; ++direction) {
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

void FftPlan::transform(double* re, double* im, bool inverse) const {
  const size_t n = size_;
  for (const auto& [i, j] : swaps_) {
    std::swap(re[i], re[j]);
    std::swap(im[i], im[j]);
  }
  const double* wre = twiddleRe_[inverse ? 1 : 0].data();
  const double* wim = twiddleIm_[inverse ? 1 : 0].data();
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2;
    const double* cr = wre + (half - 1);
    const double* ci = wim + (half - 1);
    for (size_t s = 0; s < n; s += len) {
      double* ur = re + s;
      double* ui = im + s;
      double* xr = re + s + half;
      double* xi = im + s + half;
      size_t j = 0;
#ifdef __SSE2__
      // Two butterflies at a time; each lane does the scalar operations below, rounded alike.
      for (; j + 2 <= half; j += 2) {
        const __m128d c = _mm_loadu_pd(cr + j);
        const __m128d d = _mm_loadu_pd(ci + j);
        const __m128d a = _mm_loadu_pd(xr + j);
        const __m128d b = _mm_loadu_pd(xi + j);
        const __m128d vr = _mm_sub_pd(_mm_mul_pd(a, c), _mm_mul_pd(b, d));
        const __m128d vi = _mm_add_pd(_mm_mul_pd(a, d), _mm_mul_pd(b, c));
        const __m128d pr = _mm_loadu_pd(ur + j);
        const __m128d pi = _mm_loadu_pd(ui + j);
        _mm_storeu_pd(ur + j, _mm_add_pd(pr, vr));
        _mm_storeu_pd(ui + j, _mm_add_pd(pi, vi));
        _mm_storeu_pd(xr + j, _mm_sub_pd(pr, vr));
        _mm_storeu_pd(xi + j, _mm_sub_pd(pi, vi));
      }
#endif
      for (; j < half; ++j) {
        const double vr = xr[j] * cr[j] - xi[j] * ci[j];
        const double vi = xr[j] * ci[j] + xi[j] * cr[j];
        const double pr = ur[j];
        const double pi = ui[j];
        ur[j] = pr + vr;
        ui[j] = pi + vi;
        xr[j] = pr - vr;
        xi[j] = pi - vi;
      }
    }
  }
  if (inverse) {
    // Dividing by a power of two and multiplying by its exact inverse round alike.
    const double scale = 1.0 / double(n);
    for (size_t i = 0; i < n; ++i) {
      re[i] *= scale;
      im[i] *= scale;
    }
  }
}

}  // namespace kd
