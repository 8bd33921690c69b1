#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "audio/loudness.h"

namespace kd {
namespace {

std::vector<float> stereoSine(int frames, int rate, double hz, double amplitude, double phase = 0.0) {
  std::vector<float> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i)
    samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] =
        float(amplitude * std::sin(2 * M_PI * hz * i / rate + phase));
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

TEST(LoudnessMeter, KWeightingAt48kHzIsTheStandardsTable) {
  const LoudnessMeter meter(48000);
  EXPECT_NEAR(meter.shelf().b0, 1.53512485958697, 1e-12);
  EXPECT_NEAR(meter.shelf().b1, -2.69169618940638, 1e-12);
  EXPECT_NEAR(meter.shelf().b2, 1.19839281085285, 1e-12);
  EXPECT_NEAR(meter.shelf().a1, -1.69065929318241, 1e-12);
  EXPECT_NEAR(meter.shelf().a2, 0.73248077421585, 1e-12);
  EXPECT_EQ(meter.highPass().b0, 1.0);
  EXPECT_EQ(meter.highPass().b1, -2.0);
  EXPECT_EQ(meter.highPass().b2, 1.0);
  EXPECT_NEAR(meter.highPass().a1, -1.99004745483398, 1e-12);
  EXPECT_NEAR(meter.highPass().a2, 0.99007225036621, 1e-12);
  EXPECT_EQ(meter.blockLength(), 4800);
  // Low rates: blocks of rate / 10 samples (one below 20 Hz) with the 8000 Hz filters.
  EXPECT_EQ(LoudnessMeter(4000).blockLength(), 400);
  EXPECT_EQ(LoudnessMeter(4000).shelf().b0, LoudnessMeter(8000).shelf().b0);
  EXPECT_EQ(LoudnessMeter(10).blockLength(), 1);
  EXPECT_EQ(LoudnessMeter(44100).blockLength(), 4410);
}

TEST(LoudnessMeter, SilenceAndShortSoundMeasureMinus70) {
  LoudnessMeter silent(48000);
  const std::vector<float> zeros(48000 * 2 * 3, 0.0f);
  silent.addSamples(zeros.data(), 48000 * 3);
  EXPECT_EQ(silent.integratedLoudness(), -70.0);
  EXPECT_EQ(normalisationGainDb(silent.integratedLoudness(), silent.samplePeak, -16, -1), 0.0);
  LoudnessMeter brief(48000);
  const std::vector<float> tone = stereoSine(19199, 48000, 997, 0.5);
  brief.addSamples(tone.data(), 19199);  // one sample short of four blocks
  EXPECT_EQ(brief.integratedLoudness(), -70.0);
  brief.addSamples(tone.data(), 1);
  EXPECT_GT(brief.integratedLoudness(), -70.0);
  brief.addSamples(tone.data(), 0);
  brief.addSamples(tone.data(), -5);
}

TEST(LoudnessMeter, BuffersOfAnySizeGiveTheSameResult) {
  const std::vector<float> tone = stereoSine(48000 * 2, 48000, 440, 0.3);
  LoudnessMeter whole(48000);
  whole.addSamples(tone.data(), 96000);
  LoudnessMeter pieces(48000);
  std::mt19937 random(5);
  for (int at = 0; at < 96000;) {
    const int n = std::min(96000 - at, int(random() % 3000) + 1);
    pieces.addSamples(tone.data() + size_t(at) * 2, n);
    at += n;
  }
  EXPECT_EQ(whole.integratedLoudness(), pieces.integratedLoudness());
  EXPECT_EQ(whole.samplePeak, pieces.samplePeak);
  EXPECT_EQ(whole.truePeak, pieces.truePeak);
}

// Skipping the true peak changes nothing of the loudness, at every rate: the same figures to the bit,
// and the true peak reads the sample peak.
TEST(LoudnessMeter, SkippingTheTruePeakKeepsTheLoudness) {
  for (int rate : {44100, 48000, 96000, 192000}) {
    std::vector<float> sound = stereoSine(rate * 2, rate, 997, 0.5);
    std::mt19937 random(11);
    for (float& sample : sound) sample += float(int(random() % 2001) - 1000) * 1e-4f;
    LoudnessMeter measured(rate);
    LoudnessMeter skipped(rate, LoudnessMeter::TruePeak::Skipped);
    measured.addSamples(sound.data(), rate * 2);
    skipped.addSamples(sound.data(), rate * 2);
    EXPECT_EQ(skipped.integratedLoudness(), measured.integratedLoudness()) << rate;
    EXPECT_EQ(skipped.samplePeak, measured.samplePeak) << rate;
    EXPECT_EQ(skipped.truePeak, skipped.samplePeak) << rate;
    EXPECT_EQ(skipped.oversampling(), 1) << rate;
  }
}

TEST(LoudnessMeter, TruePeakFindsThePeaksBetweenSamples) {
  // A 0.5 tone reads -6.02 dBTP (+0.2 / -0.4 dB) at every rate, even where its samples miss the crest.
  for (const int rate : {32000, 44100, 48000, 96000}) {
    for (const double fraction : {0.125, 0.25, 0.3}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, tone at " << fraction << " of the rate");
      const double hz = rate * fraction + 1.7;  // not locked to the samples
      const std::vector<float> tone = stereoSine(rate, rate, hz, 0.5, 0.785);
      LoudnessMeter meter(rate);
      meter.addSamples(tone.data(), rate);
      const double dbtp = 20 * std::log10(meter.truePeak);
      EXPECT_LE(dbtp, -6.02 + 0.2);
      EXPECT_GE(dbtp, -6.02 - 0.4);
      EXPECT_LE(meter.samplePeak, 0.5);
    }
  }
  // A quarter-rate tone at 45 degrees: every sample is at 0.707 of the crest.
  const std::vector<float> tone = stereoSine(48000, 48000, 12000, 1.0, M_PI / 4);
  LoudnessMeter meter(48000);
  meter.addSamples(tone.data(), 48000);
  EXPECT_NEAR(meter.samplePeak, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(20 * std::log10(meter.truePeak), 0.0, 0.2);
  EXPECT_EQ(LoudnessMeter(44100).oversampling(), 4);
  EXPECT_EQ(LoudnessMeter(96000).oversampling(), 2);
  EXPECT_EQ(LoudnessMeter(192000).oversampling(), 1);
}

TEST(LoudnessMeter, TruePeakNeverReadsBelowTheSamples) {
  // A lone full-scale sample, and one at the very end of the stream: every rate reads at least it, and
  // 192 kHz reads the samples as they are.
  for (const int rate : {44100, 48000, 96000, 192000}) {
    for (const int at : {rate / 2, rate - 1}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, impulse at " << at);
      std::vector<float> impulse(size_t(rate) * 2, 0.0f);
      impulse[size_t(at) * 2] = 1.0f;
      impulse[size_t(at) * 2 + 1] = -0.5f;
      LoudnessMeter meter(rate);
      meter.addSamples(impulse.data(), rate);
      EXPECT_EQ(meter.samplePeak, 1.0);
      EXPECT_GE(meter.truePeak, meter.samplePeak);
      if (rate == 192000) {
        EXPECT_EQ(meter.truePeak, 1.0);
      }
    }
  }
  // A quarter-rate 0.5 tone at 45 degrees at 96 kHz: its samples read -9.03 dB, its crests -6.02 dBTP.
  const std::vector<float> tone = stereoSine(96000, 96000, 24000, 0.5, M_PI / 4);
  LoudnessMeter meter(96000);
  meter.addSamples(tone.data(), 96000);
  const double dbtp = 20 * std::log10(meter.truePeak);
  EXPECT_LE(dbtp, -6.02 + 0.2);
  EXPECT_GE(dbtp, -6.02 - 0.4);
}

// The meter as plainly written, one channel after the other and one tap after another: the meter
// runs both channels and all phases side by side and must give the same figures to the last bit.
struct PlainMeter {
  explicit PlainMeter(const LoudnessMeter& like)
      : shelf(like.shelf()), highPass(like.highPass()), taps(like.interpolator()), phases(like.oversampling()),
        n(int(taps.size()) / phases), blockLength(like.blockLength()) {
    for (auto& h : history) h.assign(size_t(n), 0.0f);
  }
  double weigh(double x, int c) {
    double* s = shelfState[c];
    const double y = shelf.b0 * x + s[0];
    s[0] = shelf.b1 * x - shelf.a1 * y + s[1];
    s[1] = shelf.b2 * x - shelf.a2 * y;
    double* h = highPassState[c];
    const double z = highPass.b0 * y + h[0];
    h[0] = highPass.b1 * y - highPass.a1 * z + h[1];
    h[1] = highPass.b2 * y - highPass.a2 * z;
    return z;
  }
  void add(const std::vector<float>& samples) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      const float in[2] = {samples[i], samples[i + 1]};
      for (int c = 0; c < 2; ++c) {
        const double w = weigh(in[c], c);
        sums[c] += w * w;
        samplePeak = std::max(samplePeak, double(std::fabs(in[c])));
      }
      truePeak = std::max({truePeak, double(std::fabs(in[0])), double(std::fabs(in[1]))});
      for (int c = 0; c < 2; ++c) {
        history[c].erase(history[c].begin());
        history[c].push_back(in[c]);  // newest last
        for (int p = 1; p < phases; ++p) {
          double y = 0.0;
          for (int t = 0; t < n; ++t) y += taps[size_t(p * n + t)] * history[c][size_t(n - 1 - t)];
          truePeak = std::max(truePeak, std::fabs(y));
        }
      }
      if (++fill == blockLength) {
        blocks.push_back((sums[0] + sums[1]) / fill);
        sums[0] = sums[1] = 0.0;
        fill = 0;
      }
    }
  }
  LoudnessMeter::Stage shelf, highPass;
  std::vector<double> taps;
  int phases, n, blockLength;
  double shelfState[2][2] = {}, highPassState[2][2] = {};
  std::vector<float> history[2];
  double sums[2] = {}, samplePeak = 0.0, truePeak = 0.0;
  int fill = 0;
  std::vector<double> blocks;
};

