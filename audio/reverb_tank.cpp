#include "audio/reverb_tank.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kd {

namespace {

constexpr int kCombTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTunings[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kSilence = 1.5848932e-5f;  // -96 dB

int scaledLength(int tuning, int sampleRate) {
  return std::max(1, int(double(tuning) * double(sampleRate) / 44100.0));
}

}  // namespace

void ReverbTank::reset(int sampleRate) {
  const int rate = std::max(1, sampleRate);
  longestComb_ = 0;
  for (int c = 0; c < 2; ++c) {
    const int spread = c == 0 ? 0 : kStereoSpread;
    for (int i = 0; i < 8; ++i) {
      Filter& comb = combs_[size_t(c)][size_t(i)];
      comb.buffer.assign(size_t(scaledLength(kCombTunings[i] + spread, rate)), 0.0f);
      comb.index = 0;
      comb.store = 0.0;
      longestComb_ = std::max(longestComb_, int(comb.buffer.size()));
    }
    for (int i = 0; i < 4; ++i) {
      Filter& allpass = allpasses_[size_t(c)][size_t(i)];
      allpass.buffer.assign(size_t(scaledLength(kAllpassTunings[i] + spread, rate)), 0.0f);
      allpass.index = 0;
      allpass.store = 0.0;
    }
  }
  quietFrames_ = longestComb_ + 1;
}

void ReverbTank::process(float& left, float& right, double wet1, double wet2) {
  const double in = double(left + right) * 0.015;
  const double keep = 1.0 - damping_;
  double out[2];
  bool loud = false;
  for (int c = 0; c < 2; ++c) {
    double sum = 0.0;
    for (Filter& comb : combs_[size_t(c)]) {
      float& slot = comb.buffer[size_t(comb.index)];
      const float y = slot;
      comb.store = y * keep + comb.store * damping_;
      slot = float(comb.store * feedback_ + in);
      loud = loud || slot > kSilence || slot < -kSilence;
      if (++comb.index == int(comb.buffer.size())) comb.index = 0;
      sum += y;
    }
    for (Filter& allpass : allpasses_[size_t(c)]) {
      float& slot = allpass.buffer[size_t(allpass.index)];
      const float y = slot;
      slot = float(sum + y * 0.5);
      if (++allpass.index == int(allpass.buffer.size())) allpass.index = 0;
      sum = y - sum;
    }
    out[c] = sum;
  }
  quietFrames_ = loud ? 0 : quietFrames_ + (quietFrames_ <= longestComb_ ? 1 : 0);
  left = float(left + wet1 * out[0] + wet2 * out[1]);
  right = float(right + wet1 * out[1] + wet2 * out[0]);
}

int ReverbTank::runLength(int frames) const {
  int n = std::min(frames, kRun);
  for (const auto& channel : combs_)
    for (const Filter& f : channel) n = std::min(n, int(f.buffer.size()) - f.index);
  for (const auto& channel : allpasses_)
    for (const Filter& f : channel) n = std::min(n, int(f.buffer.size()) - f.index);
  return n;
}

void ReverbTank::runChannel(int c, const double* in, int n, double* out, bool* loud) {
  const double keep = 1.0 - damping_;
  const double damping = damping_, feedback = feedback_;
  std::fill(out, out + n, 0.0);
  // Each slot of a run is read once and then written, as in the frame loop; the sums gain the combs'
  // values in the same order. Four combs a pass: their damping memories are independent chains.
  auto& combs = combs_[size_t(c)];
  for (size_t i = 0; i < combs.size(); i += 4) {
    float* slots[4];
    double stores[4];
    for (size_t j = 0; j < 4; ++j) {
      slots[j] = combs[i + j].buffer.data() + combs[i + j].index;
      stores[j] = combs[i + j].store;
    }
    for (int k = 0; k < n; ++k) {
      double sum = out[k];
      bool raised = loud[k];
      for (size_t j = 0; j < 4; ++j) {
        const float y = slots[j][k];
        stores[j] = y * keep + stores[j] * damping;
        const float written = float(stores[j] * feedback + in[k]);
        slots[j][k] = written;
        raised = raised | (written > kSilence) | (written < -kSilence);
        sum += y;
      }
      out[k] = sum;
      loud[k] = raised;
    }
    for (size_t j = 0; j < 4; ++j) combs[i + j].store = stores[j];
  }
  // The four allpasses in series on each frame.
  auto& allpasses = allpasses_[size_t(c)];
  float* slots[4];
  for (size_t j = 0; j < 4; ++j) slots[j] = allpasses[j].buffer.data() + allpasses[j].index;
  for (int k = 0; k < n; ++k) {
    double sum = out[k];
    for (size_t j = 0; j < 4; ++j) {
      const float y = slots[j][k];
      slots[j][k] = float(sum + y * 0.5);
      sum = y - sum;
    }
    out[k] = sum;
  }
  for (Filter& f : combs) advance(f, n);
  for (Filter& f : allpasses) advance(f, n);
}

#if defined(__SSE2__)
namespace {

// A frame's pair of slots, left and right, as doubles in the low and high lanes.
inline __m128d loadPair(const float* left, const float* right) {
  return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right)));
}

