#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "audio/biquad.h"
#include "audio/fft.h"
#include "audio/pitch_shifter.h"
#include "audio/voice_changer.h"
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

// The strongest frequency of the left channel over 2^16 frames from a frame, to a fraction of a bin.
double dominantHz(const std::vector<float>& samples, int from, int rate) {
  constexpr int kLength = 1 << 16;
  std::vector<std::complex<double>> spectrum(kLength);
  for (int i = 0; i < kLength; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / kLength);
    spectrum[size_t(i)] = samples[size_t(from + i) * 2] * hann;
  }
  fftInPlace(spectrum, false);
  int best = 1;
  for (int k = 1; k < kLength / 2; ++k)
    if (std::abs(spectrum[size_t(k)]) > std::abs(spectrum[size_t(best)])) best = k;
  // Parabolic interpolation on the log magnitudes around the peak.
  const double a = std::log(std::abs(spectrum[size_t(best - 1)]));
  const double b = std::log(std::abs(spectrum[size_t(best)]));
  const double c = std::log(std::abs(spectrum[size_t(best + 1)]));
  const double offset = 0.5 * (a - c) / (a - 2 * b + c);
  return (best + offset) * rate / kLength;
}

TEST(PitchShifter, ConfigurationAt44100) {
  PitchShifter shifter;
  std::vector<float> block(20, 0.1f);
  shifter.process(block.data(), 10, 44100, 3, 1);
  EXPECT_EQ(shifter.window(), 2205);
  EXPECT_EQ(shifter.searchHalfWidth(), 529);
  EXPECT_EQ(shifter.correlationLength(), 352);
  EXPECT_EQ(shifter.lineSize(), 16384);
}

TEST(PitchShifter, AnOctaveUpDoublesTheFrequencyAtTheSameLength) {
  const int rate = 48000;
  for (const auto& [semitones, expectedHz] : std::vector<std::pair<double, double>>{{12, 880}, {-12, 220}, {7, 659.26}}) {
    SCOPED_TRACE(semitones);
    std::vector<float> tone = test::stereoSine(rate * 3, rate, 440, 0.5);
    const size_t length = tone.size();
    PitchShiftProcessor processor;
    runBlocks(processor, tone, rate, valuesOf({{"semitones", semitones}, {"mix", 1}}));
    EXPECT_EQ(tone.size(), length);
    EXPECT_NEAR(dominantHz(tone, rate / 2, rate), expectedHz, 5.0);
  }
}

// FNV-1a over the samples' bytes.
quint64 digestOf(const std::vector<float>& samples) {
  quint64 hash = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
  for (size_t i = 0; i < samples.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// The shifter's samples for a noisy voice-like signal, up and down, at both rates (at 44100 its
// search is odd), held to the digests the plain splice search gave: the jumps' search may only get
// faster, never land elsewhere.
TEST(PitchShifter, GivesTheRecordedSamples) {
  const struct {
    int rate;
    double semitones;
    quint64 digest;
  } cases[] = {{48000, 12, 0xdd9eb235fa892a92ull},
               {48000, -7, 0x6a730c70da540814ull},
               {44100, 3.5, 0xdfeb0e947da7fbc7ull},
               {44100, -12, 0xd40f35ce11e0195aull}};
  for (const auto& c : cases) {
    std::vector<float> samples(size_t(c.rate) * 3 * 2);
    quint32 state = 12345;
    for (size_t i = 0; i < samples.size(); i += 2) {
      state = state * 1664525u + 1013904223u;
      const double t = double(i / 2) / c.rate;
      const float noise = float(int(state >> 9) - (1 << 22)) / float(1 << 24);
      samples[i] = float(0.4 * std::sin(2 * M_PI * 180 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t))) + noise;
      samples[i + 1] = 0.5f * samples[i] - noise;
    }
    PitchShiftProcessor processor;
    runBlocks(processor, samples, c.rate, valuesOf({{"semitones", c.semitones}, {"mix", 1}}), 1000);
    EXPECT_EQ(digestOf(samples), c.digest) << c.rate << " Hz, " << c.semitones << " semitones: 0x" << std::hex
                                           << digestOf(samples);
  }
}

TEST(PitchShiftProcessor, NegligibleShiftIsBitIdenticalAndUntouched) {
  const std::vector<float> in = test::pinkNoise(10000, 31);
  for (const std::map<QString, double>& numbers :
       {std::map<QString, double>{{"semitones", 0.0005}, {"mix", 1}}, std::map<QString, double>{{"mix", 1}}}) {
    std::vector<float> out = in;
    PitchShiftProcessor processor;
    runBlocks(processor, out, 48000, valuesOf(numbers));
    EXPECT_EQ(std::memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0);
    EXPECT_EQ(processor.shifter().sampleRate(), 0);
  }
}

TEST(VoiceChanger, RadioAndTelephoneAreMono) {
  std::vector<float> stereo = test::pinkNoise(24000, 32);
  for (size_t i = 0; i < stereo.size(); i += 2) stereo[i] *= 0.3f;  // unlike channels
  for (const int voice : {4, 5}) {
    std::vector<float> out = stereo;
    VoiceChangerProcessor changer;
    runBlocks(changer, out, 48000, valuesOf({{"voice", voice}, {"mix", 1}}));
    for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]) << voice;
    // At a lower strength the dry stereo comes back in.
    std::vector<float> half = stereo;
    VoiceChangerProcessor blended;
    runBlocks(blended, half, 48000, valuesOf({{"voice", voice}, {"mix", 0.5}}));
    EXPECT_NE(half[2000], half[2001]);
  }
}

