#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/spectral_denoiser.h"
#include "audio_test_support.h"

namespace kd {
namespace {

TEST(SpectralDenoiser, StrengthZeroDelaysByExactly1024Samples) {
  const std::vector<float> input = test::whiteNoise(20000, 0.3, 11);
  // In odd pieces, so that hops run across calls.
  for (const int piece : {1, 100, 256, 4097}) {
    SCOPED_TRACE(piece);
    SpectralDenoiser denoiser;
    std::vector<float> out = input;
    for (int at = 0; at < 20000; at += piece)
      denoiser.process(out.data() + size_t(at) * 2, std::min(piece, 20000 - at), 0.0, -20.0);
    for (int i = 0; i < 256 * 2; ++i) ASSERT_EQ(out[size_t(i)], 0.0f);
    for (int i = 0; i < 1024 * 2; ++i) ASSERT_NEAR(out[size_t(i)], 0.0f, 1e-6);
    for (size_t i = 1024 * 2; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i - 2048], 1e-6) << i;
  }
}

TEST(SpectralDenoiser, FloorAtZeroCutsNothing) {
  const std::vector<float> input = test::whiteNoise(30000, 0.05, 12);
  SpectralDenoiser denoiser;
  std::vector<float> out = input;
  denoiser.process(out.data(), 30000, 1.0, 0.0);
  for (size_t i = 1024 * 2; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i - 2048], 1e-6) << i;
}

// "Speech" as voiced bursts (a 180 Hz buzz with harmonics, syllable envelope) with gaps, over white
// hiss at -26 dBFS throughout.
struct NoisySpeech {
  std::vector<float> mix;
  std::vector<bool> speaking;  // per 100 ms piece
};

NoisySpeech noisySpeech(int seconds) {
  constexpr int kRate = 48000;
  const int frames = seconds * kRate;
  NoisySpeech out;
  out.mix = test::whiteNoise(frames, std::pow(10.0, -26.0 / 20.0), 13);
  out.speaking.assign(size_t(seconds * 10), false);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    // 0.6 s of speech, 0.6 s of pause, after a first 2 s of hiss alone.
    const bool on = t >= 2.0 && std::fmod(t - 2.0, 1.2) < 0.6;
    if (!on) continue;
    out.speaking[size_t(t * 10)] = true;
    const double envelope = std::sin(std::numbers::pi * std::fmod(t - 2.0, 1.2) / 0.6);
    double voice = 0;
    for (int h = 1; h <= 12; ++h) voice += std::sin(2 * std::numbers::pi * 180.0 * h * t) / h;
    for (int c = 0; c < 2; ++c) out.mix[size_t(i) * 2 + size_t(c)] += float(0.15 * envelope * voice);
  }
  return out;
}

TEST(SpectralDenoiser, SteadyHissDropsBetweenWordsAndNeverBelowTheFloor) {
  const NoisySpeech speech = noisySpeech(12);
  std::vector<float> out = speech.mix;
  SpectralDenoiser denoiser;
  for (int at = 0; at < 12 * 48000; at += 1024)
    denoiser.process(out.data() + size_t(at) * 2, std::min(1024, 12 * 48000 - at), 0.75, -20.0);
  // Compare each quiet 100 ms piece after learning (and away from the words' edges) with the input,
  // undoing the 1024-sample delay.
  int checked = 0;
  for (int piece = 40; piece + 1 < int(speech.speaking.size()); ++piece) {
    if (speech.speaking[size_t(piece - 1)] || speech.speaking[size_t(piece)] || speech.speaking[size_t(piece + 1)])
      continue;
    const int from = piece * 4800;
    std::vector<float> delayedIn(speech.mix.begin() + from * 2, speech.mix.begin() + (from + 4800) * 2);
    std::vector<float> cleaned(out.begin() + (from + 1024) * 2, out.begin() + (from + 1024 + 4800) * 2);
    const double drop = test::toDb(test::rms(delayedIn, 0, 4800)) - test::toDb(test::rms(cleaned, 0, 4800));
    // On white hiss the defaults take away 12 to 14 dB (about 13.4 once settled); strength 1 reaches 16.
    EXPECT_GE(drop, 12.0) << piece;
    EXPECT_LE(drop, 20.5) << piece;  // the floor: at most 20 dB less in any bin
    ++checked;
  }
  EXPECT_GE(checked, 10);
  // The words themselves keep their level within a few dB.
  const int word = int(2.3 * 48000);
  std::vector<float> in(speech.mix.begin() + word * 2, speech.mix.begin() + (word + 4800) * 2);
  std::vector<float> kept(out.begin() + (word + 1024) * 2, out.begin() + (word + 1024 + 4800) * 2);
  EXPECT_NEAR(test::toDb(test::rms(kept, 0, 4800)), test::toDb(test::rms(in, 0, 4800)), 1.5);
}

TEST(SpectralDenoiser, DigitalSilenceLearnsNothing) {
  // Whole hops of silence before the hiss leave the denoiser exactly as new: the hiss comes out the
  // same, sample for sample, only later.
  constexpr int kSilence = 188 * SpectralDenoiser::kHop;
  std::vector<float> late = test::constantSignal(kSilence, 0.0f);
  const std::vector<float> hiss = test::whiteNoise(96000, 0.05, 14);
  late.insert(late.end(), hiss.begin(), hiss.end());
  SpectralDenoiser withSilence;
  withSilence.process(late.data(), int(late.size() / 2), 0.75, -20.0);
  std::vector<float> direct = hiss;
  SpectralDenoiser fresh;
  fresh.process(direct.data(), 96000, 0.75, -20.0);
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), late.begin() + kSilence * 2));
  EXPECT_LT(test::rms(direct, 60000, 90000), 0.05 * 0.3);
}

}  // namespace
}  // namespace kd
