#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// The echo as first written, one frame at a time through read() and write().
void plainEchoBlock(DelayLine& left, DelayLine& right, float* samples, int frames, int sampleRate, double delayMs,
                    double feedback, double mix, int mode, bool feedInput) {
  const int capacity = int(2.1 * std::max(1, sampleRate));
  left.setCapacity(capacity);
  right.setCapacity(capacity);
  double d = delayMs * sampleRate / 1000.0;
  d = std::isnan(d) ? 1.0 : std::clamp(d, 1.0, double(left.mask() - 1));
  const double in = feedInput ? 1.0 : 0.0;
  for (int i = 0; i < frames; ++i) {
    float& l = samples[size_t(i) * 2];
    float& r = samples[size_t(i) * 2 + 1];
    const float dl = left.read(d);
    const float dr = right.read(d);
    if (mode == 1) {
      left.write(float(double(l + r) * 0.5 * in + feedback * dr));
      right.write(float(feedback * dl));
    } else {
      left.write(float(l * in + feedback * dl));
      right.write(float(r * in + feedback * dr));
    }
    l = float(l + mix * dl);
    r = float(r + mix * dr);
  }
}

// The echo in runs against the frame-by-frame loop, bit for bit over several blocks, with the lines'
// "still audible" state after each: whole and fractional delays, delays shorter than a block and one
// sample long, delays past the line, both modes, tails without input, odd block sizes, and sound with
// silence, non-finite and extreme samples.
TEST(EchoBlock, RunsMatchTheFrameByFrameLoopBitForBit) {
  std::vector<float> sound = test::pinkNoise(20000, 31);
  for (size_t i = 6000; i < 9000; ++i) sound[i] = 0.0f;  // silence the lines can run out in
  sound[101] = std::numeric_limits<float>::quiet_NaN();
  sound[2002] = std::numeric_limits<float>::infinity();
  sound[3003] = -3.0e38f;
  sound[3005] = 3.0e38f;
  sound[4004] = 1.0e-42f;
  for (size_t i = 4006; i < 4030; i += 3) sound[i] = -0.0f;  // whole-sample reads must keep their signs
  sound[15000] = -std::numeric_limits<float>::infinity();
  const struct {
    int rate;
    double delayMs;
    double feedback;
    double mix;
    int mode;
    bool feedInput;
    int block;
  } cases[] = {
      {48000, 320, 0.0, 0.35, 0, true, 1024},  {48000, 320, 0.35, 0.35, 0, true, 1024},
      {48000, 37.31, 0.6, 0.5, 0, true, 1000}, {44100, 37.31, 0.6, 0.5, 1, true, 777},
      {48000, 1.5, 0.9, 1.0, 0, true, 1024},   {48000, 0.01, 0.5, 0.5, 1, true, 333},
      {48000, 5000, 0.5, 0.5, 0, true, 4096},  {8000, 100, 0.95, 0.7, 1, true, 1},
      {48000, 2.7, 0.8, 0.4, 0, false, 512},   {48000, 120, 0.8, 0.4, 1, false, 3000},
      {48000, std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5, 0, true, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.delayMs << " ms, mode " << c.mode << ", input "
                                    << c.feedInput << ", blocks of " << c.block);
    DelayLine runLeft, runRight, plainLeft, plainRight;
    std::vector<float> runs = sound, plain = sound;
    // Lines that already hold sound when the tail starts.
    if (!c.feedInput) {
      std::vector<float> primer = test::pinkNoise(4000, 32), copy = primer;
      echoBlock(runLeft, runRight, primer.data(), 4000, c.rate, c.delayMs, c.feedback, c.mix, c.mode);
      plainEchoBlock(plainLeft, plainRight, copy.data(), 4000, c.rate, c.delayMs, c.feedback, c.mix, c.mode, true);
    }
    const int frames = int(sound.size() / 2);
    for (int at = 0; at < frames; at += c.block) {
      const int n = std::min(c.block, frames - at);
      echoBlock(runLeft, runRight, runs.data() + size_t(at) * 2, n, c.rate, c.delayMs, c.feedback, c.mix, c.mode,
                c.feedInput);
      plainEchoBlock(plainLeft, plainRight, plain.data() + size_t(at) * 2, n, c.rate, c.delayMs, c.feedback, c.mix,
                     c.mode, c.feedInput);
      ASSERT_EQ(std::memcmp(runs.data() + size_t(at) * 2, plain.data() + size_t(at) * 2, size_t(n) * 2 * sizeof(float)), 0)
          << "block at " << at;
      ASSERT_EQ(runLeft.audible(), plainLeft.audible()) << "block at " << at;
      ASSERT_EQ(runRight.audible(), plainRight.audible()) << "block at " << at;
    }
  }
}

