#include "audio/biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kd {

namespace {

struct Angle {
  double cs;
  double sn;
};

Angle angleOf(double sampleRate, double freq) {
  const double f = std::clamp(freq, 10.0, std::max(10.0, 0.45 * sampleRate));
  const double w0 = 2.0 * std::numbers::pi * f / sampleRate;
  return {std::cos(w0), std::sin(w0)};
}

void store(Biquad& q, double b0, double b1, double b2, double a0, double a1, double a2) {
  q.b0 = b0 / a0;
  q.b1 = b1 / a0;
  q.b2 = b2 / a0;
  q.a1 = a1 / a0;
  q.a2 = a2 / a0;
}

#if defined(__SSE2__)
// A section with both channels in the two lanes of each register (left low, right high).
struct Lanes {
  __m128d b0, b1, b2, a1, a2, z1, z2;
};

Lanes lanesOf(const Biquad& q) {
  return {_mm_set1_pd(q.b0), _mm_set1_pd(q.b1), _mm_set1_pd(q.b2), _mm_set1_pd(q.a1),
          _mm_set1_pd(q.a2), _mm_loadu_pd(q.z1), _mm_loadu_pd(q.z2)};
}

void keepMemory(const Lanes& lanes, Biquad& q) {
  _mm_storeu_pd(q.z1, lanes.z1);
  _mm_storeu_pd(q.z2, lanes.z2);
}

// process()'s steps, in its order, on both channels at once.
inline __m128d step(Lanes& s, __m128d in) {
  const __m128d y = _mm_add_pd(_mm_mul_pd(s.b0, in), s.z1);
  s.z1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(s.b1, in), _mm_mul_pd(s.a1, y)), s.z2);
  s.z2 = _mm_sub_pd(_mm_mul_pd(s.b2, in), _mm_mul_pd(s.a2, y));
  return y;
}

inline __m128d loadFrame(const float* frame) {
  return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(frame))));
}

inline void storeFrame(float* frame, __m128d value) {
  _mm_store_sd(reinterpret_cast<double*>(frame), _mm_castps_pd(_mm_cvtpd_ps(value)));
}

// The float a section hands to the next.
inline __m128d roundedToFloat(__m128d value) { return _mm_cvtps_pd(_mm_cvtpd_ps(value)); }

// One turn of a group of N sections: section j takes frame t - j, which section j - 1 finished one
// turn before; the last section stores it. Going from the last section to the first, each reads what
// came between before the one ahead of it replaces it. Checked turns skip frames outside the block.
template <int N, bool kChecked>
__attribute__((always_inline)) inline void turn(Lanes* s, __m128d* between, float* samples, int t, int frames) {
  // Unrolled, so that every section's memory stays in registers.
#pragma GCC unroll 4
  for (int j = N - 1; j >= 0; --j) {
    const int i = t - j;
    if constexpr (kChecked) {
      if (i < 0 || i >= frames) continue;
    }
    const __m128d y = step(s[j], j == 0 ? loadFrame(samples + 2 * i) : between[j]);
    if (j == N - 1)
      storeFrame(samples + 2 * i, y);
    else
      between[j + 1] = roundedToFloat(y);
  }
}

// N sections in series, each a frame behind the one before it, so that their memories, each a chain
// of dependent steps, advance side by side.
template <int N>
void processGroup(Biquad* const* sections, float* samples, int frames) {
  Lanes s[N];
  __m128d between[N];
  for (int j = 0; j < N; ++j) {
    s[j] = lanesOf(*sections[j]);
    between[j] = _mm_setzero_pd();
  }
  const int turns = frames + N - 1;
  int t = 0;
  for (; t < std::min(N - 1, turns); ++t) turn<N, true>(s, between, samples, t, frames);
  for (; t < frames; ++t) turn<N, false>(s, between, samples, t, frames);
  for (; t < turns; ++t) turn<N, true>(s, between, samples, t, frames);
  for (int j = 0; j < N; ++j) keepMemory(s[j], *sections[j]);
}
#endif

}  // namespace

void Biquad::processStereoCascade(Biquad* const* sections, int count, float* samples, int frames) {
  if (frames <= 0) return;
  int k = 0;
#if defined(__SSE2__)
  // Threes while they leave no single section behind (four more go as two pairs): a fourth section's
  // registers would no longer fit beside the others'.
  for (; count - k >= 3 && count - k != 4; k += 3) processGroup<3>(sections + k, samples, frames);
  for (; k + 2 <= count; k += 2) processGroup<2>(sections + k, samples, frames);
#endif
  for (; k < count; ++k) sections[k]->processStereo(samples, frames);
}

