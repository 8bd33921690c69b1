#include "ui/library/sounds/sound_synthesis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "ui/library/sounds/sound_catalogue.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/library/sounds/sound_generators.h"

namespace kd {
namespace {

SynthBuffer zeroed(int32_t frames) {
  SynthBuffer buffer;
  buffer.frames = frames;
  buffer.left.assign(size_t(frames), 0.0);
  buffer.right.assign(size_t(frames), 0.0);
  return buffer;
}

double rms(const std::vector<float>& samples, size_t fromFrame, size_t toFrame) {
  double sum = 0.0;
  for (size_t i = 2 * fromFrame; i < 2 * toFrame; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(2 * (toFrame - fromFrame)));
}

TEST(SoundSynthesis, NoiseIsTheXorshiftStepScaledToPlusMinusOne) {
  uint32_t state = 1;
  // 1 -> 8193 -> 8193 -> 270369.
  EXPECT_DOUBLE_EQ(synthNoise(state), 270369.0 / 4294967295.0 * 2.0 - 1.0);
  EXPECT_EQ(state, 270369u);
  for (int i = 0; i < 100000; ++i) {
    const double v = synthNoise(state);
    ASSERT_NE(state, 0u);
    ASSERT_GE(v, -1.0);
    ASSERT_LE(v, 1.0);
  }
}

// Steady-state gain of a filter for a sine at `frequency` (0 for a constant input).
double steadyGain(Biquad filter, double frequency) {
  double peak = 0.0;
  for (int i = 0; i < 48000; ++i) {
    const double x = frequency > 0 ? std::sin(kTwoPi * frequency * i / kSynthRate) : 1.0;
    const double y = filter.process(x);
    if (i > 24000) peak = std::max(peak, std::abs(y));
  }
  return peak;
}

TEST(SoundSynthesis, BiquadDesignsPassAndStopWhereTheyShould) {
  Biquad untouched;
  EXPECT_DOUBLE_EQ(untouched.process(0.25), 0.25);
  Biquad low;
  low.lowPass(1000.0, 0.707);
  EXPECT_NEAR(steadyGain(low, 0), 1.0, 1e-6);
  EXPECT_LT(steadyGain(low, 10000.0), 0.02);
  Biquad high;
  high.highPass(1000.0, 0.707);
  EXPECT_NEAR(steadyGain(high, 0), 0.0, 1e-6);
  EXPECT_NEAR(steadyGain(high, 12000.0), 1.0, 0.02);
  Biquad band;
  band.bandPass(3500.0, 2.0);
  EXPECT_NEAR(steadyGain(band, 3500.0), 1.0, 0.01);  // 0 dB at the centre
  EXPECT_LT(steadyGain(band, 200.0), 0.05);
  // A corner beyond the range is clamped, not turned into a broken filter.
  Biquad clamped;
  clamped.lowPass(1e9, 0.707);
  EXPECT_TRUE(std::isfinite(steadyGain(clamped, 1000.0)));
}

TEST(SoundSynthesis, PanPutsTheValueLeftRightOrUnchangedInBoth) {
  SynthBuffer buffer = zeroed(3);
  panInto(buffer, 0, 0.5, -1.0);
  panInto(buffer, 1, 0.5, 1.0);
  panInto(buffer, 2, 0.5, 0.0);
  panInto(buffer, 3, 9.0, 0.0);  // past the end: skipped
  panInto(buffer, -1, 9.0, 0.0);
  EXPECT_NEAR(buffer.left[0], 0.5 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(buffer.right[0], 0.0, 1e-12);
  EXPECT_NEAR(buffer.left[1], 0.0, 1e-12);
  EXPECT_NEAR(buffer.right[1], 0.5 * std::sqrt(2.0), 1e-12);
  EXPECT_EQ(buffer.left[2], 0.5);
  EXPECT_EQ(buffer.right[2], 0.5);
}

TEST(SoundSynthesis, ReverbTailStartsAfterEachSidesShortestComb) {
  SynthBuffer buffer = zeroed(4800);
  buffer.left[0] = 1.0;
  buffer.right[0] = 1.0;
  synthReverb(buffer, 0.5, 0.5, 0.3);
  EXPECT_EQ(buffer.left[0], 1.0);  // the dry signal stays
  for (int i = 1; i < 1214; ++i) ASSERT_EQ(buffer.left[size_t(i)], 0.0) << i;
  EXPECT_NE(buffer.left[1214], 0.0);
  for (int i = 1; i < 1239; ++i) ASSERT_EQ(buffer.right[size_t(i)], 0.0) << i;
  EXPECT_NE(buffer.right[1239], 0.0);
  // The 44100 Hz tunings scaled and cut to whole frames; the longest comb lands exactly on 1760.
  EXPECT_EQ(synthReverbDelays(false),
            (std::array<int, 12>{1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760, 605, 480, 371, 244}));
  EXPECT_EQ(synthReverbDelays(true),
            (std::array<int, 12>{1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785, 630, 505, 396, 269}));
}

TEST(SoundSynthesis, EverySoundIsFadedNormalisedAudibleAndTheSameEachTime) {
  for (const SoundInfo& sound : soundCatalogue()) {
    if (sound.fromFile) continue;  // decoded as stored, with no fade
    SCOPED_TRACE(sound.id.toStdString());
    const std::vector<float> samples = soundSamples(sound.id);
    const size_t frames = size_t(std::llround(sound.length * 48000));
    ASSERT_EQ(samples.size(), 2 * frames);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[1], 0.0f);
    EXPECT_EQ(samples[2 * frames - 2], 0.0f);
    EXPECT_EQ(samples[2 * frames - 1], 0.0f);
    float peak = 0.0f;
    for (float v : samples) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::abs(v));
    }
    EXPECT_EQ(peak, 0.9f);
    // Not a lone spike: every sound carries real energy for its length.
    EXPECT_GT(rms(samples, 0, frames), 0.02);
    EXPECT_EQ(soundSamples(sound.id), samples);
  }
  EXPECT_TRUE(soundSamples(QStringLiteral("Riser")).empty());
  EXPECT_TRUE(soundSamples(QString()).empty());
}