// Radio and Telephone by their recipes, worked out with the plain per-sample filter steps on both
// channels: the voice changer's one-channel form must give these samples bit for bit, also after
// another voice without echoes or reverberation has run and left its filters' memories behind.
TEST(VoiceChanger, MonoVoicesEqualTheirPlainRecipeBitForBit) {
  struct Recipe {
    int voice;
    double highPass, lowPass, peakHz, peakDb, drive, output;
  };
  std::vector<float> stereo = test::pinkNoise(30000, 33);
  for (size_t i = 0; i < stereo.size(); i += 2) stereo[i] *= 0.4f;
  for (const Recipe r : {Recipe{4, 450, 3600, 1800, 5, 0.45, 1.0}, Recipe{5, 320, 3300, 1500, 4, 0.0, 1.2}}) {
    for (const int before : {-1, 7, 1, r.voice == 4 ? 5 : 4}) {
      SCOPED_TRACE(testing::Message() << r.voice << " after " << before);
      VoiceChangerProcessor changer;
      if (before >= 0) {
        std::vector<float> other = test::whiteNoise(5000, 0.5, 34);
        runBlocks(changer, other, 48000, valuesOf({{"voice", before}, {"mix", 1}}));
      }
      std::vector<float> out = stereo;
      runBlocks(changer, out, 48000, valuesOf({{"voice", r.voice}, {"mix", 1}}), 700);
      std::array<Biquad, 3> stages;
      stages[0].setHighPass(48000, r.highPass, 0.7071);
      stages[1].setLowPass(48000, r.lowPass);
      stages[2].setPeaking(48000, r.peakHz, 1, r.peakDb);
      const double k = 8.0 * r.drive + 1.0;
      std::vector<float> expected = stereo;
      for (size_t i = 0; i < expected.size(); i += 2) {
        const float mono = float(double(stereo[i] + stereo[i + 1]) * 0.5);
        for (int c = 0; c < 2; ++c) {
          float x = mono;
          for (Biquad& stage : stages) x = stage.process(c, x);
          double y = x;
          if (r.drive > 0) y = std::tanh(k * y) / std::tanh(k) * 0.8;
          expected[i + size_t(c)] = float(y * r.output);
        }
      }
      ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
    }
  }
}

TEST(VoiceChanger, MixZeroReturnsTheDryInputForEveryVoice) {
  const std::vector<float> in = test::pinkNoise(12000, 33);
  for (int voice = 0; voice < 9; ++voice) {
    std::vector<float> out = in;
    VoiceChangerProcessor changer;
    runBlocks(changer, out, 48000, valuesOf({{"voice", voice}, {"mix", 0}}));
    EXPECT_EQ(out, in) << voice;
  }
}

TEST(VoiceChanger, RobotRingModulatesAt55Hz) {
  // A constant through the robot: the high-pass lets it die away, so feed a 1 kHz tone instead and look
  // at the envelope: |sin(2 pi 55 t)| shapes it, with the 6 ms echo on top.
  const int rate = 48000;
  std::vector<float> tone = test::stereoSine(rate, rate, 1000, 0.25);
  VoiceChangerProcessor changer;
  runBlocks(changer, tone, rate, valuesOf({{"voice", 3}, {"mix", 1}}));
  // Near the modulator's zeros (every 1/110 s) both the sound and its 6 ms echo are quieter than at its peaks.
  const double period = double(rate) / 110.0;
  double atZeros = 0, atPeaks = 0;
  for (int n = 10; n < 100; ++n) {
    const int zero = int(n * period);
    const int peak = int((n + 0.5) * period);
    atZeros += test::rms(tone, zero - 20, zero + 20, 0);
    atPeaks += test::rms(tone, peak - 20, peak + 20, 0);
  }
  EXPECT_LT(atZeros, 0.6 * atPeaks);
}

TEST(VoiceChanger, CaveTailDiesAwayUnderChipmunkAndDoesNotReturn) {
  const int rate = 48000;
  VoiceChangerProcessor changer;
  std::vector<float> speech = test::pinkNoise(rate, 34);
  runBlocks(changer, speech, rate, valuesOf({{"voice", 8}, {"mix", 1}}));
  // Chipmunk on silence: what is heard is the Cave's echo and reverberation dying away.
  std::vector<float> silence = test::constantSignal(rate * 10, 0.0f);
  runBlocks(changer, silence, rate, valuesOf({{"voice", 0}, {"mix", 1}}));
  const double early = test::rms(silence, 0, rate / 2);
  const double later = test::rms(silence, rate * 2, rate * 5 / 2);
  EXPECT_GT(early, 1e-3);
  EXPECT_LT(later, early * 0.1);
  EXPECT_LT(test::rms(silence, rate * 9, rate * 10), 2e-5);
  // Cave again, still on silence: no stale burst from the old tail.
  std::vector<float> again = test::constantSignal(rate, 0.0f);
  runBlocks(changer, again, rate, valuesOf({{"voice", 8}, {"mix", 1}}));
  EXPECT_LT(test::rms(again, 0, rate), 2e-5);
}

}  // namespace
}  // namespace kd
