#include <gtest/gtest.h>

#include "ml/speech/transcript_placement.h"
#include "support/qstring_printer.h"
#include "transcript_fixtures.h"

namespace kd {

void PrintTo(const WordPlacement& p, std::ostream* os) {
  *os << "{" << p.clipId.toStdString() << ", " << p.startFrame << ", " << p.endFrame << "}";
}

namespace {

using test::audioSequence;
using test::mediaClip;
using test::wordFrames;
using test::wordUs;

const WordPlacement kUnplaced{};

WordPlacement place(const Sequence& seq, const TranscriptWord& word) {
  return wordRangesToTimeline(seq, seq.audioTracks[0].id, QStringLiteral("m"), {word}).front();
}

TEST(WordPlacement, FramesWhoseMiddlesLieInTheWord) {
  struct Case {
    const char* what;
    FrameRate rate;
    Clip clip;
    TranscriptWord word;
    WordPlacement expected;
  };
  const Clip at100 = mediaClip("c", 100, 30);
  const Clip inAtOne = mediaClip("c", 0, 3, 1000000);
  Clip reversed = at100;
  reversed.reverse = true;
  const Clip empty = mediaClip("c", 100, 0);
  const Case cases[] = {
      {"three frame middles", {30, 1}, at100, wordUs(0, 100000), {"c", 100, 103}},
      {"no middle: nearest one", {30, 1}, at100, wordUs(40000, 45000), {"c", 101, 102}},
      {"exact tie takes the later frame", {25, 1}, at100, wordUs(39000, 41000), {"c", 101, 102}},
      {"midpoint on the stretch's start", {30, 1}, inAtOne, wordUs(990000, 1010000), {"c", 0, 1}},
      {"midpoint on the stretch's end", {30, 1}, inAtOne, wordUs(1090000, 1110000), kUnplaced},
      {"outside every clip", {30, 1}, at100, wordUs(5000000, 6000000), kUnplaced},
      {"reversed clip", {30, 1}, reversed, wordUs(0, 100000), kUnplaced},
      {"clip of no frames", {30, 1}, empty, wordUs(0, 100000), kUnplaced},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place(audioSequence({c.clip}, c.rate), c.word), c.expected) << c.what;
  }
}

TEST(WordPlacement, OnlyClipsOfTheMediaOnTheTrackAndTheEarliestWins) {
  // The same stretch plays twice; a clip of other media and one on another track play it too.
  Sequence seq = audioSequence({mediaClip("other", 0, 30, 0, "x"), mediaClip("late", 100, 30),
                                mediaClip("early", 40, 30)});
  seq.videoTracks[0].clips.push_back(mediaClip("picture", 0, 30));
  EXPECT_EQ(place(seq, wordUs(0, 100000)), (WordPlacement{"early", 40, 43}));
  EXPECT_EQ(wordRangesToTimeline(seq, seq.videoTracks[0].id, "m", {wordUs(0, 100000)}).front(),
            (WordPlacement{"picture", 0, 3}));
  EXPECT_EQ(wordRangesToTimeline(seq, "no such track", "m", {wordUs(0, 100000)}).front(), kUnplaced);
  EXPECT_EQ(wordRangesToTimeline(seq, seq.audioTracks[0].id, "", {wordUs(0, 100000)}).front(), kUnplaced);
}

TEST(WordPlacement, SpeedAndInPointMoveTheWord) {
  Clip fast = mediaClip("c", 10, 30, 1000000);
  fast.speed = 2.0;
  // Source 2.0 to 2.5 s is 1.0 to 1.5 s after the in-point, 15 to 22.5 frames at double speed.
  EXPECT_EQ(place(audioSequence({fast}), wordUs(2000000, 2500000)), (WordPlacement{"c", 25, 32}));
}

TEST(FindPauses, GapsBetweenPlacedWordsOfOneClip) {
  const auto pausesOf = [](const Sequence& seq, const std::vector<TranscriptWord>& words, qint64 shortest) {
    return findPauses(seq, seq.audioTracks[0].id, "m", words, shortest);
  };
  const Sequence one = audioSequence({mediaClip("c", 0, 300)});
  // Touching words never pause, even when any gap would count.
  EXPECT_TRUE(pausesOf(one, {wordFrames(0, 10), wordFrames(10, 20)}, 0).empty());
  EXPECT_TRUE(pausesOf(one, {wordFrames(0, 10), wordFrames(10, 20)}, -5).empty());
  EXPECT_EQ(pausesOf(one, {wordFrames(0, 10), wordFrames(11, 20)}, 0),
            (std::vector<TranscriptPause>{{0, "c", 10, 11}}));
  // A word that overlaps the one before makes a backward gap, no pause.
  EXPECT_TRUE(pausesOf(one, {wordFrames(0, 10), wordFrames(5, 20)}, 1).empty());
  // An unplaced word between two placed ones is passed over.
  EXPECT_EQ(pausesOf(one, {wordFrames(0, 10), wordFrames(900, 910), wordFrames(40, 50)}, 30),
            (std::vector<TranscriptPause>{{0, "c", 10, 40}}));
  EXPECT_TRUE(pausesOf(one, {wordFrames(0, 10), wordFrames(39, 50)}, 30).empty());

  // The same two words on two clips with a gap between the clips: no pause.
  const Sequence two = audioSequence({mediaClip("a", 0, 10), mediaClip("b", 50, 100, 1000000)});
  EXPECT_TRUE(pausesOf(two, {wordFrames(0, 10), wordFrames(30, 40)}, 1).empty());
}

// Words stored in order look only at the words that can reach each clip: the same placements as the
// words tried one by one on every clip (here: the same words out of order, which take that path).
TEST(WordPlacement, WordsInOrderArePlacedAsWhenEachIsTriedOnEveryClip) {
  Clip ramped = mediaClip("ramped", 300, 90, 6000000);
  ramped.speedRamp = {{0, 0.5}, {89, 2.0}};
  Clip fast = mediaClip("fast", 200, 60, 2000000);
  fast.speed = 2.0;
  const Sequence seq = audioSequence({mediaClip("a", 0, 60, 500000), mediaClip("again", 100, 30, 1000000), fast,
                                      ramped, mediaClip("short", 400, 1, 9000000)});
  std::vector<TranscriptWord> ordered;
  for (qint64 at = 0; at < 12000000; at += 37000) ordered.push_back(wordUs(at, at + 1000 + (at / 37000) % 7 * 30000));
  ordered.push_back(wordUs(11990000, 11990000));  // a word of no length at the very end
  std::vector<TranscriptWord> reversed(ordered.rbegin(), ordered.rend());
  const std::vector<WordPlacement> fast_ = wordRangesToTimeline(seq, seq.audioTracks[0].id, QStringLiteral("m"), ordered);
  const std::vector<WordPlacement> slow = wordRangesToTimeline(seq, seq.audioTracks[0].id, QStringLiteral("m"), reversed);
  ASSERT_EQ(fast_.size(), slow.size());
  int placed = 0;
  for (std::size_t i = 0; i < fast_.size(); ++i) {
    EXPECT_EQ(fast_[i], slow[slow.size() - 1 - i]) << "word " << i;
    placed += fast_[i].placed() ? 1 : 0;
  }
  EXPECT_GT(placed, 100);
}

}  // namespace
}  // namespace kd
