/*
 * Processes blocks of interleaved stereo sound as equaliser, reverb and echo. A process() call
 * reads its parameters at the start of the block and runs the samples through state that lives on
 * between blocks: filters, the reverb tank or two delay lines. The echo work sits in echoBlock,
 * which takes its lines from the caller and cuts the block into runs; echoFrames computes a run in
 * normal mode, with vector steps where it can, and a scalar loop does so in mode 1. Blocks must
 * come in order, since the state carries over.
 */
#include "audio/audio_processors.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "render/effect_values.h"

namespace kd {

namespace {

// Index j ties this table to kBandIds, the preset gains and bands_; the first and last entries
// belong to shelves, the others to peaks.
constexpr double kBandFrequencies[kEqBandCount] = {43.4, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 11200};
const QString kBandIds[kEqBandCount] = {QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("b2"),
                                        QStringLiteral("b3"), QStringLiteral("b4"), QStringLiteral("b5"),
                                        QStringLiteral("b6"), QStringLiteral("b7"), QStringLiteral("b8"),
                                        QStringLiteral("b9")};

double clamped(const EffectValues& values, const QString& id, double lo, double hi, double fallback) {
  const double v = values.number(id, fallback);
  return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

#if defined(__SSE2__)
#define KD_ECHO_AVX 1
// echoFrames' steps four frames at a time, a frame pair to a register, from frame k; returns where it
// stopped.
__attribute__((target("avx"))) int echoFramesAvx(float* frame, const float* dl, const float* dr, float* wl,
                                                 float* wr, int n, double in, double feedback, double mix) {
  const __m256d input = _mm256_set1_pd(in), repeat = _mm256_set1_pd(feedback), wet = _mm256_set1_pd(mix);
  int k = 0;
  // Stops at the last full group of four: with n = 7 it returns 4, and echoFrames does the other
  // three.
  for (; k + 4 <= n; k += 4) {
    // Interleaving the two lines gives the repeats the same left-right order as the frames, so one
    // multiply serves both sides.
    const __m128 left = _mm_loadu_ps(dl + k), right = _mm_loadu_ps(dr + k);
    const __m256d d0 = _mm256_cvtps_pd(_mm_unpacklo_ps(left, right));  // dl0 dr0 dl1 dr1
    const __m256d d1 = _mm256_cvtps_pd(_mm_unpackhi_ps(left, right));
    const __m256d x0 = _mm256_cvtps_pd(_mm_loadu_ps(frame + 2 * k));  // l0 r0 l1 r1
    const __m256d x1 = _mm256_cvtps_pd(_mm_loadu_ps(frame + 2 * k + 4));
    const __m128 fed0 = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(x0, input), _mm256_mul_pd(repeat, d0)));
    const __m128 fed1 = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(x1, input), _mm256_mul_pd(repeat, d1)));
    // fed0 holds wl0 wr0 wl1 wr1 and fed1 the next two frames; elements 0 and 2 of both are the
    // left line, 1 and 3 the right.
    _mm_storeu_ps(wl + k, _mm_shuffle_ps(fed0, fed1, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(wr + k, _mm_shuffle_ps(fed0, fed1, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm_storeu_ps(frame + 2 * k, _mm256_cvtpd_ps(_mm256_add_pd(x0, _mm256_mul_pd(wet, d0))));
    _mm_storeu_ps(frame + 2 * k + 4, _mm256_cvtpd_ps(_mm256_add_pd(x1, _mm256_mul_pd(wet, d1))));
  }
  return k;
}
#endif

// The normal mode's frames [0, n) of a run: each line gets its side's input and repeat, and each side
// the dry sound with the mixed repeat. Several frames at a time with the steps of the scalar loop.
void echoFrames(float* frame, const float* dl, const float* dr, float* wl, float* wr, int n, double in,
                double feedback, double mix) {
  int k = 0;
#if defined(KD_ECHO_AVX)
  // Asked once; the AVX function is compiled whatever the build's target, so it may run only after
  // this test.
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) k = echoFramesAvx(frame, dl, dr, wl, wr, n, in, feedback, mix);
#endif
#if defined(__SSE2__)
  const __m128d input = _mm_set1_pd(in), repeat = _mm_set1_pd(feedback), wet = _mm_set1_pd(mix);
  for (; k + 2 <= n; k += 2) {
    const __m128 dry = _mm_loadu_ps(frame + 2 * k);  // l0 r0 l1 r1
    // Loads two floats as one 8-byte value, so nothing past dl[k + 1] is read.
    const __m128 delayed = _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(dl + k))),
                                           _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(dr + k))));
    const __m128d x0 = _mm_cvtps_pd(dry), x1 = _mm_cvtps_pd(_mm_movehl_ps(dry, dry));
    const __m128d d0 = _mm_cvtps_pd(delayed), d1 = _mm_cvtps_pd(_mm_movehl_ps(delayed, delayed));
    const __m128 fed = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(x0, input), _mm_mul_pd(repeat, d0))),
                                     _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(x1, input), _mm_mul_pd(repeat, d1))));
    const __m128 sides = _mm_shuffle_ps(fed, fed, _MM_SHUFFLE(3, 1, 2, 0));  // wl0 wl1 wr0 wr1
    _mm_store_sd(reinterpret_cast<double*>(wl + k), _mm_castps_pd(sides));
    _mm_storeh_pd(reinterpret_cast<double*>(wr + k), _mm_castps_pd(sides));
    _mm_storeu_ps(frame + 2 * k, _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(x0, _mm_mul_pd(wet, d0))),
                                               _mm_cvtpd_ps(_mm_add_pd(x1, _mm_mul_pd(wet, d1)))));
  }