// The pair rounded to float into the two slots; the float pair is returned.
inline __m128 storePair(float* left, float* right, __m128d value) {
  const __m128 pair = _mm_cvtpd_ps(value);
  _mm_store_ss(left, pair);
  _mm_store_ss(right, _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(1, 1, 1, 1)));
  return pair;
}

#define KD_REVERB_AVX 1

// Four frames' values of four rings, one ring a register, turned into one frame a register (and back).
__attribute__((target("avx"))) inline void transpose(__m128& a, __m128& b, __m128& c, __m128& d) {
  _MM_TRANSPOSE4_PS(a, b, c, d);
}

// runStereo's combs over the run's frames in fours, with AVX: groups of four combs of one channel
// (left 0-3, left 4-7, right 0-3, right 4-7), whose damping memories sit in the lanes of a register and
// advance frame by frame with the steps of the two-lane loop. A ring's four values are read and
// written as one, turned between a comb a lane and a frame a lane; the channel sums take the combs in
// order. slots[g][j] is comb j of group g at the run's start, stores[g * 4 + j] its memory. Returns
// the frames done.
__attribute__((target("avx"))) int combsAvx(float* const (&slots)[4][4], double* stores, const double* in, int n,
                                            double* left, double* right, bool* loud, double keepValue,
                                            double dampingValue, double feedbackValue) {
  const __m256d keep = _mm256_set1_pd(keepValue), damping = _mm256_set1_pd(dampingValue);
  const __m256d feedback = _mm256_set1_pd(feedbackValue);
  const __m128 above = _mm_set1_ps(kSilence), below = _mm_set1_ps(-kSilence);
  __m256d memory[4];
  for (int g = 0; g < 4; ++g) memory[g] = _mm256_loadu_pd(stores + 4 * g);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    __m128 raised[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      __m128 y[4];
      for (int j = 0; j < 4; ++j) y[j] = _mm_loadu_ps(slots[g][j] + k);
      double* sums = (g < 2 ? left : right) + k;
      __m256d sum = _mm256_loadu_pd(sums);
      for (int j = 0; j < 4; ++j) sum = _mm256_add_pd(sum, _mm256_cvtps_pd(y[j]));
      _mm256_storeu_pd(sums, sum);
      transpose(y[0], y[1], y[2], y[3]);
      __m128 w[4];
#pragma GCC unroll 4
      for (int f = 0; f < 4; ++f) {
        memory[g] = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(y[f]), keep), _mm256_mul_pd(memory[g], damping));
        w[f] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(memory[g], feedback), _mm256_set1_pd(in[k + f])));
        raised[f] = _mm_or_ps(raised[f], _mm_or_ps(_mm_cmpgt_ps(w[f], above), _mm_cmplt_ps(w[f], below)));
      }
      transpose(w[0], w[1], w[2], w[3]);
      for (int j = 0; j < 4; ++j) _mm_storeu_ps(slots[g][j] + k, w[j]);
    }
    for (int f = 0; f < 4; ++f) loud[k + f] = loud[k + f] || _mm_movemask_ps(raised[f]) != 0;
  }
  for (int g = 0; g < 4; ++g) _mm256_storeu_pd(stores + 4 * g, memory[g]);
  return k;
}

}  // namespace

// The combs' frames in fours with AVX where the processor has it; returns the frames done.
int ReverbTank::combsWide(const double* in, int n, double* left, double* right, bool* loud) {
  static const bool avx = __builtin_cpu_supports("avx");
  if (!avx || n < 4) return 0;
  float* slots[4][4];
  double stores[16];
  for (int g = 0; g < 4; ++g) {
    for (int j = 0; j < 4; ++j) {
      Filter& comb = combs_[size_t(g / 2)][size_t(g % 2 * 4 + j)];
      slots[g][j] = comb.buffer.data() + comb.index;
      stores[g * 4 + j] = comb.store;
    }
  }
  const int done = combsAvx(slots, stores, in, n, left, right, loud, 1.0 - damping_, damping_, feedback_);
  for (int g = 0; g < 4; ++g)
    for (int j = 0; j < 4; ++j) combs_[size_t(g / 2)][size_t(g % 2 * 4 + j)].store = stores[g * 4 + j];
  return done;
}

