#include "audio/delay_line.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kd {

void DelayLine::setCapacity(int samples) {
  int size = 1;
  while (size < samples && size < (1 << 30)) size <<= 1;
  if (size == int(buffer_.size())) return;
  buffer_.assign(size_t(size), 0.0f);
  mask_ = size - 1;
  index_ = 0;
  quietWrites_ = size;
}

int DelayLine::runLength(double delay) const {
  int whole;
  double fraction;
  splitDelay(delay, &whole, &fraction);
  return std::max(1, whole);
}

void DelayLine::readRun(double delay, int n, float* out) const {
  int whole;
  double fraction;
  splitDelay(delay, &whole, &fraction);
  const int newest = (index_ - whole) & mask_;
  if (newest >= 1 && newest + n <= int(buffer_.size())) {
    // No wrap within the run: both taps are plain arrays.
    const float* a = buffer_.data() + newest;
    const float* b = a - 1;
    int k = 0;
#if defined(__SSE2__)
    if (fraction == 0.0) {
      // A whole-sample delay: the difference times 0 is a signed zero (or NaN) exactly, and adding it
      // is exact in float as in double.
      const __m128 zero = _mm_setzero_ps();
      for (; k + 4 <= n; k += 4) {
        const __m128 va = _mm_loadu_ps(a + k);
        _mm_storeu_ps(out + k, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b + k), va), zero)));
      }
    }
    // Four at a time with the scalar steps: the difference in float, the rest in double.
    const __m128d f = _mm_set1_pd(fraction);
    for (; k + 4 <= n; k += 4) {
      const __m128 va = _mm_loadu_ps(a + k);
      const __m128 diff = _mm_sub_ps(_mm_loadu_ps(b + k), va);
      const __m128d low = _mm_add_pd(_mm_cvtps_pd(va), _mm_mul_pd(_mm_cvtps_pd(diff), f));
      const __m128d high =
          _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(va, va)), _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(diff, diff)), f));
      _mm_storeu_ps(out + k, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    }
#endif
    for (; k < n; ++k) out[k] = float(a[k] + (b[k] - a[k]) * fraction);
    return;
  }
  for (int k = 0; k < n; ++k) {
    const float a = buffer_[size_t((newest + k) & mask_)];
    const float b = buffer_[size_t((newest + k - 1) & mask_)];
    out[k] = float(a + (b - a) * fraction);
  }
}

void DelayLine::writeRun(const float* samples, int n) {
  if (n <= 0) return;
  // Samples a longer run writes over again within it are never seen: only the last `size` stay.
  const int size = int(buffer_.size());
  const int skipped = std::max(0, n - size);
  index_ = (index_ + skipped) & mask_;
  const int kept = n - skipped;
  const int first = std::min(kept, size - index_);
  std::copy(samples + skipped, samples + skipped + first, buffer_.begin() + index_);
  std::copy(samples + skipped + first, samples + n, buffer_.begin());
  index_ = (index_ + kept) & mask_;
  // As write() counts: from the last sample above silence, or on from the count before the run;
  // either way no further than one past the length.
  int last = n - 1;
  while (last >= 0 && !(samples[last] > kSilence || samples[last] < -kSilence)) --last;
  if (last >= 0)
    quietWrites_ = std::min(n - 1 - last, mask_ + 1);
  else if (quietWrites_ <= mask_)
    quietWrites_ = int(std::min<long long>((long long)quietWrites_ + n, (long long)mask_ + 1));
}

void DelayLine::clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  quietWrites_ = int(buffer_.size());
}

}  // namespace kd
