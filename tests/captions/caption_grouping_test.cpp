// Grouping recognised words into caption items, at 25 frames per second.

#include <gtest/gtest.h>

#include "captions/caption_grouping.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Takes seconds and gives whole microseconds. Rounding matters because a product such as 1.1 * 1e6
// need not be exact in floating point, and the cases below tell pauses apart by a single
// microsecond.
TranscriptWord word(const char* text, double from, double to, double certainty = 1.0) {
  return TranscriptWord{QString::fromUtf8(text), qint64(std::llround(from * 1e6)), qint64(std::llround(to * 1e6)),
                        certainty};
}

// Start and end are frames, words holds each word's start frame counted from the item's start, and
// unsure holds indices into words. In "two words, one caption" the second word starts at 1.4 s,
// frame 35, which gives 35 - 25 = 10.
struct Expected {
  qint64 start, end;
  const char* text;
  std::vector<qint64> words;
  std::vector<int> unsure = {};
};

TEST(CaptionGrouping, CasesAt25Fps) {
  // Times are rounded to frames from the absolute time, halves upwards, and offsets are
  // differences of rounded frames. "Hello" is held for at least 0.7 s, so it ends at 1.7 s, or
  // 42.5 frames, giving 43. Format 1 holds for 0.3 s: "now" ends at 1.5 s, or 37.5 frames, giving
  // 38. In the overlap case "Go" can't start before frame 50, which is past its own end, so it
  // gets a single frame.
  const struct Case {
    const char* name;
    int format;
    std::vector<TranscriptWord> words;
    std::vector<Expected> items;
  } cases[] = {
      {"no words", 0, {}, {}},
      {"one word: the minimum duration ends it", 0, {word("Hello", 1.0, 1.2)}, {{25, 43, "Hello", {0}}}},
      {"two words, one caption", 0, {word("a", 1.0, 1.2), word("b", 1.4, 1.6)}, {{25, 43, "a b", {0, 10}}}},
      {"a pause of 0.7 s splits",
       0,
       {word("a", 1.0, 1.2), word("b", 1.9, 2.1)},
       {{25, 43, "a", {0}}, {48, 65, "b", {0}}}},
      {"a pause of exactly pauseSplitUs splits",
       0,
       {word("a", 1.0, 1.2), TranscriptWord{QStringLiteral("b"), 1800000, 1900000, 1.0}},
       {{25, 43, "a", {0}}, {45, 63, "b", {0}}}},
      {"one microsecond less does not",
       0,
       {word("a", 1.0, 1.2), TranscriptWord{QStringLiteral("b"), 1799999, 1900000, 1.0}},
       {{25, 48, "a b", {0, 20}}}},
      {"short and big: a sentence end closes, the minimum duration is cut at the next word",
       1,
       {word("Go.", 1.0, 1.1), word("now", 1.2, 1.3)},
       {{25, 30, "Go.", {0}}, {30, 38, "now", {0}}}},
      {"standard: a short sentence does not close the caption",
       0,
       {word("Hi.", 1.0, 1.1), word("there", 1.2, 1.3)},
       {{25, 43, "Hi. there", {0, 5}}}},
      {"standard: a sentence of 16 characters closes it",
       0,
       {word("abcdefghijklmno.", 1.0, 1.1), word("x", 1.2, 1.3)},
       {{25, 30, "abcdefghijklmno.", {0}}, {30, 48, "x", {0}}}},
      {"short and big: at most three words",
       1,
       {word("a", 1.0, 1.1), word("b", 1.1, 1.2), word("c", 1.2, 1.3), word("d", 1.3, 1.4)},
       {{25, 33, "a b c", {0, 3, 5}}, {33, 40, "d", {0}}}},
      {"short and big: no word joins past 18 characters",
       1,
       {word("abcdefghij", 1.0, 1.1), word("klmnopqr", 1.1, 1.2)},
       {{25, 28, "abcdefghij", {0}}, {28, 35, "klmnopqr", {0}}}},
      {"a word longer than a caption stands alone on one line",
       1,
       {word("a", 1.0, 1.1), word("abcdefghijklmnopqrstuvwxyz", 1.1, 1.2), word("b", 1.2, 1.3)},
       {{25, 28, "a", {0}}, {28, 30, "abcdefghijklmnopqrstuvwxyz", {0}}, {30, 38, "b", {0}}}},
      {"an unsure word with an inner space: two words on one frame, both unsure",
       0,
       {word("in", 1.0, 1.1), word(" New York ", 1.2, 1.4, 0.3), word("now", 1.5, 1.6, 0.39)},
       {{25, 43, "in New York now", {0, 5, 5, 13}, {1, 2, 3}}}},
      {"overlapping word times: the next caption starts where the last one ends",
       1,
       {word("Stop.", 1.0, 2.0), word("Go", 1.5, 1.6)},
       {{25, 50, "Stop.", {0}}, {50, 51, "Go", {0}}}},
      {"blank words make no item but still close by count",
       1,
       {word(" ", 1.0, 1.1), word("", 1.1, 1.2), word("\t", 1.2, 1.3), word("a", 1.3, 1.4)},
       {{33, 40, "a", {0}}}},
      {"the span of a caption's words is capped",
       0,
       {word("a", 0.0, 1.0), word("b", 1.5, 3.0), word("c", 3.5, 4.1)},
       {{0, 75, "a b", {0, 38}}, {88, 105, "c", {0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SubtitleItem> items = captionItemsFromWords(c.words, FrameRate{25, 1}, captionFormat(c.format));
    // Must stop here on a mismatch, as the loop below indexes the expected items with the same k.
    // It also ends the whole test, so later cases don't run.
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t k = 0; k < items.size(); ++k) {
      const SubtitleItem& i = items[k];
      const Expected& e = c.items[k];
      EXPECT_EQ(i.start, e.start) << k;
      EXPECT_EQ(i.end, e.end) << k;
      EXPECT_EQ(i.text, QString::fromUtf8(e.text)) << k;
      EXPECT_EQ(i.words, e.words) << k;
      EXPECT_EQ(i.unsure, e.unsure) << k;
      EXPECT_EQ(i.madeBy, QStringLiteral("speech_recognition"));
      // Grouping leaves style and key words unset, so a caption fresh from recognition carries
      // neither.
      EXPECT_FALSE(i.hasOwnStyle);
      EXPECT_TRUE(i.key.isEmpty());
      // The length of a UUID written with hyphens and without braces.
      EXPECT_EQ(i.id.size(), 36);
      if (k > 0) {
        EXPECT_NE(i.id, items[k - 1].id);
      }
    }
  }
}

TEST(CaptionGrouping, TwoLinesAndWordEntries) {
  // Nine words, 43 characters: broken after the fourth word (costs 39, 33, 27, 23, 25, 30, 34, 39).
  const QString fox = QStringLiteral("The quick brown fox jumps over the lazy dog");
  // The text is longer than 32, so it is split where the longer line is shortest. The cost of a
  // break is that longer line's length: here 19 and 23 characters, so 23.
  EXPECT_EQ(balanceCaptionLines(fox, 32, 2), QStringLiteral("The quick brown fox\njumps over the lazy dog"));
  // With one line allowed the text stays whole, although its 43 characters exceed 32.
  EXPECT_EQ(balanceCaptionLines(fox, 32, 1), fox);
  // Runs of white space shrink to one space and the ends are trimmed, even when no break is
  // needed.
  EXPECT_EQ(balanceCaptionLines(QStringLiteral("  short\t text "), 32, 2), QStringLiteral("short text"));
  // A single word of 36 characters has no place to break, so it runs over the limit rather than
  // being cut.
  EXPECT_EQ(balanceCaptionLines(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"), 32, 2),
            QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
  // Equal costs: the shorter first line.
  EXPECT_EQ(balanceCaptionLines(QStringLiteral("aa bb cc"), 4, 2), QStringLiteral("aa\nbb cc"));

  // The end index is exclusive, so 0 to 3 covers all three words. The blank one adds no second
  // space.
  EXPECT_EQ(joinWords({word(" a ", 0, 1), word("", 0, 1), word("b", 0, 1)}, 0, 3), QStringLiteral("a b"));
  EXPECT_TRUE(joinWords({word("a", 0, 1)}, 1, 1).isEmpty());

  // A caption of two lines still has one word entry per word of its text.
  std::vector<TranscriptWord> words;
  double t = 0;
  for (const QString& w : fox.split(u' ')) {
    // Words start every 0.25 s and last 0.2 s, so the pauses of 0.05 s are far too short to split
    // the caption.
    words.push_back(TranscriptWord{w, qint64(t * 1e6), qint64((t + 0.2) * 1e6), 1.0});
    t += 0.25;
  }
  const std::vector<SubtitleItem> items = captionItemsFromWords(words, FrameRate{25, 1}, captionFormat(0));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, QStringLiteral("The quick brown fox\njumps over the lazy dog"));
  // The line break replaces a space and counts as a word separator, so the nine words keep nine
  // entries.
  EXPECT_EQ(items[0].words.size(), 9u);
  // The ninth word starts at 8 * 0.25 = 2.0 s, which is frame 50, and the item itself starts at
  // frame 0.
  EXPECT_EQ(items[0].words.back(), 50);
}

}  // namespace
}  // namespace kd
