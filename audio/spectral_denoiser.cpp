/*
 * Cleans interleaved stereo in place, hop by hop. process moves samples through each channel's
 * input and output buffers and, once 256 new frames are in, runs processFrame on the two channels
 * in turn. That windows and transforms the last 1024 samples, updates a per-bin noise estimate,
 * turns it into smoothed gains, and overlap-adds the inverse transform into the output. The bins'
 * arithmetic exists twice, as a scalar loop and as denoiseBinsAvx; a change to one needs the same
 * change in the other, or results depend on the processor.
 */
#include "audio/spectral_denoiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "audio/fft_plan.h"

namespace kd {

#if defined(__x86_64__) && defined(__GNUC__)
#define KD_DENOISER_AVX 1
namespace {

// Where the mask is set, ifSet, else ifClear: bitwise, so that the compiler keeps it one
// instruction sequence (a blend it may turn into a branch per lane).
__attribute__((target("avx"))) inline __m256d pick(__m256d mask, __m256d ifSet, __m256d ifClear) {
  // Needs a comparison's mask, all ones or all zeros in each lane; any other pattern would mix
  // bits of both values.
  return _mm256_or_pd(_mm256_and_pd(mask, ifSet), _mm256_andnot_pd(mask, ifClear));
}

// The bins' loop of processFrame for bins [0, count) (a multiple of four), four bins to a register:
// every choice is the loop's own comparison and a bitwise pick, every step the same multiply,
// add or divide, so each lane is what the scalar loop gives. The mirrored bins are left to the caller.
__attribute__((target("avx"))) void denoiseBinsAvx(double* re, double* im, double* smoothedPower, double* noisePower,
                                                   double* gains, int count, int active, int learned,
                                                   double strength, double floorGain) {
  const __m256d half = _mm256_set1_pd(0.5), k85 = _mm256_set1_pd(0.85), k15 = _mm256_set1_pd(0.15);
  const __m256d zero = _mm256_setzero_pd(), three = _mm256_set1_pd(3.0), four = _mm256_set1_pd(4.0);
  const __m256d k95 = _mm256_set1_pd(0.95), k05 = _mm256_set1_pd(0.05), rise = _mm256_set1_pd(1.0015);
  const __m256d one = _mm256_set1_pd(1.0), tiny = _mm256_set1_pd(1e-18);
  const __m256d scale = _mm256_set1_pd(1.6 * strength), floorV = _mm256_set1_pd(floorGain);
  const __m256d k3 = _mm256_set1_pd(0.3), k7 = _mm256_set1_pd(0.7), k6 = _mm256_set1_pd(0.6), k4 = _mm256_set1_pd(0.4);
  for (int k = 0; k < count; k += 4) {
    const __m256d r = _mm256_loadu_pd(re + k), i = _mm256_loadu_pd(im + k);
    const __m256d power = _mm256_add_pd(_mm256_mul_pd(r, r), _mm256_mul_pd(i, i));
    __m256d smoothed = _mm256_loadu_pd(smoothedPower + k);
    // active and learned hold for the whole frame, so these tests are plain branches; only
    // comparisons between bin values need a pick.
    if (active > 4) {
      const __m256d up = _mm256_add_pd(_mm256_mul_pd(smoothed, half), _mm256_mul_pd(power, half));
      const __m256d down = _mm256_add_pd(_mm256_mul_pd(smoothed, k85), _mm256_mul_pd(power, k15));
      smoothed = pick(_mm256_cmp_pd(power, smoothed, _CMP_GT_OQ), up, down);
    } else {
      smoothed = power;
    }
    _mm256_storeu_pd(smoothedPower + k, smoothed);
    __m256d noise = _mm256_loadu_pd(noisePower + k);
    if (active >= 4) {
      __m256d learnt;
      if (learned < 60) {
        learnt = pick(_mm256_cmp_pd(noise, smoothed, _CMP_LT_OQ), noise, smoothed);  // std::min
      } else if (learned == 60) {
        learnt = _mm256_mul_pd(four, noise);
      } else {
        const __m256d follow = _mm256_add_pd(_mm256_mul_pd(k95, noise), _mm256_mul_pd(k05, smoothed));
        const __m256d under = _mm256_cmp_pd(smoothed, _mm256_mul_pd(three, noise), _CMP_LT_OQ);
        learnt = pick(under, follow, _mm256_mul_pd(rise, noise));
      }
      // Applied last so that it overrides the three cases above, as the scalar loop tests noise <=
      // 0 first. A bin still at 0 when learned is 60 therefore takes the smoothed power and is not
      // multiplied by four.
      noise = pick(_mm256_cmp_pd(noise, zero, _CMP_LE_OQ), smoothed, learnt);
      _mm256_storeu_pd(noisePower + k, noise);
    }
    const __m256d floorOfSmoothed = pick(_mm256_cmp_pd(smoothed, tiny, _CMP_LT_OQ), tiny, smoothed);
    __m256d target = _mm256_sub_pd(one, _mm256_div_pd(_mm256_mul_pd(scale, noise), floorOfSmoothed));
    const __m256d capped = pick(_mm256_cmp_pd(one, target, _CMP_LT_OQ), one, target);  // std::min
    target = pick(_mm256_cmp_pd(floorV, target, _CMP_GT_OQ), floorV, capped);
    const __m256d gain = _mm256_loadu_pd(gains + k);
    const __m256d rising = _mm256_add_pd(_mm256_mul_pd(k3, gain), _mm256_mul_pd(k7, target));
    const __m256d falling = _mm256_add_pd(_mm256_mul_pd(k6, gain), _mm256_mul_pd(k4, target));
    const __m256d next = pick(_mm256_cmp_pd(target, gain, _CMP_GT_OQ), rising, falling);
    _mm256_storeu_pd(gains + k, next);
    // r and i were loaded before any store, so the spectrum is scaled by the new gain exactly
    // once.
    _mm256_storeu_pd(re + k, _mm256_mul_pd(r, next));
    _mm256_storeu_pd(im + k, _mm256_mul_pd(i, next));
  }
}

}  // namespace
#endif

SpectralDenoiser::SpectralDenoiser(FftPlan::Lanes lanes)
    : window_(kFrameSize), plan_(kFrameSize, lanes), re_(kFrameSize), im_(kFrameSize) {
#ifdef KD_DENOISER_AVX
  // The processor is asked at run time because denoiseBinsAvx is compiled for AVX whatever the
  // build targets; running it without AVX would be an illegal instruction.
  wideBins_ = lanes == FftPlan::Lanes::Widest && __builtin_cpu_supports("avx");
#endif
  // The square root of the periodic Hann window serves for analysis and synthesis alike.
  for (int i = 0; i < kFrameSize; ++i)
    window_[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFrameSize)));
  for (Channel& channel : channels_) {
    channel.input.resize(kFrameSize);
    // One hop longer than a frame: the finished hop is copied behind the accumulator, where
    // process reads it while the next hop comes in.
    channel.output.resize(kFrameSize + kHop);
    channel.smoothedPower.resize(kBins);
    channel.noise.resize(kBins);
    channel.gains.resize(kBins);
  }
  reset();
}