void ReverbTank::runStereo(const double* in, int n, double* left, double* right, bool* loud) {
  const __m128d keep = _mm_set1_pd(1.0 - damping_), damping = _mm_set1_pd(damping_);
  const __m128d feedback = _mm_set1_pd(feedback_), half = _mm_set1_pd(0.5);
  const __m128 above = _mm_set1_ps(kSilence), below = _mm_set1_ps(-kSilence);
  std::fill(left, left + n, 0.0);
  std::fill(right, right + n, 0.0);
  const int from = combsWide(in, n, left, right, loud);
  // runChannel's steps with the two channels' filters of the same place in the two lanes, for the
  // frames the wide form left.
  for (size_t i = 0; i < 8; i += 4) {
    float* l[4];
    float* r[4];
    __m128d stores[4];
    for (size_t j = 0; j < 4; ++j) {
      Filter &a = combs_[0][i + j], &b = combs_[1][i + j];
      l[j] = a.buffer.data() + a.index;
      r[j] = b.buffer.data() + b.index;
      stores[j] = _mm_set_pd(b.store, a.store);
    }
    for (int k = from; k < n; ++k) {
      __m128d sum = _mm_loadh_pd(_mm_load_sd(left + k), right + k);
      const __m128d input = _mm_set1_pd(in[k]);
      __m128 raised = _mm_setzero_ps();
      // Unrolled, so that the damping memories stay in registers rather than in the array.
#pragma GCC unroll 4
      for (size_t j = 0; j < 4; ++j) {
        const __m128d y = loadPair(l[j] + k, r[j] + k);
        stores[j] = _mm_add_pd(_mm_mul_pd(y, keep), _mm_mul_pd(stores[j], damping));
        const __m128 written = storePair(l[j] + k, r[j] + k, _mm_add_pd(_mm_mul_pd(stores[j], feedback), input));
        raised = _mm_or_ps(raised, _mm_or_ps(_mm_cmpgt_ps(written, above), _mm_cmplt_ps(written, below)));
        sum = _mm_add_pd(sum, y);
      }
      _mm_store_sd(left + k, sum);
      _mm_storeh_pd(right + k, sum);
      loud[k] = loud[k] || (_mm_movemask_ps(raised) & 3) != 0;
    }
    for (size_t j = 0; j < 4; ++j) {
      _mm_store_sd(&combs_[0][i + j].store, stores[j]);
      _mm_storeh_pd(&combs_[1][i + j].store, stores[j]);
    }
  }
  float* l[4];
  float* r[4];
  for (size_t j = 0; j < 4; ++j) {
    l[j] = allpasses_[0][j].buffer.data() + allpasses_[0][j].index;
    r[j] = allpasses_[1][j].buffer.data() + allpasses_[1][j].index;
  }
  for (int k = 0; k < n; ++k) {
    __m128d sum = _mm_loadh_pd(_mm_load_sd(left + k), right + k);
#pragma GCC unroll 4
    for (size_t j = 0; j < 4; ++j) {
      const __m128d y = loadPair(l[j] + k, r[j] + k);
      storePair(l[j] + k, r[j] + k, _mm_add_pd(sum, _mm_mul_pd(y, half)));
      sum = _mm_sub_pd(y, sum);
    }
    _mm_store_sd(left + k, sum);
    _mm_storeh_pd(right + k, sum);
  }
  for (auto& channel : combs_)
    for (Filter& f : channel) advance(f, n);
  for (auto& channel : allpasses_)
    for (Filter& f : channel) advance(f, n);
}
#endif

void ReverbTank::processBlock(float* samples, int frames, double wet1, double wet2) {
  double in[kRun], left[kRun], right[kRun];
  bool loud[kRun];
  for (int start = 0; start < frames;) {
    const int n = runLength(frames - start);
    if (n <= 0) return;  // not sized for a rate yet
    float* frame = samples + size_t(start) * 2;
    for (int k = 0; k < n; ++k) {
      in[k] = double(frame[2 * k] + frame[2 * k + 1]) * 0.015;
      loud[k] = false;
    }
#if defined(__SSE2__)
    runStereo(in, n, left, right, loud);
#else
    runChannel(0, in, n, left, loud);
    runChannel(1, in, n, right, loud);
#endif
    for (int k = 0; k < n; ++k) {
      quietFrames_ = loud[k] ? 0 : quietFrames_ + (quietFrames_ <= longestComb_ ? 1 : 0);
      frame[2 * k] = float(frame[2 * k] + wet1 * left[k] + wet2 * right[k]);
      frame[2 * k + 1] = float(frame[2 * k + 1] + wet1 * right[k] + wet2 * left[k]);
    }
    start += n;
  }
}

}  // namespace kd
