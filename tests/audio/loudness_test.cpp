#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/loudness.h"

namespace kd {
namespace {

std::vector<float> stereoSine(int frames, int rate, double hz, double amplitude) {
  std::vector<float> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i)
    samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = float(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return samples;
}

TEST(LoudnessMeter, SineReadsItsLevelAtEveryRate) {
  // A 997 Hz sine in both channels reads its peak level in dBFS as LUFS (BS.1770's reference).
  for (const int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    LoudnessMeter meter(rate);
    const std::vector<float> tone = stereoSine(rate * 3, rate, 997, std::pow(10.0, -20.0 / 20.0));
    meter.addSamples(tone.data(), rate * 3);
    EXPECT_NEAR(meter.integratedLoudness(), -20.0, 0.1);
  }
  LoudnessMeter shortOne(48000);
  const std::vector<float> tone = stereoSine(48000 * 3 / 10, 48000, 997, 0.5);
  shortOne.addSamples(tone.data(), 48000 * 3 / 10);  // three blocks only
  EXPECT_EQ(shortOne.integratedLoudness(), -70.0);
}

TEST(LoudnessMeter, QuietStretchesAreGatedOut) {
  // 2 s of tone, then 2 s of silence: the silent windows are gated away, while the three windows over the
  // edge (3/4, 1/2 and 1/4 tone) pass the gates, so the mean power is (17 + 1.5) / 20 of the tone's.
  LoudnessMeter meter(48000);
  const std::vector<float> tone = stereoSine(96000, 48000, 997, 0.1);
  const std::vector<float> silence(96000 * 2, 0.0f);
  meter.addSamples(tone.data(), 96000);
  meter.addSamples(silence.data(), 96000);
  EXPECT_NEAR(meter.integratedLoudness(), -20.0 + 10 * std::log10(18.5 / 20), 0.02);
}

TEST(Loudness, NormalisationGain) {
  struct Case {
    double measured, peak, target, ceiling, expected;
  };
  for (const Case& c : std::vector<Case>{{-23, 0, -14, -1, 9},
                                         {-23, 0.5, -14, -1, -1 - 20 * std::log10(0.5)},
                                         {-70, 0, -14, -1, 0},
                                         {-80, 0, -14, -1, 0},
                                         {NAN, 0, -14, -1, 0},
                                         {-10, 0, -14, -1, -4}})
    EXPECT_NEAR(normalisationGainDb(c.measured, c.peak, c.target, c.ceiling), c.expected, 1e-9) << c.measured;
}

TEST(PeakLimiter, HoldsTheCeilingAndRecovers) {
  PeakLimiter limiter(48000, -1.0);
  const double ceiling = std::pow(10.0, -1.0 / 20.0);
  std::vector<float> loud = stereoSine(4800, 48000, 440, 2.0);
  limiter.process(loud.data(), 4800);
  float peak = 0;
  for (float v : loud) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, ceiling + 1e-6);
  // After the loud stretch quiet sound comes back to full level within a few release times.
  std::vector<float> quiet = stereoSine(48000, 48000, 440, 0.1);
  limiter.process(quiet.data(), 48000);
  float lastPeak = 0;
  for (size_t i = quiet.size() - 4800; i < quiet.size(); ++i) lastPeak = std::max(lastPeak, std::fabs(quiet[i]));
  EXPECT_NEAR(lastPeak, 0.1, 0.002);
}

}  // namespace
}  // namespace kd