#endif
  for (; k < n; ++k) {
    const float l = frame[2 * k], r = frame[2 * k + 1];
    wl[k] = float(l * in + feedback * dl[k]);
    wr[k] = float(r * in + feedback * dr[k]);
    frame[2 * k] = float(l + mix * dl[k]);
    frame[2 * k + 1] = float(r + mix * dr[k]);
  }
}

}  // namespace

void EqualizerProcessor::process(float* samples, int frames, int sampleRate, const EffectValues& values) {
  const int style = choiceIndex(values, QStringLiteral("style"), int(eqPresetGains().size()));
  const std::array<double, kEqBandCount>& preset = eqPresetGains()[size_t(style)];
  std::array<double, kEqBandCount> gains{};
  for (int j = 0; j < kEqBandCount; ++j) {
    const double user = values.number(kBandIds[j], 0.0);
    // A preset of 6 dB with 20 dB from the user is held at 24 dB; a NaN counts as 0, which leaves
    // the preset alone.
    gains[size_t(j)] = std::clamp(preset[size_t(j)] + (std::isnan(user) ? 0.0 : user), -24.0, 24.0);
  }
  const double outputDb = values.number(QStringLiteral("output"), 0.0);
  // -6 dB gives about 0.5 and 0 dB gives 1; from -96 dB down the output is silent.
  const float output = outputDb <= -96.0 ? 0.0f : float(std::pow(10.0, outputDb / 20.0));
  // Coefficients are worked out again only when a gain or the rate changed; the rate counts
  // because the same frequency in Hz needs other coefficients at another rate.
  if (gains != gains_ || sampleRate != sampleRate_) {
    gains_ = gains;
    sampleRate_ = sampleRate;
    for (int j = 0; j < kEqBandCount; ++j) {
      Biquad& band = bands_[size_t(j)];
      if (j == 0) {
        band.setLowShelf(sampleRate, kBandFrequencies[j], gains[size_t(j)]);
      } else if (j == kEqBandCount - 1) {
        band.setHighShelf(sampleRate, kBandFrequencies[j], gains[size_t(j)]);
      } else {
        band.setPeaking(sampleRate, kBandFrequencies[j], 1.41, gains[size_t(j)]);
      }
    }
  }
  // The bands in use, once per block, so that the sample loop skips 0 dB bands without looking.
  std::array<Biquad*, kEqBandCount> active{};
  int count = 0;
  for (int j = 0; j < kEqBandCount; ++j) {
    if (gains_[size_t(j)] != 0.0) active[size_t(count++)] = &bands_[size_t(j)];
  }
  // Section after section over the block: each sample meets the same steps in the same order as it
  // would frame by frame.
  Biquad::processStereoCascade(active.data(), count, samples, frames);
  for (int i = 0; i < frames * 2; ++i) samples[i] *= output;
}

