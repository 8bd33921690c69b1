/*
 * Checks the edits that take chosen words, or the surplus of pauses between words, out of a
 * sequence. The tests lay clips of media "m" on the audio track, run cutWords or shortenPauses,
 * then read the result from the clip spans, the played length or a new wordRangesToTimeline on the
 * same words. Words are given in source frames, which equal timeline frames for a clip at 0 with
 * in-point 0. A cut pulls what follows forward, so expected positions are net of the cuts before
 * them.
 */
#include <gtest/gtest.h>

#include "ml/speech/transcript_cuts.h"
#include "ml/speech/transcript_placement.h"
#include "model/invariants.h"
#include "support/qstring_printer.h"
#include "transcript_fixtures.h"

namespace kd {
namespace {

using test::audioSequence;
using test::evenWords;
using test::mediaClip;
using test::playedLength;
using test::wordFrames;

using Spans = std::vector<std::pair<qint64, qint64>>;

Spans spansOf(const Track& track) {
  Spans out;
  for (const Clip& c : track.clips) out.emplace_back(c.start, c.end());
  return out;
}

// Edits seq in place. The model invariants must hold after each call, also after one that cuts
// nothing.
int cut(Sequence& seq, const std::vector<TranscriptWord>& words, const QList<int>& indices) {
  const int cuts = cutWords(seq, seq.audioTracks[0].id, "m", words, indices);
  EXPECT_EQ(checkSequenceInvariants(seq), QString());
  return cuts;
}

TEST(CutWords, NeighbouringChosenWordsGoAsOneStretchUnlessAWordBetweenStillPlays) {
  std::vector<TranscriptWord> words = evenWords(10);
  Sequence seq = audioSequence({mediaClip("c", 0, 300)});
  // Words 3-4 are [45, 69), word 6 is [90, 99); word 5 between them still plays.
  EXPECT_EQ(cut(seq, words, {6, 3, 4}), 2);
  EXPECT_EQ(playedLength(seq), 300 - 24 - 9);
  // Placing the same words anew shows what still plays: word 5 began at 75 and moves by the 24
  // frames cut before it to 51, six frames after the cut at 45.
  const std::vector<WordPlacement> after = wordRangesToTimeline(seq, seq.audioTracks[0].id, "m", words);
  EXPECT_FALSE(after[3].placed());
  EXPECT_FALSE(after[6].placed());
  EXPECT_EQ(after[5].startFrame, 45 + 6);  // what lay between the cuts stays

  // Word 5 plays nowhere: one cut from word 3's start to word 6's end, the pauses with it.
  words[5] = wordFrames(5000, 5009);
  Sequence gone = audioSequence({mediaClip("c", 0, 300)});
  EXPECT_EQ(cut(gone, words, {3, 4, 6}), 1);
  // Frames 45 to 99 go, 54 in all, so the end moves from 300 to 246.
  EXPECT_EQ(spansOf(gone.audioTracks[0]), (Spans{{0, 45}, {45, 246}}));
}

TEST(CutWords, WordsOnTouchingClipsTakeTheClipEndsBetweenThem) {
  const std::vector<TranscriptWord> words = evenWords(14);
  // Clip a ends at 160 after word 10 ([150, 159)); clip b starts there with word 11 at its start.
  Sequence seq = audioSequence({mediaClip("a", 0, 160), mediaClip("b", 160, 40, 5500000)});
  // Two cuts although the removed frames touch, [150, 160) in a and [160, 169) in b. Frame 159,
  // the pause after word 10, goes too, and b keeps 31 of its 40 frames.
  EXPECT_EQ(cut(seq, words, {10, 11}), 2);
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 150}, {150, 181}}));
  EXPECT_EQ(seq.audioTracks[0].clips[1].sourceInUs, 5800000);  // word 11's end
}

TEST(CutWords, AStretchPlayedTwiceLosesTheWordInBothPlaces) {
  const std::vector<TranscriptWord> words = evenWords(4);
  Sequence seq = audioSequence({mediaClip("a", 0, 60), mediaClip("b", 100, 60)});
  EXPECT_EQ(cut(seq, words, {1}), 2);
  EXPECT_EQ(playedLength(seq), 120 - 18);
  // Each clip loses [15, 24) of its source. Clip b now starts 9 frames earlier, at 91, so the gap
  // of 40 frames between the clips stays.
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 15}, {15, 51}, {91, 106}, {106, 142}}));
}

TEST(CutWords, IndicesThatCutNothing) {
  std::vector<TranscriptWord> words = evenWords(6);
  words[5] = wordFrames(5000, 5009);  // plays nowhere
  const Sequence fresh = audioSequence({mediaClip("c", 0, 300)});
  // Index 6 is one past the last word; 5 is in range but its word has no placement.
  for (const QList<int>& indices : {QList<int>{}, QList<int>{-1}, QList<int>{6, 99}, QList<int>{5, 5, -3}}) {
    Sequence seq = fresh;
    EXPECT_EQ(cut(seq, words, indices), 0) << indices.size();
    EXPECT_EQ(seq, fresh);
  }
  Sequence seq = fresh;
  EXPECT_EQ(cut(seq, words, {2, 2, -1, 5, 40}), 1);
  EXPECT_EQ(playedLength(seq), 291);
  Sequence again = seq;
  EXPECT_EQ(cut(again, words, {2}), 0);  // already cut
  EXPECT_EQ(again, seq);
}

