// Displayed words, word start frames, the spoken word and its progress, key word flags and the
// choice of key words.

#include <gtest/gtest.h>

#include "captions/caption_word_timing.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

SubtitleItem item(qint64 start, qint64 end, const char* text, std::vector<qint64> words = {}) {
  SubtitleItem i;
  i.start = start;
  i.end = end;
  i.text = QString::fromUtf8(text);
  i.words = std::move(words);
  return i;
}

TEST(CaptionWordTiming, WordsAndNormalizedForms) {
  EXPECT_EQ(captionWords(QStringLiteral("one\ntwo  three ")), (QStringList{"one", "two", "three"}));
  EXPECT_TRUE(captionWords(QStringLiteral(" \n ")).isEmpty());
  const struct {
    const char* word;
    const char* normalized;
  } cases[] = {
      {"«Hallo!»", "hallo"}, {"—", ""},          {"3D", "3d"},        {"don't", "don't"},
      {"(Berlin),", "berlin"}, {"ÜBER", "über"}, {"...", ""},         {"\xF0\x9D\x90\x80!", "\xF0\x9D\x90\x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalizedWord(QString::fromUtf8(c.word)), QString::fromUtf8(c.normalized)) << c.word;
}

TEST(CaptionWordTiming, StartFrames) {
  const struct {
    SubtitleItem item;
    std::vector<qint64> starts;
  } cases[] = {
      {item(0, 10, "a b c", {0, 12, 4}), {0, 9, 9}},   // clamped to the last frame, never backwards
      {item(0, 10, "abc defgh"), {0, 4}},              // spread by characters: 4 of 10
      {item(0, 10, "abc defgh", {1, 2, 3}), {0, 4}},   // stored times that no longer fit the text
      {item(5, 5, "a b", {0, 3}), {0, 0}},             // a zero-length item counts as one frame
      {item(0, 10, ""), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wordStartFrames(c.item), c.starts) << c.item.text.toStdString();
}

TEST(CaptionWordTiming, SpokenWordAndProgress) {
  // Words start at 2 and 6; the item lasts 10 frames, so the last word lasts 4 frames.
  const SubtitleItem i = item(100, 110, "one two", {2, 6});
  EXPECT_EQ(spokenWordAt(i, 0), (std::pair<int, qint64>{0, 0}));
  EXPECT_EQ(spokenWordAt(i, 3), (std::pair<int, qint64>{0, 1}));
  EXPECT_EQ(spokenWordAt(i, 9), (std::pair<int, qint64>{1, 3}));
  EXPECT_EQ(spokenWordAt(i, 50), (std::pair<int, qint64>{1, 44}));
  const double first[] = {0, 0.25, 0.5, 0.75};
  for (int f = 0; f < 4; ++f) {
    EXPECT_DOUBLE_EQ(spokenWordProgress(i, 2 + f), first[f]);
    EXPECT_DOUBLE_EQ(spokenWordProgress(i, 6 + f), first[f]);
  }
  EXPECT_DOUBLE_EQ(spokenWordProgress(i, 40), 1.0);
  EXPECT_DOUBLE_EQ(spokenWordProgress(item(0, 10, ""), 3), 1.0);
}

TEST(CaptionWordTiming, KeyWordFlags) {
  SubtitleItem i = item(0, 10, "Off to Berlin! berlin-x");
  i.key = QStringList{QStringLiteral("BERLIN")};
  EXPECT_EQ(keyWordFlags(i), (std::vector<bool>{false, false, true, false}));
  // A key that normalizes to nothing marks the punctuation-only words.
  i.text = QStringLiteral("so — it");
  i.key = QStringList{QStringLiteral("...")};
  EXPECT_EQ(keyWordFlags(i), (std::vector<bool>{false, true, false}));
}

TEST(CaptionWordTiming, ChoosingKeyWords) {
  const struct {
    const char* text;
    const char* key;  // empty: none
  } single[] = {
      {"We met Anna in Berlin", "berlin"},  // both score 2, the longer wins
      {"Anna went home", ""},               // a capital at the very start gets no bonus
      {"in 2024", "2024"},
      {"really really really", ""},         // common words
      {"Hallo! said he", ""},               // scores 1 at a sentence start
      {"the Wahnsinn and the Tollkühn", "wahnsinn"},  // both 3 (capital, 8 letters): the earlier stays
      {"the Wahnsinn and the Verrückte", "verrückte"},  // both 3: the longer wins
      {"say 2024 and 2025!", "2025"},       // 4 beats 3
      {"Hi. Kadrelino", ""},                // after a sentence end a capital is no bonus: 1
      {"Hi, Kadrelino", "kadrelino"},       // inside a sentence: 2 + 1
  };
  for (const auto& c : single) {
    std::vector<SubtitleItem> items{item(0, 100, c.text)};
    items[0].key = QStringList{QStringLiteral("stale")};
    chooseKeyWords(items, {}, 25);
    const QStringList expected = *c.key ? QStringList{QString::fromUtf8(c.key)} : QStringList{};
    EXPECT_EQ(items[0].key, expected) << c.text;
  }
  // User words score as numbers; ones that normalize to nothing are ignored.
  std::vector<SubtitleItem> user{item(0, 100, "ask kadi now — ok")};
  chooseKeyWords(user, {QStringLiteral("Kadi!"), QStringLiteral("—")}, 25);
  EXPECT_EQ(user[0].key, QStringList{QStringLiteral("kadi")});
}

TEST(CaptionWordTiming, KeyWordsKeepTwoSecondsApart) {
  // At 25 frames per second the gap is 50 frames, measured between the words' start frames.
  for (const qint64 apart : {50, 49}) {
    std::vector<SubtitleItem> items{item(0, 20, "in 2024", {0, 10}), item(10 + apart, 100 + apart, "in 2025", {0, 0})};
    chooseKeyWords(items, {}, 25);
    EXPECT_EQ(items[0].key, QStringList{QStringLiteral("2024")});
    EXPECT_EQ(items[1].key.isEmpty(), apart == 49) << apart;
  }
  // Too close, but a later word of the same caption that is far enough still qualifies.
  std::vector<SubtitleItem> items{item(0, 20, "2024", {0}), item(30, 100, "2025 and 2026", {0, 10, 20})};
  chooseKeyWords(items, {}, 25);
  EXPECT_EQ(items[1].key, QStringList{QStringLiteral("2026")});
}

}  // namespace
}  // namespace kd