void Biquad::setPeaking(double sampleRate, double freq, double q, double gainDb) {
  const Angle w = angleOf(sampleRate, freq);
  const double a = std::pow(10.0, gainDb / 40.0);
  const double alpha = w.sn / (2.0 * std::max(q, 0.05));
  store(*this, 1.0 + alpha * a, -2.0 * w.cs, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * w.cs, 1.0 - alpha / a);
}

void Biquad::setLowShelf(double sampleRate, double freq, double gainDb) {
  const Angle w = angleOf(sampleRate, freq);
  const double a = std::pow(10.0, gainDb / 40.0);
  const double alpha = w.sn / 2.0 * std::numbers::sqrt2;
  const double k = 2.0 * std::sqrt(a) * alpha;
  store(*this, a * ((a + 1) - (a - 1) * w.cs + k), 2.0 * a * ((a - 1) - (a + 1) * w.cs),
        a * ((a + 1) - (a - 1) * w.cs - k), (a + 1) + (a - 1) * w.cs + k, -2.0 * ((a - 1) + (a + 1) * w.cs),
        (a + 1) + (a - 1) * w.cs - k);
}

void Biquad::setHighShelf(double sampleRate, double freq, double gainDb) {
  const Angle w = angleOf(sampleRate, freq);
  const double a = std::pow(10.0, gainDb / 40.0);
  const double alpha = w.sn / 2.0 * std::numbers::sqrt2;
  const double k = 2.0 * std::sqrt(a) * alpha;
  store(*this, a * ((a + 1) + (a - 1) * w.cs + k), -2.0 * a * ((a - 1) + (a + 1) * w.cs),
        a * ((a + 1) + (a - 1) * w.cs - k), (a + 1) - (a - 1) * w.cs + k, 2.0 * ((a - 1) - (a + 1) * w.cs),
        (a + 1) - (a - 1) * w.cs - k);
}

void Biquad::setHighPass(double sampleRate, double freq, double q) {
  const Angle w = angleOf(sampleRate, freq);
  const double alpha = w.sn / (2.0 * q);
  store(*this, (1.0 + w.cs) / 2.0, -(1.0 + w.cs), (1.0 + w.cs) / 2.0, 1.0 + alpha, -2.0 * w.cs, 1.0 - alpha);
}

void Biquad::setLowPass(double sampleRate, double freq) {
  const Angle w = angleOf(sampleRate, freq);
  const double alpha = w.sn / 1.4142;
  store(*this, (1.0 - w.cs) / 2.0, 1.0 - w.cs, (1.0 - w.cs) / 2.0, 1.0 + alpha, -2.0 * w.cs, 1.0 - alpha);
}

void Biquad::processStereo(float* samples, int frames) {
  double l1 = z1[0], l2 = z2[0], r1 = z1[1], r2 = z2[1];
  for (int i = 0; i < frames; ++i) {
    const double inL = samples[2 * i];
    const double yL = b0 * inL + l1;
    l1 = b1 * inL - a1 * yL + l2;
    l2 = b2 * inL - a2 * yL;
    samples[2 * i] = float(yL);
    const double inR = samples[2 * i + 1];
    const double yR = b0 * inR + r1;
    r1 = b1 * inR - a1 * yR + r2;
    r2 = b2 * inR - a2 * yR;
    samples[2 * i + 1] = float(yR);
  }
  z1[0] = l1;
  z2[0] = l2;
  z1[1] = r1;
  z2[1] = r2;
}

void Biquad::processRun(int channel, float* samples, int count) {
  double s1 = z1[channel], s2 = z2[channel];
  for (int i = 0; i < count; ++i) {
    const double in = samples[i];
    const double y = b0 * in + s1;
    s1 = b1 * in - a1 * y + s2;
    s2 = b2 * in - a2 * y;
    samples[i] = float(y);
  }
  z1[channel] = s1;
  z2[channel] = s2;
}

void Biquad::clearState() {
  z1[0] = z1[1] = 0.0;
  z2[0] = z2[1] = 0.0;
}

}  // namespace kd