// A line goes quiet exactly one length after its last sound, in runs as one write at a time: runs that
// end with the line's length to the sample, one sample past it, sound at a run's end, long silence.
TEST(DelayLine, RunsCountTheQuietWritesLikeSingleWrites) {
  DelayLine runs, single;
  runs.setCapacity(64);
  single.setCapacity(64);
  const struct {
    int length;
    int loudAt;  // -1: all silence
    bool audible;
  } steps[] = {{64, 0, true}, {1, -1, false}, {5, 4, true}, {63, -1, true}, {1, -1, false}, {200, -1, false},
               {70, 3, false}, {70, 6, true}, {1, -1, false}};
  for (const auto& step : steps) {
    std::vector<float> block(size_t(step.length), 1.0e-5f);  // below the silence level
    if (step.loudAt >= 0) block[size_t(step.loudAt)] = -0.5f;
    runs.writeRun(block.data(), step.length);
    for (float sample : block) single.write(sample);
    EXPECT_EQ(runs.audible(), step.audible) << step.length;
    EXPECT_EQ(single.audible(), step.audible) << step.length;
    for (int delay = 1; delay < 63; ++delay) ASSERT_EQ(runs.read(delay), single.read(delay)) << delay;
  }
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

// The block form must give process()'s samples and silence counting bit for bit, across uneven blocks
// that end on and off the rings' wraps, and into a tail of silence long enough to go quiet.
TEST(ReverbTank, BlockFormEqualsFrameByFrame) {
  struct Case {
    const char* name;
    int rate;
    double feedback, damping, wet1, wet2;
  };
  const Case cases[] = {
      {"room at 48 kHz", 48000, 0.84, 0.2, 1.2, 0.3},
      {"cathedral at 44.1 kHz", 44100, 0.98, 0.0, 3.0, 0.0},
      {"fully damped at 8 kHz", 8000, 0.5, 1.0, 0.7, 0.7},
      {"no feedback at 96 kHz", 96000, 0.0, 0.5, 2.0, -0.5},
  };
  std::vector<float> signal = test::whiteNoise(9000, 0.9, 31);
  signal[1000] = 1.0f;
  signal[1001] = -1.0f;
  signal[2000] = 1e-30f;  // subnormal input
  const std::vector<float> silence = test::constantSignal(40000, 0.0f);
  signal.insert(signal.end(), silence.begin(), silence.end());
  const int frames = int(signal.size() / 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReverbTank plain, block;
    for (ReverbTank* t : {&plain, &block}) {
      t->reset(c.rate);
      t->setFeedback(c.feedback);
      t->setDamping(c.damping);
    }
    std::vector<float> expected = signal, blocked = signal;
    for (int at = 0, n = 1; at < frames; at += n, n = n * 7 % 3001 + 1) {
      n = std::min(n, frames - at);
      for (int i = at; i < at + n; ++i)
        plain.process(expected[size_t(i) * 2], expected[size_t(i) * 2 + 1], c.wet1, c.wet2);
      block.processBlock(blocked.data() + size_t(at) * 2, n, c.wet1, c.wet2);
      ASSERT_EQ(block.audible(), plain.audible()) << at;
    }
    ASSERT_EQ(std::memcmp(expected.data(), blocked.data(), expected.size() * sizeof(float)), 0);
    if (c.feedback <= 0.5) {
      EXPECT_FALSE(block.audible());  // the short tails have gone quiet
    }
  }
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