void SpectralDenoiser::reset() {
  for (Channel& channel : channels_) {
    std::fill(channel.input.begin(), channel.input.end(), 0.0f);
    std::fill(channel.output.begin(), channel.output.end(), 0.0f);
    std::fill(channel.smoothedPower.begin(), channel.smoothedPower.end(), 0.0);
    std::fill(channel.noise.begin(), channel.noise.end(), 0.0);
    // Gains start at 1 and a noise of 0 means nothing learnt yet. With nothing to subtract the
    // target is 1, so sound passes at full level until the estimate exists.
    std::fill(channel.gains.begin(), channel.gains.end(), 1.0);
    channel.activeFrames = 0;
    channel.learnedFrames = 0;
  }
  position_ = 0;
}

void SpectralDenoiser::process(float* samples, int frames, double strength, double floorDb) {
  // NaN is caught first because clamp would hand it on, and it would then stay in the gains, which
  // feed on their own past values.
  const double s = std::isnan(strength) ? 0.0 : std::clamp(strength, 0.0, 1.0);
  // Decibels to amplitude: -20 gives 0.1. A NaN fails the comparison and gives 1, no cut.
  const double floorGain = floorDb < 0 ? std::pow(10.0, floorDb / 20.0) : 1.0;
  constexpr int kNewest = kFrameSize - kHop;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      Channel& channel = channels_[size_t(c)];
      float& sample = samples[size_t(i) * 2 + size_t(c)];
      // The input is stored before the same slot receives output, as the block is processed in
      // place. A sample entering in hop n is complete after the frame of hop n + 3 and plays in
      // hop n + 4, which makes 4 * 256 = 1024 samples of delay.
      channel.input[size_t(kNewest + position_)] = sample;
      sample = channel.output[size_t(kFrameSize + position_)];
    }
    if (++position_ == kHop) {
      position_ = 0;
      // One after the other, since both channels share the work arrays re_ and im_.
      processFrame(channels_[0], s, floorGain);
      processFrame(channels_[1], s, floorGain);
    }
  }
}