void ReverbProcessor::process(float* samples, int frames, int sampleRate, const EffectValues& values) {
  const ReverbSpace& space =
      reverbSpaces()[size_t(choiceIndex(values, QStringLiteral("space"), int(reverbSpaces().size())))];
  const double size = clamped(values, QStringLiteral("size"), 0.5, 1.2, 0.5);
  if (sampleRate != sampleRate_) {
    sampleRate_ = sampleRate;
    tank_.reset(sampleRate);
  }
  // Kept below 1 so that the tail dies away: size 1.2 with a room of 0.9 would be 1.08 and becomes
  // 0.98.
  tank_.setFeedback(std::clamp(size * space.room, 0.0, 0.98));
  tank_.setDamping(std::clamp(space.damping, 0.0, 1.0));
  const double wet = 3.0 * clamped(values, QStringLiteral("mix"), 0.0, 1.0, 0.0);
  // The two weights add up to wet at any width: with wet 1.5, width 1 gives 1.5 and 0, width 0
  // gives 0.75 and 0.75.
  const double wet1 = wet * (space.width / 2.0 + 0.5);
  const double wet2 = wet * (1.0 - space.width) / 2.0;
  tank_.processBlock(samples, frames, wet1, wet2);
}

void EchoProcessor::process(float* samples, int frames, int sampleRate, const EffectValues& values) {
  const int mode = choiceIndex(values, QStringLiteral("mode"), 2);
  const double mix = clamped(values, QStringLiteral("mix"), 0.0, 1.0, 0.0);
  // The limit of 0.95 makes each repeat weaker than the one before; the delay below is passed on
  // as read, since echoBlock bounds it.
  const double feedback = clamped(values, QStringLiteral("feedback"), 0.0, 0.95, 0.0);
  const double delay = values.number(QStringLiteral("delay"), 0.0);
  echoBlock(left_, right_, samples, frames, sampleRate, delay, feedback, mix, mode);
}

// With feedInput false nothing new enters the lines, while their repeats go on sounding and the
// dry samples still pass.
void echoBlock(DelayLine& left, DelayLine& right, float* samples, int frames, int sampleRate, double delayMs,
               double feedback, double mix, int mode, bool feedInput) {
  const int capacity = int(2.1 * std::max(1, sampleRate));
  left.setCapacity(capacity);
  right.setCapacity(capacity);
  double d = delayMs * sampleRate / 1000.0;
  // 250 ms at 48000 Hz is 12000 frames. The lower bound of 1 keeps a read behind its write; NaN,
  // which std::clamp would let through, becomes 1 as well.
  d = std::isnan(d) ? 1.0 : std::clamp(d, 1.0, double(left.mask() - 1));
  const double in = feedInput ? 1.0 : 0.0;
  // In runs no longer than the delay, whose reads all come before their writes: each run reads both
  // lines at once, works out its frames and writes both lines at once, with the arithmetic of a
  // frame-by-frame loop.
  constexpr int kRun = 256;
  float dl[kRun], dr[kRun], wl[kRun], wr[kRun];
  // Asking one line is enough, as both have the same capacity and delay.
  const int longest = std::min(kRun, left.runLength(d));
  for (int start = 0; start < frames; start += longest) {
    const int n = std::min(longest, frames - start);
    left.readRun(d, n, dl);
    right.readRun(d, n, dr);
    float* frame = samples + size_t(start) * 2;
    if (mode == 1) {
      for (int k = 0; k < n; ++k) {
        const float l = frame[2 * k], r = frame[2 * k + 1];
        // Repeats change sides: the input, mixed to mono, enters the left line only, and each line
        // feeds the other. With feedback 0.5, a click of 1 on both sides comes back left at 1
        // (times mix) after one delay, right at 0.5 after two and left at 0.25 after three.
        wl[k] = float(double(l + r) * 0.5 * in + feedback * dr[k]);
        wr[k] = float(feedback * dl[k]);
        frame[2 * k] = float(l + mix * dl[k]);
        frame[2 * k + 1] = float(r + mix * dr[k]);
      }
    } else {
      echoFrames(frame, dl, dr, wl, wr, n, in, feedback, mix);
    }
    left.writeRun(wl, n);
    right.writeRun(wr, n);
  }
}

}  // namespace kd
