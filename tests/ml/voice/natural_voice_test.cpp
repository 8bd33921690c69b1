#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "ml/voice/natural_voice.h"
#include "ml/voice/natural_voice_files.h"
#include "natural_voice_fixtures.h"

namespace kd {
namespace {

// The stand-ins' shapes (tests/fixtures/voice/make_natural_voice.py).
constexpr size_t kAudioTokens = 3;
constexpr size_t kSamplesPerToken = 240;
// With 3 reference and 5 generated tokens a piece is 8 * 240 = 1920 samples long, and after its
// pause the next one starts at 1920 + 4800 = 6720.
constexpr size_t kPause = 4800;
const std::vector<int64_t> kFiveTokens{100, 101, 102, 103, 104};

// The words used here fill 119 characters exactly ("one" 30 times with 29 spaces), so the full
// stop makes 120. Another word could be cut after a space and come out shorter. Two such
// sentences, 241 characters with the space between, do not share a piece.
QString sentence120(const char* word) {
  QString s = QLatin1String(word);
  while (s.size() < 119) s += QLatin1Char(' ') + QLatin1String(word);
  s.truncate(119);
  return s.trimmed() + QLatin1Char('.');
}

class NaturalVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root_.isValid()); }
  void TearDown() override { test::uninstallNaturalVoiceStandIns(); }
  // When the copy fails, ASSERT_TRUE leaves only this helper: the failure is recorded, but the
  // calling test goes on.
  void install(const QString& variant = {}) { ASSERT_TRUE(test::installNaturalVoiceStandIns(root_.path(), variant)); }
  // The speech tokens of one piece, through the real stages.
  std::vector<int64_t> tokensOf(NaturalVoice& voice, const QString& piece) {
    const NaturalVoice::Conditioning conditioning = voice.encodeReferenceVoice(std::vector<float>(24000, 0.25f));
    return voice.generateSpeechTokens(piece, QStringLiteral("en"), conditioning);
  }

  QTemporaryDir root_;
};

TEST_F(NaturalVoiceTest, SpeaksPiecesJoinedByPauses) {
  install();
  NaturalVoice voice;
  std::vector<std::pair<int, int>> calls;
  QString error;
  const QString text = sentence120("one") + QLatin1Char(' ') + sentence120("two") + QLatin1Char(' ') + sentence120("three");
  const std::vector<float> samples = voice.speak({text, QStringLiteral("en"), {}, 1.0},
                                                 [&](int index, int count) {
                                                   calls.emplace_back(index, count);
                                                   return true;
                                                 },
                                                 &error);
  // Three pieces and the two pauses between them make 3 * 1920 + 2 * 4800 = 15360 samples; no
  // pause follows the last piece.
  ASSERT_EQ(samples.size(), 3 * (kAudioTokens + 5) * kSamplesPerToken + 2 * kPause) << qPrintable(error);
  EXPECT_TRUE(voice.isLoaded());
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // Each piece: the reference tokens 10, 11, 12, then 100..104, K samples each, then a pause.
  EXPECT_FLOAT_EQ(samples[0], 10e-4f);
  EXPECT_FLOAT_EQ(samples[3 * kSamplesPerToken], 100e-4f);
  EXPECT_FLOAT_EQ(samples[8 * kSamplesPerToken - 1], 104e-4f);
  EXPECT_EQ(samples[8 * kSamplesPerToken], 0.0f);
  EXPECT_FLOAT_EQ(samples[8 * kSamplesPerToken + kPause], 10e-4f);

  // A middle piece without tokens adds nothing, not even its pause.
  const QString silentMiddle = sentence120("one") + QStringLiteral(" Then ~ nothing ") + sentence120("here") +
                               QLatin1Char(' ') + sentence120("three");
  const std::vector<float> two = voice.speak({silentMiddle, QStringLiteral("en"), {}, 1.0}, {}, &error);
  ASSERT_EQ(two.size(), 2 * (kAudioTokens + 5) * kSamplesPerToken + kPause) << qPrintable(error);

  // Stopped before the second piece: nothing, and no message.
  error = QStringLiteral("untouched");
  EXPECT_TRUE(voice.speak({text, QStringLiteral("en"), {}, 1.0}, [](int index, int) { return index != 1; }, &error).empty());
  EXPECT_EQ(error, QStringLiteral("untouched"));
}