TEST(SoundSynthesis, TheShapesTheSoundsAreKnownBy) {
  const auto secondsToFrame = [](double s) { return size_t(std::llround(s * 48000)); };
  // Gates that are closed give true silence where no reverb follows the generator.
  struct Gap {
    const char* id;
    double from, to;
  };
  for (const Gap& gap : {Gap{"warning", 0.225, 0.355}, Gap{"warning", 0.585, 0.715}, Gap{"error", 0.185, 0.245},
                         Gap{"gameover", 0.301, 0.319}, Gap{"gameover", 0.621, 0.639}}) {
    SCOPED_TRACE(gap.id);
    const std::vector<float> samples = soundSamples(QString::fromLatin1(gap.id));
    EXPECT_EQ(rms(samples, secondsToFrame(gap.from), secondsToFrame(gap.to)), 0.0) << gap.from;
  }
  // The riser swells towards its end, the downlifter falls away from its start.
  const std::vector<float> riser = soundSamples(QStringLiteral("riser"));
  EXPECT_GT(rms(riser, 90000, 115000), 10 * rms(riser, 1000, 26000));
  const std::vector<float> downer = soundSamples(QStringLiteral("downer"));
  EXPECT_GT(rms(downer, 1000, 20000), 10 * rms(downer, 70000, 90000));
  // The level-up's closing note begins just after 0.3 s.
  // The level-up's third note closes at 0.3 s exactly (before its reverb): 0.3 / 0.1 is just below 3.
  SynthBuffer levelUp = zeroed(57600);
  uint32_t state = 1;
  synthLevelUp(levelUp, state);
  EXPECT_LT(std::abs(levelUp.left[14400]), 1e-9);
  EXPECT_GT(std::abs(levelUp.left[14300]), 0.01);
  double closing = 0.0;
  for (size_t i = 14700; i < 20000; ++i) closing = std::max(closing, std::abs(levelUp.left[i]));
  EXPECT_GT(closing, 0.3);
  // Rising and falling share one generator, but not its direction or the seed.
  EXPECT_NE(std::vector<float>(riser.begin(), riser.begin() + 2000),
            std::vector<float>(downer.begin(), downer.begin() + 2000));
}

// The seed is FNV-1a over the id made odd; the generators then leave the state where they always have.
TEST(SoundSynthesis, SeedsAndTheStateGeneratorsLeave) {
  const auto seed = [](const char* id) {
    uint32_t value = 2166136261u;
    for (const char* c = id; *c; ++c) value = (value ^ uint32_t(uint8_t(*c))) * 16777619u;
    return value | 1u;
  };
  uint32_t riser = seed("riser");
  EXPECT_EQ(riser, 1434150359u);
  EXPECT_DOUBLE_EQ(synthNoise(riser), -0.9847793769987252);
  EXPECT_EQ(riser, 32686039u);
  for (const auto& [id, after] : {std::pair{"toggle", 3046009811u}, std::pair{"click", 2910826988u}}) {
    SCOPED_TRACE(id);
    const SoundInfo* sound = findSound(QString::fromLatin1(id));
    ASSERT_NE(sound, nullptr);
    const SoundDefinition& definition = soundDefinitions()[size_t(sound - soundCatalogue().data())];
    SynthBuffer buffer = zeroed(int32_t(std::llround(sound->length * 48000)));
    uint32_t state = seed(id);
    definition.synthesize(buffer, state);
    EXPECT_EQ(state, after);
  }
  // Game over: four tones with closed gates between them, normalised to 0.9.
  const std::vector<float> over = soundSamples(QStringLiteral("gameover"));
  ASSERT_EQ(over.size(), 2u * 96000);
  for (const auto& [first, last] : {std::pair{14400, 15359}, std::pair{29760, 30719}, std::pair{45120, 46079},
                                    std::pair{94080, 95999}})
    for (int k = first; k <= last; ++k) ASSERT_EQ(over[size_t(2 * k)], 0.0f) << k;
  float peak = 0;
  for (float v : over) peak = std::max(peak, std::abs(v));
  EXPECT_EQ(peak, 0.9f);
}

TEST(SoundSynthesis, GeneratorsStayInsideShortBuffers) {
  for (const SoundDefinition& definition : soundDefinitions()) {
    if (!definition.synthesize) continue;
    SCOPED_TRACE(definition.id.toStdString());
    for (int32_t frames : {1, 7, 100}) {
      // Guard cells past the end show any write outside [0, frames).
      SynthBuffer buffer = zeroed(frames);
      buffer.left.resize(size_t(frames) + 64, 0.0);
      buffer.right.resize(size_t(frames) + 64, 0.0);
      uint32_t state = 12345;
      definition.synthesize(buffer, state);
      for (size_t i = 0; i < buffer.left.size(); ++i) {
        if (i < size_t(frames)) {
          ASSERT_TRUE(std::isfinite(buffer.left[i]) && std::isfinite(buffer.right[i])) << frames;
        } else {
          ASSERT_EQ(buffer.left[i], 0.0) << frames << " wrote frame " << i;
          ASSERT_EQ(buffer.right[i], 0.0) << frames << " wrote frame " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kd
