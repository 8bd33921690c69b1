/*
 * Checks how long sound is cut into pieces for recognition and how the prompt for a run is put
 * together. speechChunks returns sample offsets with both ends included, so n pieces give n + 1
 * entries; at 16 kHz, 320000 samples are the 20 s limit.
 */
#include <gtest/gtest.h>

#include "ml/speech/speech_chunks.h"
#include "ml/speech/speech_prompts.h"

namespace kd::test {
namespace {

TEST(SpeechChunks, PiecesAreAtMostTwentySecondsAndCutAtTheQuietestWindow) {
  EXPECT_EQ(speechChunks(std::vector<float>(320000, 0.1f)), (std::vector<size_t>{0, 320000}));
  EXPECT_EQ(speechChunks(std::vector<float>(100, 0.1f)), (std::vector<size_t>{0, 100}));

  // One sample over the limit forces a cut. The bounds are the middles of the first and last 100
  // ms windows between 15 s and 20 s: 240000 + 800 and 320000 - 800.
  const std::vector<size_t> two = speechChunks(std::vector<float>(320001, 0.1f));
  ASSERT_EQ(two.size(), 3u);
  EXPECT_GE(two[1], 240800u);
  EXPECT_LE(two[1], 319200u);
  EXPECT_EQ(two[2], 320001u);

  // Loud sound with a silent 100 ms window from 17.5 s: the cut is that window's middle.
  std::vector<float> loud(400000, 0.5f);
  std::fill(loud.begin() + 280000, loud.begin() + 281600, 0.f);
  // The 119200 samples after the cut are below the limit, so no second cut follows.
  EXPECT_EQ(speechChunks(loud), (std::vector<size_t>{0, 280800, 400000}));

  // Every window's energy is 10^30 or more: the cut falls at 17 s.
  EXPECT_EQ(speechChunks(std::vector<float>(400000, 1e14f)), (std::vector<size_t>{0, 272000, 400000}));
}

TEST(SpeechChunks, LongSoundGetsPiecesOfFifteenToTwentySeconds) {
  const std::vector<size_t> offsets = speechChunks(std::vector<float>(16000 * 300, 0.2f));
  // 300 s in pieces of at most 20 s need at least 15 pieces, hence 16 offsets.
  ASSERT_GT(offsets.size(), 15u);
  for (size_t i = 1; i < offsets.size(); ++i) {
    EXPECT_LE(offsets[i] - offsets[i - 1], 320000u);
    // The last piece is whatever remains and may be shorter than 15 s.
    if (i + 1 < offsets.size()) {
      EXPECT_GE(offsets[i] - offsets[i - 1], 240800u);
    }
  }
  EXPECT_EQ(offsets.back(), size_t(16000 * 300));
}

TEST(SpeechPrompts, FillerPromptsByExactCode) {
  EXPECT_EQ(fillerPrompts(QStringLiteral("de")),
            QStringLiteral("Ähm, also, äh, ich, ich wollte, ich wollte sagen, hm, Entschuldigung, also noch mal."));
  EXPECT_TRUE(fillerPrompts(QStringLiteral("DE")).isEmpty());
  EXPECT_TRUE(fillerPrompts(QStringLiteral("xx")).isEmpty());
  for (const char* code : {"en", "fr", "es", "it", "pt", "pl", "nl"})
    EXPECT_FALSE(fillerPrompts(QString::fromLatin1(code)).isEmpty()) << code;
}

TEST(SpeechPrompts, TheBuilderJoinsFillersAndWordsAndPointsThePrompt) {
  const char* prompt = "untouched";
  SpeechPromptBuilder both(true, QStringLiteral("Kadrelino, Anja"), &prompt);
  both.build(QStringLiteral("en"));
  const QString expected = fillerPrompts(QStringLiteral("en")) + QStringLiteral(" Kadrelino, Anja. ");
  EXPECT_EQ(QString::fromUtf8(prompt), expected);
  // The prompt points into the builder's own bytes, so the builder has to outlive its use.
  EXPECT_EQ(prompt, both.bytes().constData());
  both.build(QStringLiteral("xx"));  // no fillers known: the words alone
  EXPECT_STREQ(prompt, "Kadrelino, Anja. ");

  SpeechPromptBuilder fillersOnly(true, QString(), &prompt);
  fillersOnly.build(QStringLiteral("de"));
  EXPECT_EQ(QString::fromUtf8(prompt), fillerPrompts(QStringLiteral("de")) + QLatin1Char(' '));

  SpeechPromptBuilder neither(false, QString(), &prompt);
  neither.build(QStringLiteral("en"));
  // With nothing to say the pointer becomes null, not an empty string, and the earlier prompt is
  // not left in place.
  EXPECT_EQ(prompt, nullptr);
}

}  // namespace
}  // namespace kd::test