TEST(CutWords, LinkedPictureLosesTheSameFramesAndEveryTrackCloses) {
  const std::vector<TranscriptWord> words = evenWords(10);
  Sequence seq = audioSequence({mediaClip("sound", 0, 150), mediaClip("music", 150, 60, 0, "x")});
  seq.audioTracks[0].clips[0].linkId = "L";
  seq.audioTracks[0].clips[1].linkId = "M";
  Clip picture = mediaClip("picture", 0, 150);
  picture.linkId = "L";
  Clip title = mediaClip("title", 150, 60, 0, "t");
  title.linkId = "M";
  seq.videoTracks[0].clips = {picture, title};
  EXPECT_EQ(cut(seq, words, {2}), 1);
  // The picture is split where its linked sound is, losing [30, 39). Title and music both move
  // from 150 to 141, so the second linked pair stays aligned as well.
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 30}, {30, 141}, {141, 201}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 30}, {30, 141}, {141, 201}}));
}

TEST(CutWords, ClipsCutAreNamedBeforehandForTheLockCheck) {
  const std::vector<TranscriptWord> words = evenWords(14);
  const Sequence seq = audioSequence({mediaClip("a", 0, 160), mediaClip("b", 160, 40, 5500000)});
  EXPECT_EQ(clipsCutByWords(seq, seq.audioTracks[0].id, "m", words, {10, 11}), (QSet<QString>{"a", "b"}));
  EXPECT_EQ(clipsCutByWords(seq, seq.audioTracks[0].id, "m", words, {1}), (QSet<QString>{"a"}));
  EXPECT_TRUE(clipsCutByWords(seq, seq.audioTracks[0].id, "m", words, {-1}).isEmpty());
}

// Two words: the earlier ends at frame 200, the later plays [260, 270).
std::vector<TranscriptWord> pauseWords(qint64 laterStart) {
  // The pause between the words is laterStart - 200 frames: 60 for 260, 29 for 229.
  return {wordFrames(0, 200), wordFrames(laterStart, laterStart + 10)};
}

TEST(ShortenPauses, KeepsHalfAfterTheEarlierWordAndHalfBeforeTheLater) {
  struct Case {
    qint64 laterStart, kept;
    int shortened;
    qint64 laterStartAfter;
  };
  const Case cases[] = {
      {260, 9, 1, 209},  // 5 frames stay after the earlier word, 4 before the later: 51 go
      {260, 8, 1, 208},
      {209, 9, 0, 209},  // a pause of the kept length stays
      {260, -1, 1, 200}, // below 0: the whole pause goes
  };
  for (const Case& c : cases) {
    const std::vector<TranscriptWord> words = pauseWords(c.laterStart);
    Sequence seq = audioSequence({mediaClip("c", 0, 400), mediaClip("after", 400, 30, 0, "x")});
    EXPECT_EQ(shortenPauses(seq, seq.audioTracks[0].id, "m", words, 1, c.kept), c.shortened) << c.kept;
    const auto placed = wordRangesToTimeline(seq, seq.audioTracks[0].id, "m", words);
    EXPECT_EQ(placed[0].endFrame, 200);
    EXPECT_EQ(placed[1].startFrame, c.laterStartAfter) << c.kept;
    // The clip behind moves by what was cut: 51 frames in the first case, from 400 to 349.
    EXPECT_EQ(seq.audioTracks[0].clips.back().start, 400 - (c.laterStart - c.laterStartAfter));
  }
  Sequence seq = audioSequence({mediaClip("c", 0, 400)});
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 400}}));
  EXPECT_EQ(shortenPauses(seq, seq.audioTracks[0].id, "m", pauseWords(260), 1, 9), 1);
  // Placements show only how much of the pause is kept; the spans show where the cut fell: [205,
  // 256), 5 frames after the earlier word and 4 before the later.
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 205}, {205, 349}}));
  // Shorter than the shortest pause asked for: nothing.
  Sequence shortOnes = audioSequence({mediaClip("c", 0, 400)});
  EXPECT_EQ(shortenPauses(shortOnes, shortOnes.audioTracks[0].id, "m", pauseWords(229), 30, 9), 0);
}

TEST(ShortenPauses, EveryPauseOfTheClipShortensLatestFirst) {
  const std::vector<TranscriptWord> words = {wordFrames(0, 10), wordFrames(50, 60), wordFrames(100, 110)};
  Sequence seq = audioSequence({mediaClip("c", 0, 200)});
  EXPECT_EQ(clipsCutByPauses(seq, seq.audioTracks[0].id, "m", words, 30, 9), (QSet<QString>{"c"}));
  EXPECT_EQ(shortenPauses(seq, seq.audioTracks[0].id, "m", words, 30, 9), 2);
  const auto placed = wordRangesToTimeline(seq, seq.audioTracks[0].id, "m", words);
  // Each pause of 40 frames keeps 9 and loses 31. Word 1 moves by one cut from 50 to 19, word 2 by
  // both from 100 to 38.
  EXPECT_EQ(placed[1].startFrame, 19);
  EXPECT_EQ(placed[2].startFrame, 38);
  EXPECT_EQ(playedLength(seq), 200 - 31 - 31);
}

}  // namespace
}  // namespace kd
