// Setting a subtitle's text with its word times and unsure marks carried over.

#include <gtest/gtest.h>

#include "captions/subtitle_text_edit.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Builds an item that starts at 1000 while its word times start near 0, because word times are
// offsets from the item's start. The marks in unsure are indices into the words. The key list gets
// a value of its own, so a test can tell whether an edit of the text disturbed it.
SubtitleItem item(qint64 duration, const char* text, std::vector<qint64> words, std::vector<int> unsure = {}) {
  SubtitleItem i;
  i.id = QStringLiteral("x");
  i.start = 1000;
  i.end = 1000 + duration;
  i.text = QString::fromUtf8(text);
  i.words = std::move(words);
  i.unsure = std::move(unsure);
  i.key = QStringList{QStringLiteral("kept")};
  return i;
}

// Words found in both texts keep their time and mark. New words share the gap evenly and carry no
// mark. In "see you soon", the gap runs from 8 to the end at 40, so "soon" gets 8 + 32 / 2 = 24.
// When words are replaced, the gap opens at the first replaced word: "New York" for "NY" runs from
// 10 to 30 and gets 10 and 20.
TEST(SubtitleTextEdit, CarriesTimesAndMarks) {
  const struct {
    const char* name;
    SubtitleItem before;
    const char* text;
    std::vector<qint64> words;
    // Expected marks are sorted and without duplicates: {2, 0, 2} becomes {0, 2}. An index moves
    // with its word, so removing "b" turns mark 2 into 1.
    std::vector<int> unsure;
  } cases[] = {
      {"a typo fixed keeps the time, drops the mark", item(30, "the quik fox", {0, 10, 20}, {0, 1, 2}),
       "the quick fox", {0, 10, 20}, {0, 2}},
      {"capitals and punctuation only", item(30, "hello there", {0, 10}, {0}), "Hello! there", {0, 10}, {0}},
      {"appended", item(40, "see you", {0, 8}), "see you soon", {0, 8, 24}, {}},
      {"prepended", item(40, "world", {9}), "hello world", {4, 9}, {}},
      {"removed", item(40, "a b c", {0, 5, 9}, {2}), "a c", {0, 9}, {1}},
      {"the same text", item(40, "a b c", {0, 5, 9}, {2, 0, 2}), "a b c", {0, 5, 9}, {0, 2}},
      {"cleared", item(40, "a b c", {0, 5, 9}, {1}), "", {}, {}},
      {"times that did not fit are dropped, marks carried", item(40, "a b c", {0, 5}, {2}), "a b c d", {}, {2}},
      {"no times", item(40, "a b", {}, {0}), "a b", {}, {0}},
      {"a zero-length item spreads as one frame", item(0, "a", {0}), "a b", {0, 0}, {}},
      {"two words replace one", item(40, "in NY now", {0, 10, 30}), "in New York now", {0, 10, 20, 30}, {}},
      {"the middle rewritten", item(100, "a b c d e", {0, 20, 40, 60, 80}, {1, 4}), "a x e", {0, 20, 80}, {2}},
      {"a repeated word pairs with its first place", item(40, "a", {5}), "a a", {5, 22}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SubtitleItem i = c.before;
    setSubtitleItemText(i, QString::fromUtf8(c.text));
    EXPECT_EQ(i.text, QString::fromUtf8(c.text));
    EXPECT_EQ(i.words, c.words);
    EXPECT_EQ(i.unsure, c.unsure);
    EXPECT_EQ(i.start, c.before.start);
    EXPECT_EQ(i.end, c.before.end);
    EXPECT_EQ(i.key, c.before.key);
  }
  // The text is stored unaltered.
  SubtitleItem i = item(40, "a", {0});
  // Spaces and the line break do not count as words, so the single word still matches and keeps
  // its time.
  setSubtitleItemText(i, QStringLiteral("  a \n"));
  EXPECT_EQ(i.text, QStringLiteral("  a \n"));
  EXPECT_EQ(i.words, (std::vector<qint64>{0}));
}

TEST(SubtitleTextEdit, ALongPasteIsCapped) {
  // 3 000 old words against 3 000 new ones between a common start and end: 9 M cells, above the cap.
  QStringList oldWords{QStringLiteral("start")}, newWords{QStringLiteral("start")};
  std::vector<qint64> times{0};
  for (int k = 0; k < 3000; ++k) {
    oldWords << QStringLiteral("o%1").arg(k);
    newWords << QStringLiteral("n%1").arg(k);
    times.push_back(k + 1);
  }
  oldWords << QStringLiteral("end");
  newWords << QStringLiteral("end");
  times.push_back(3001);
  // The text is left empty here and joined from the list afterwards. The 3002 times match the 3002
  // words one for one.
  SubtitleItem i = item(5000, "", times, {0, 5, 3001});
  i.text = oldWords.join(u' ');
  setSubtitleItemText(i, newWords.join(u' '));
  EXPECT_TRUE(i.words.empty());
  // The common first and last words keep marks 0 and 3001. Mark 5 sat on "o4" in the unpaired
  // middle and is lost, and the times are dropped as a whole.
  EXPECT_EQ(i.unsure, (std::vector<int>{0, 3001}));

  // Just below the cap the middle is still paired.
  SubtitleItem small = item(5000, "", {0, 1, 2, 3}, {1});
  small.text = QStringLiteral("a b c d");
  setSubtitleItemText(small, QStringLiteral("a b x d"));
  EXPECT_EQ(small.words, (std::vector<qint64>{0, 1, 2, 3}));
  EXPECT_EQ(small.unsure, (std::vector<int>{1}));
}

}  // namespace
}  // namespace kd
