#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio_processors.h"
#include "audio/reverb_tank.h"
#include "audio_test_support.h"
#include "render/effect_values.h"

namespace kd {
namespace {

EffectValues valuesOf(const std::map<QString, double>& numbers) {
  EffectValues values;
  values.numbers = numbers;
  return values;
}

void runBlocks(AudioProcessor& processor, std::vector<float>& samples, int rate, const EffectValues& values,
               int block = 1024) {
  const int frames = int(samples.size() / 2);
  for (int at = 0; at < frames; at += block)
    processor.process(samples.data() + size_t(at) * 2, std::min(block, frames - at), rate, values);
}

TEST(EqualizerProcessor, FlatIsBitIdentical) {
  const std::vector<float> pink = test::pinkNoise(480000, 21);
  std::vector<float> out = pink;
  EqualizerProcessor eq;
  runBlocks(eq, out, 48000, valuesOf({{"style", 0}, {"output", 0}}));
  EXPECT_EQ(std::memcmp(out.data(), pink.data(), pink.size() * sizeof(float)), 0);
}

TEST(EqualizerProcessor, StyleGainsAndSlidersAddAndAreLimited) {
  const std::vector<float> pink = test::pinkNoise(48000, 22);
  const auto run = [&](const std::map<QString, double>& numbers) {
    std::vector<float> out = pink;
    EqualizerProcessor eq;
    runBlocks(eq, out, 48000, valuesOf(numbers));
    return out;
  };
  // "Telephone" puts -24 dB on the 31 Hz band: a further -12 dB from its slider changes nothing.
  EXPECT_EQ(run({{"style", 10}, {"b0", -12}}), run({{"style", 10}}));
  EXPECT_NE(run({{"style", 10}, {"b1", 6}}), run({{"style", 10}}));
  // A slider on "Flat" equals the same gain from a style that has it (Bass boost's +6 on 31 Hz ...).
  EXPECT_EQ(run({{"b0", 6}, {"b1", 5}, {"b2", 4}, {"b3", 2}}), run({{"style", 3}}));
  // The output gain alone.
  const std::vector<float> quieter = run({{"output", -6}});
  const float factor = float(std::pow(10.0, -6.0 / 20.0));
  for (size_t i = 0; i < pink.size(); ++i) ASSERT_EQ(quieter[i], pink[i] * factor);
}

TEST(EchoProcessor, LinesHoldTwoPointOneSeconds) {
  for (const int rate : {48000, 44100}) {
    DelayLine left, right;
    std::vector<float> block(2, 0.0f);
    echoBlock(left, right, block.data(), 1, rate, 320, 0.3, 0.5, 0);
    EXPECT_EQ(left.size(), 131072) << rate;
    EXPECT_EQ(right.size(), 131072) << rate;
  }
}

TEST(EchoProcessor, PingPongAlternatesSidesScaledByTheFeedback) {
  constexpr int kRate = 48000;
  constexpr int kDelay = 4800;  // 100 ms
  std::vector<float> samples(size_t(kRate) * 2, 0.0f);
  samples[0] = 1.0f;  // a click on the left only
  EchoProcessor echo;
  runBlocks(echo, samples, kRate, valuesOf({{"mode", 1}, {"delay", 100}, {"feedback", 0.5}, {"mix", 0.8}}), 333);
  EXPECT_EQ(samples[0], 1.0f);
  // Repeat k comes after k + 1 delays: first on the left (the mono half), then right, left, ...
  double expected = 0.8 * 0.5;
  for (int k = 0; k < 6; ++k) {
    const size_t at = size_t(kDelay * (k + 1)) * 2;
    const bool left = k % 2 == 0;
    EXPECT_NEAR(samples[at + (left ? 0 : 1)], expected, 1e-6) << k;
    EXPECT_EQ(samples[at + (left ? 1 : 0)], 0.0f) << k;
    expected *= 0.5;
  }
  // Nothing between the repeats.
  EXPECT_EQ(samples[size_t(kDelay / 2) * 2], 0.0f);
}

TEST(EchoProcessor, MatchesAPlainDelayWithoutFeedback) {
  const std::vector<float> in = test::pinkNoise(48000, 23);
  std::vector<float> out = in;
  EchoProcessor echo;
  runBlocks(echo, out, 48000, valuesOf({{"delay", 320}, {"feedback", 0}, {"mix", 0.35}}));
  const int d = 320 * 48;
  for (int i = d; i < 48000; i += 7)
    ASSERT_NEAR(out[size_t(i) * 2], in[size_t(i) * 2] + 0.35 * in[size_t(i - d) * 2], 1e-6);
}

TEST(ReverbProcessor, CathedralAtFullSizeIsLimitedTo098) {
  const std::vector<float> in = test::pinkNoise(24000, 24);
  std::vector<float> viaProcessor = in;
  ReverbProcessor reverb;
  runBlocks(reverb, viaProcessor, 48000, valuesOf({{"space", 3}, {"size", 1.2}, {"mix", 0.4}}));
  std::vector<float> direct = in;
  ReverbTank tank;
  tank.reset(48000);
  tank.setFeedback(0.98);
  tank.setDamping(0.2);
  const double wet = 3 * 0.4;
  for (size_t i = 0; i < direct.size(); i += 2) tank.process(direct[i], direct[i + 1], wet, 0.0);
  EXPECT_EQ(viaProcessor, direct);
}

TEST(ReverbAndEcho, MixZeroLeavesTheInputUnchanged) {
  const std::vector<float> in = test::pinkNoise(48000, 25);
  ReverbProcessor reverb;
  EchoProcessor echo;
  for (AudioProcessor* p : std::vector<AudioProcessor*>{&reverb, &echo}) {
    std::vector<float> out = in;
    runBlocks(*p, out, 48000, valuesOf({{"mix", 0}, {"feedback", 0.5}, {"delay", 100}}));
    EXPECT_EQ(out, in);
  }
}

TEST(ReverbProcessor, NewRateClearsTheTankNewSettingsDoNot) {
  const std::vector<float> burst = test::pinkNoise(9600, 26);
  const std::vector<float> silence = test::constantSignal(4800, 0.0f);
  const EffectValues hall = valuesOf({{"space", 2}, {"mix", 0.5}, {"size", 1}});
  {
    ReverbProcessor reverb;
    std::vector<float> a = burst;
    runBlocks(reverb, a, 48000, hall);
    std::vector<float> tail = silence;
    runBlocks(reverb, tail, 48000, valuesOf({{"space", 4}, {"mix", 0.9}, {"size", 0.6}}));
    EXPECT_GT(test::rms(tail, 0, 4800), 1e-3);
  }
  {
    ReverbProcessor reverb;
    std::vector<float> a = burst;
    runBlocks(reverb, a, 48000, hall);
    std::vector<float> tail = silence;
    runBlocks(reverb, tail, 44100, hall);
    EXPECT_EQ(tail, silence);
  }
}

}  // namespace
}  // namespace kd