TEST(LoudnessMeter, SideBySideChannelsGiveThePlainFiguresToTheBit) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (const int rate : {8000, 44100, 48000, 96000, 192000}) {
    SCOPED_TRACE(rate);
    // Noise in the left channel, in the right a loud sine whose samples all miss its crests; four blocks, so
    // that the loudness is one gating window, whose figure is written out below.
    const int frames = rate / 10 * 4;
    std::vector<float> samples = stereoSine(frames, rate, rate * 0.25, 0.99, M_PI / 4);
    for (size_t i = 0; i < samples.size(); i += 2) samples[i] = noise(random);
    LoudnessMeter meter(rate);
    meter.addSamples(samples.data(), frames);
    PlainMeter plain(meter);
    plain.add(samples);
    EXPECT_EQ(meter.samplePeak, plain.samplePeak);
    EXPECT_EQ(meter.truePeak, plain.truePeak);
    if (meter.oversampling() > 1) {
      EXPECT_GT(meter.truePeak, meter.samplePeak);
    }
    ASSERT_EQ(plain.blocks.size(), 4u);
    const double window = (plain.blocks[0] + plain.blocks[1] + plain.blocks[2] + plain.blocks[3]) / 4.0;
    EXPECT_EQ(meter.integratedLoudness(), -0.691 + 10.0 * std::log10(window));
  }
}

TEST(Loudness, NormalisationGainUnderTheCeiling) {
  EXPECT_NEAR(normalisationGainDb(-23, 0.5, -16, -1), 5.0206, 1e-4);
  EXPECT_EQ(normalisationGainDb(-23, 0.0, -16, -1), 7.0);
}

TEST(PeakLimiter, OneFullScaleSampleMeetsTheThresholdExactly) {
  PeakLimiter limiter(48000, -1.0);
  const float threshold = float(std::pow(10.0, -1.0 / 20.0));
  std::vector<float> samples(2 * 10, 0.5f);
  samples[0] = 1.0f;
  samples[1] = -0.25f;
  limiter.process(samples.data(), 10);
  EXPECT_EQ(samples[0], threshold);
  // Then the gain recovers with the 80 ms constant: g += (1 - g) (1 - e^(-1 / 3840)) per sample.
  const float step = float(1.0 - std::exp(-1.0 / (48000 * 0.08)));
  float gain = threshold / 1.0f;
  for (int i = 1; i < 10; ++i) {
    gain += (1.0f - gain) * step;
    EXPECT_EQ(samples[size_t(i) * 2], 0.5f * gain) << i;
  }
}

}  // namespace
}  // namespace kd