void SpectralDenoiser::processFrame(Channel& channel, double strength, double floorGain) {
  double* re = re_.data();
  double* im = im_.data();
  // Placed straight into the transform's bit-reversed order.
  const unsigned* order = plan_.bitReversed().data();
  double energy = 0.0;
  for (int i = 0; i < kFrameSize; ++i) {
    const float x = float(channel.input[size_t(i)] * window_[size_t(i)]);
    re[order[i]] = double(x);
    im[i] = 0.0;
    energy += double(x) * double(x);
  }
  // Mean square of the windowed frame: a constant level A gives A * A / 2, so about 1.4e-5 is the
  // limit. A quieter frame restarts the count but keeps the learnt noise.
  channel.activeFrames = energy / kFrameSize > 1e-10 ? channel.activeFrames + 1 : 0;
  const int active = channel.activeFrames;
  const int learned = channel.learnedFrames;
  plan_.forwardBitReversed(re, im);

  int first = 0;
#ifdef KD_DENOISER_AVX
  if (wideBins_) {
    // Bins 0 to 511, a multiple of four; bin 512 is left to the scalar loop below.
    first = kBins - 1;
    denoiseBinsAvx(re, im, channel.smoothedPower.data(), channel.noise.data(), channel.gains.data(), first, active,
                   learned, strength, floorGain);
    for (int k = 1; k < first; ++k) {
      re[kFrameSize - k] *= channel.gains[size_t(k)];
      im[kFrameSize - k] *= channel.gains[size_t(k)];
    }
  }
#endif
  for (int k = first; k < kBins; ++k) {
    const double power = re[k] * re[k] + im[k] * im[k];
    double& smoothed = channel.smoothedPower[size_t(k)];
    if (active > 4) {
      // Quick to rise, slow to fall: from 1, a power of 3 gives 2, while a power of 0 gives 0.85.
      smoothed = power > smoothed ? smoothed * 0.5 + power * 0.5 : smoothed * 0.85 + power * 0.15;
    } else {
      smoothed = power;
    }
    double& noise = channel.noise[size_t(k)];
    // The fourth active frame in a row is the first whose four hops all date from the onset of
    // activity or later, so the silence before it does not pull the estimate down.
    if (active >= 4) {
      if (noise <= 0) {
        noise = smoothed;
      } else if (learned < 60) {
        noise = std::min(smoothed, noise);  // minimum tracking while learning
      } else if (learned == 60) {
        noise = 4.0 * noise;  // once, at the end of learning
      } else if (smoothed < 3.0 * noise) {
        noise = 0.95 * noise + 0.05 * smoothed;
      } else {
        // About 460 such frames double the estimate, so a lasting new noise level is eventually
        // taken in.
        noise = 1.0015 * noise;  // a slow rise under loud sound
      }
    }
    // At strength 1, noise 1 and smoothed 4 give 1 - 1.6 / 4 = 0.6; smoothed equal to noise gives
    // -0.6, which the floor replaces.
    double target = 1.0 - 1.6 * strength * noise / std::max(smoothed, 1e-18);
    target = floorGain > target ? floorGain : std::min(target, 1.0);
    double& gain = channel.gains[size_t(k)];
    // Opens faster than it closes: from 0.1 towards 1 it reaches 0.73 in one frame, from 1 towards
    // 0.1 it reaches 0.64.
    gain = target > gain ? 0.3 * gain + 0.7 * target : 0.6 * gain + 0.4 * target;
    re[k] *= gain;
    im[k] *= gain;
    // Bins 0 and 512 have no mirror. The others need the same gain on both halves, or the inverse
    // would no longer be purely real.
    if (k > 0 && k < kBins - 1) {
      re[kFrameSize - k] *= gain;
      im[kFrameSize - k] *= gain;
    }
  }
  // Same condition as active >= 4 above, counted after the bins so that all of them saw one value;
  // the step at 60 thus happens in a single frame.
  if (active > 3) channel.learnedFrames = learned + 1;

  plan_.inverseRealParts(re, im);
  std::vector<float>& out = channel.output;
  // Drops the hop played last and opens an empty one at the end before this frame is added.
  std::copy(out.begin() + kHop, out.begin() + kFrameSize, out.begin());
  std::fill(out.begin() + (kFrameSize - kHop), out.begin() + kFrameSize, 0.0f);
  // The squared window summed over four overlaps is 2, hence the half.
  for (int i = 0; i < kFrameSize; ++i) out[size_t(i)] += float(window_[size_t(i)] * re[i] * 0.5);
  // The first hop now holds the contributions of four frames, and no later frame reaches it.
  std::copy(out.begin(), out.begin() + kHop, out.begin() + kFrameSize);
  // Leaves the newest 256 places stale; process overwrites them all before the next frame.
  std::copy(channel.input.begin() + kHop, channel.input.end(), channel.input.begin());
}

}  // namespace kd
