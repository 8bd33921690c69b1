// Unsure words of a sequence, replacing and deleting words, and changes everywhere.

#include <gtest/gtest.h>

#include "captions/unsure_words.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Both lists go by word position: words holds a start time per word and unsure holds indexes from
// 0. Either may be left empty.
SubtitleItem item(const char* id, qint64 start, const char* text, std::vector<qint64> words = {},
                  std::vector<int> unsure = {}) {
  SubtitleItem i;
  i.id = QString::fromLatin1(id);
  i.start = start;
  i.end = start + 100;
  i.text = QString::fromUtf8(text);
  i.words = std::move(words);
  i.unsure = std::move(unsure);
  return i;
}

SubtitleTrack track(const char* id, std::vector<SubtitleItem> items) {
  SubtitleTrack t;
  t.id = QString::fromLatin1(id);
  t.items = std::move(items);
  return t;
}

TEST(UnsureWords, ListedInTimeOrder) {
  Sequence s;
  s.subtitleTracks.push_back(track("t1", {item("a", 0, "See you tomorrow", {}, {2, 0}), item("b", 200, "x y", {}, {1})}));
  s.subtitleTracks.push_back(track("t2", {item("c", 0, "one two three", {}, {5, 1, -1}), item("d", 100, "z", {}, {0})}));
  // Items are ordered by start time first and by track second, so "d" at 100 comes before "b" at
  // 200 although its track is later. Within an item the order of its unsure list stays, here 2
  // before 0. The indexes 5 and -1 lie outside the three words of "c" and are left out.
  const std::vector<UnsureWord> expected = {
      {"t1", "a", 2}, {"t1", "a", 0}, {"t2", "c", 1}, {"t2", "d", 0}, {"t1", "b", 1}};
  EXPECT_EQ(collectUnsureWords(s), expected);
  EXPECT_TRUE(collectUnsureWords(Sequence{}).empty());

  ASSERT_NE(findUnsureWordItem(s, expected[2]), nullptr);
  EXPECT_EQ(findUnsureWordItem(s, expected[2])->id, QStringLiteral("c"));
  const Sequence& constant = s;
  // Compares addresses: the lookup must return the item inside the sequence, not a copy.
  EXPECT_EQ(findUnsureWordItem(constant, expected[3]), &s.subtitleTracks[1].items[1]);
  // Stale names: the item is gone, or it lives on another track.
  s.subtitleTracks[1].items.pop_back();
  EXPECT_EQ(findUnsureWordItem(s, expected[3]), nullptr);
  EXPECT_EQ(findUnsureWordItem(s, UnsureWord{"t2", "a", 0}), nullptr);

  // The index 1 is listed twice, and clearing it removes both entries without touching the text.
  SubtitleItem i = item("a", 0, "a b c", {0, 1, 2}, {1, 2, 1});
  clearUnsureWord(i, 1);
  EXPECT_EQ(i.unsure, (std::vector<int>{2}));
  EXPECT_EQ(i.text, QStringLiteral("a b c"));
}

TEST(UnsureWords, ReplacingAndDeletingAWord) {
  // In the first case "NY" at index 3 becomes two words that both take its time, 12, so the unsure
  // index 4 moves to 5 and the mark on 3 goes. Deleting does the reverse: without word 1, index 2
  // becomes 1 and time 5 is dropped. A replacement of blanks alone counts as deleting. Spaces and
  // line breaks between untouched words stay as they were.
  const struct {
    SubtitleItem before;
    int index;
    const char* replacement;
    const char* text;
    std::vector<qint64> words;
    std::vector<int> unsure;
  } cases[] = {
      {item("", 0, "we met in NY today", {0, 5, 9, 12, 20}, {3, 4}), 3, "New York,", "we met in New York, today",
       {0, 5, 9, 12, 12, 20}, {5}},
      {item("", 0, "a b c", {0, 5, 9}, {2}), 1, "", "a c", {0, 9}, {1}},
      {item("", 0, "a b c", {0, 5, 9}, {0}), 2, "  \t", "a b", {0, 5}, {0}},
      {item("", 0, "a", {0}, {0}), 0, "", "", {}, {}},
      {item("", 0, "a  b\nc", {0, 5, 9}), 0, "x", "x  b\nc", {0, 5, 9}, {}},
      {item("", 0, "a b c", {0, 5}, {2}), 0, "x  y", "x y b c", {0, 5}, {3}},  // times that do not fit stay
      {item("", 0, "a b", {0, 5}, {1}), 2, "x", "a b", {0, 5}, {1}},        // outside the words: nothing
      {item("", 0, "a b", {0, 5}, {1}), -1, "x", "a b", {0, 5}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.text.toStdString() + " #" + std::to_string(c.index));
    SubtitleItem i = c.before;
    replaceSubtitleWord(i, c.index, QString::fromUtf8(c.replacement));
    EXPECT_EQ(i.text, QString::fromUtf8(c.text));
    EXPECT_EQ(i.words, c.words);
    EXPECT_EQ(i.unsure, c.unsure);
  }
}