TEST_F(NaturalVoiceTest, RefusesBeforeLoadingAndWithIncompleteFiles) {
  NaturalVoice voice;
  QString error;
  // Nothing is installed yet, and still the messages are about the language and the text: both are
  // checked ahead of the files.
  EXPECT_TRUE(voice.speak({QStringLiteral("Hello there."), QStringLiteral("ja"), {}, 1.0}, {}, &error).empty());
  EXPECT_EQ(error, QStringLiteral("The natural voice does not speak this language."));
  EXPECT_TRUE(voice.speak({QStringLiteral("... !?"), QStringLiteral("en"), {}, 1.0}, {}, &error).empty());
  EXPECT_EQ(error, QStringLiteral("There is no text to speak."));
  EXPECT_FALSE(voice.isLoaded());

  const QString incomplete = QStringLiteral("The natural voice's files are incomplete. Download them again.");
  install();
  QFile::remove(naturalVoiceFilePath(QStringLiteral("embed_tokens.onnx_data")));
  EXPECT_TRUE(voice.speak({QStringLiteral("Hello there."), QStringLiteral("en"), {}, 1.0}, {}, &error).empty());
  EXPECT_EQ(error, incomplete);

  // The same size with one byte changed is not the verified file.
  install();
  {
    QFile file(naturalVoiceFilePath(QStringLiteral("tokenizer.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qsizetype tag = file.readAll().indexOf("[en]");
    ASSERT_GE(tag, 0);
    // Turning [en] into [En] keeps the size and the JSON valid, so it is the digest that gives the
    // change away.
    file.seek(tag + 1);
    file.write("E", 1);
  }
  error.clear();
  EXPECT_FALSE(voice.load(&error));
  EXPECT_EQ(error, incomplete);
}

TEST_F(NaturalVoiceTest, RefusesUnexpectedModels) {
  struct Case {
    const char* variant;
    bool loads;
    const char* message;
  };
  const Case cases[] = {
      {"scores", false, "The natural voice cannot be loaded: unexpected outputs of the language model"},
      {"vocabulary-6000", true, "The natural voice did not run: unexpected output shape"},
      {"wide-features", true, "The natural voice did not run: unexpected output shape"},
  };
  for (const Case& c : cases) {
    // The install takes its digests from the variant's own files, so they pass the file check and
    // the refusal comes from what the models put out.
    install(QLatin1String(c.variant));
    NaturalVoice voice;
    QString error;
    EXPECT_EQ(voice.load(&error), c.loads) << c.variant << " " << qPrintable(error);
    EXPECT_EQ(voice.isLoaded(), c.loads);
    error.clear();
    // After a failed load(), speak() tries to load again and reports the loading message, so one
    // expected text serves both kinds of case.
    EXPECT_TRUE(voice.speak({QStringLiteral("Hello there."), QStringLiteral("en"), {}, 1.0}, {}, &error).empty());
    EXPECT_EQ(error, QLatin1String(c.message)) << c.variant;
  }
}

TEST_F(NaturalVoiceTest, DecodesWithTheCacheAndTheRepetitionPenalty) {
  install();
  NaturalVoice voice;
  QString error;
  ASSERT_TRUE(voice.load(&error)) << qPrintable(error);
  // The stand-in's next id depends on m - (P + T): only the right mask length and the handed-over cache
  // give 100..104 at every step.
  EXPECT_EQ(tokensOf(voice, QStringLiteral("Hello there.")), kFiveTokens);
  // Five runs give the five tokens and a sixth gives the mark that ends them.
  EXPECT_EQ(voice.lastLanguageModelRuns(), 6);
  // A first choice of a mark (6562) gives nothing.
  EXPECT_TRUE(tokensOf(voice, QStringLiteral("Quiet ~ here.")).empty());
  EXPECT_EQ(voice.lastLanguageModelRuns(), 1);

  struct Case {
    const char* variant;
    std::vector<int64_t> tokens;
  };
  const Case cases[] = {
      {"two-peaks", kFiveTokens},                    // equal peaks: the lower id
      {"nan-row", {0, 100, 101, 102, 103, 104}},     // an all-NaN row gives id 0 and goes on
      {"unpaired-past", kFiveTokens},
  };
  for (const Case& c : cases) {
    install(QLatin1String(c.variant));
    NaturalVoice other;
    ASSERT_TRUE(other.load(&error)) << c.variant << " " << qPrintable(error);
    EXPECT_EQ(tokensOf(other, QStringLiteral("Hello there.")), c.tokens) << c.variant;
    if (QLatin1String(c.variant) == QLatin1String("unpaired-past")) {
      EXPECT_EQ(other.presentIndex(), (std::vector<int>{-1, -1, 1, 2, 3, 4, -1}));
    }
  }

  install(QStringLiteral("never-stops"));
  NaturalVoice endless;
  ASSERT_TRUE(endless.load(&error)) << qPrintable(error);
  // The text has 10 characters, for which the token budget is 80. Here the budget ends the loop,
  // and no further run follows the last token.
  EXPECT_EQ(tokensOf(endless, QStringLiteral("Abcdefghi.")).size(), 80u);
  EXPECT_EQ(endless.lastLanguageModelRuns(), 80);
}

TEST(SpeechTokenChoiceTest, PenaltyTiesAndNaN) {
  // The penalty of 1.2 has to lower a score of either sign: a positive one is divided, 1.2 to 1.0,
  // and a negative one multiplied, -1.0 to -1.2.
  EXPECT_FLOAT_EQ(penalisedLogit(1.2f), 1.0f);
  EXPECT_FLOAT_EQ(penalisedLogit(-1.0f), -1.2f);
  EXPECT_EQ(penalisedLogit(0.0f), 0.0f);
  const float tie[] = {0.0f, 2.0f, 2.0f};
  EXPECT_EQ(chooseSpeechToken(tie, 3, nullptr), 1);
  const unsigned char seen[] = {0, 1, 0};
  const float penalised[] = {0.0f, 1.2f, 1.1f};
  // Id 1 was used before, so its 1.2 counts as 1.0 and loses to the 1.1 of id 2.
  EXPECT_EQ(chooseSpeechToken(penalised, 3, seen), 2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float nans[] = {nan, nan, nan};
  EXPECT_EQ(chooseSpeechToken(nans, 3, nullptr), 0);
  const float mixed[] = {nan, -std::numeric_limits<float>::infinity(), -5.0f};
  // The leading NaN must not block the search: the finite -5 still wins.
  EXPECT_EQ(chooseSpeechToken(mixed, 3, nullptr), 2);
}

TEST(SpeechSpeedTest, ChangesTheTempoAndKeepsThePitch) {
  std::vector<float> ramp(24001);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 100) / 100.0f;
  // A factor this close to 1 hands the samples back unchanged.
  EXPECT_EQ(changeSpeechSpeed(ramp, 1.0005), ramp);
  // The length is divided by the factor and rounded: 24001 / 2 = 12000.5 gives 12001.
  EXPECT_EQ(changeSpeechSpeed(ramp, 2.0).size(), 12001u);
  EXPECT_EQ(changeSpeechSpeed(ramp, 0.5).size(), 48002u);
  // Factors that would size an absurd buffer are clamped; one that is not finite counts as 1.
  EXPECT_EQ(changeSpeechSpeed(ramp, 0.0).size(), 96004u);
  // 96004 is 4 * 24001, so the slowest factor is 0.25.
  EXPECT_EQ(changeSpeechSpeed(ramp, 1e-9).size(), 96004u);
  EXPECT_EQ(changeSpeechSpeed(ramp, std::numeric_limits<double>::quiet_NaN()), ramp);
  EXPECT_TRUE(changeSpeechSpeed({}, 2.0).empty());

  std::vector<float> sine(48000);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i) / 24000.0));
  const std::vector<float> faster = changeSpeechSpeed(sine, 1.5);
  ASSERT_EQ(faster.size(), 32000u);
  auto power = [&](double frequency) {
    double re = 0, im = 0;
    // These 24000 samples are one second, in which the tested frequencies make whole cycles, so a
    // pure 440 Hz tone adds next to nothing at the others. The start and end of the signal stay
    // out of the sum.
    for (size_t i = 4000; i < 28000; ++i) {
      re += faster[i] * std::cos(2 * M_PI * frequency * double(i) / 24000.0);
      im += faster[i] * std::sin(2 * M_PI * frequency * double(i) / 24000.0);
    }
    return re * re + im * im;
  };
  double best = 0;
  double bestFrequency = 0;
  // Mere resampling by 1.5 would move the tone to 660 Hz, which lies inside this range and would
  // be found.
  for (double f = 200; f <= 800; f += 10) {
    const double p = power(f);
    if (p > best) {
      best = p;
      bestFrequency = f;
    }
  }
  EXPECT_EQ(bestFrequency, 440.0);
}

}  // namespace
}  // namespace kd