TEST(UnsureWords, CountingAndReplacingEverywhere) {
  Sequence s;
  // Words match without regard to case or outer punctuation, so three match here and one on the
  // other track, four in all. "Hellos" is a different word.
  s.subtitleTracks.push_back(track("t1", {item("a", 0, "hello HELLO! (Hello) Hellos", {0, 1, 2, 3}, {1, 3})}));
  s.subtitleTracks.push_back(track("t2", {item("b", 0, "Hello, world")}));
  EXPECT_EQ(countWordEverywhere(s, QStringLiteral("Hello,")), 4);
  EXPECT_EQ(replaceWordEverywhere(s, QStringLiteral("hello"), QStringLiteral("Hi")), 4);
  EXPECT_EQ(s.subtitleTracks[0].items[0].text, QStringLiteral("Hi Hi! (Hi) Hellos"));
  // The mark on word 1 is cleared with its replacement, while the one on "Hellos" stays.
  EXPECT_EQ(s.subtitleTracks[0].items[0].unsure, (std::vector<int>{3}));
  EXPECT_EQ(s.subtitleTracks[1].items[0].text, QStringLiteral("Hi, world"));

  Sequence typo;
  typo.subtitleTracks.push_back(track("t", {item("a", 0, "Teh. teh cat", {0, 4, 8}, {0})}));
  // The exclamation mark of the replacement is dropped and each place keeps its own punctuation,
  // so "Teh." becomes "the." and "teh" becomes "the". One word replaces one word, so the times
  // stay the same.
  EXPECT_EQ(replaceWordEverywhere(typo, QStringLiteral("teh"), QStringLiteral("the!")), 2);
  EXPECT_EQ(typo.subtitleTracks[0].items[0].text, QStringLiteral("the. the cat"));
  EXPECT_EQ(typo.subtitleTracks[0].items[0].words, (std::vector<qint64>{0, 4, 8}));
  EXPECT_TRUE(typo.subtitleTracks[0].items[0].unsure.empty());

  // A replacement of several words, and one that deletes, keep later words and times in step.
  Sequence many;
  many.subtitleTracks.push_back(track("t", {item("a", 0, "NY and NY", {0, 4, 8}, {2})}));
  EXPECT_EQ(replaceWordEverywhere(many, QStringLiteral("ny"), QStringLiteral("New York")), 2);
  EXPECT_EQ(many.subtitleTracks[0].items[0].text, QStringLiteral("New York and New York"));
  // Both words of "New York" take the time of the "NY" they replace: 0 becomes 0, 0 and 8 becomes
  // 8, 8, with 4 for "and" between them.
  EXPECT_EQ(many.subtitleTracks[0].items[0].words, (std::vector<qint64>{0, 0, 4, 8, 8}));

  // A punctuation-only word has no core: it matches nothing and nothing changes.
  Sequence dashes;
  dashes.subtitleTracks.push_back(track("t", {item("a", 0, "so — it … was", {}, {1})}));
  // Comparing with a full copy also catches a change to the unsure marks, not just to the text.
  const Sequence before = dashes;
  EXPECT_EQ(countWordEverywhere(dashes, QStringLiteral("—")), 0);
  EXPECT_EQ(replaceWordEverywhere(dashes, QStringLiteral("—"), QStringLiteral("and")), 0);
  EXPECT_EQ(replaceWordEverywhere(dashes, QString(), QStringLiteral("and")), 0);
  EXPECT_EQ(dashes, before);
}

}  // namespace
}  // namespace kd
