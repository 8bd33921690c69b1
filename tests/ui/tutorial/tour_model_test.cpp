// The tour's model: tallies, step completion and its own edits, on small hand-made sequences.

#include <gtest/gtest.h>

#include "model/project.h"
#include "ui/tutorial/tour_model.h"

namespace kd {
namespace {

// Builds small sequences by hand and checks the tour's rules on them: where to cut, which clip to
// use, how a title is laid over the footage, and when a step counts as done. The helpers make
// clips and tracks straight in memory, without a document or a window, so a case reads as plain
// frame numbers. The tallies taken from a project feed the step table, which compares a tally from
// the start of a step with a later one. The edits run on a sequence in place, and their return
// value tells whether anything changed.
Clip makeClip(const QString& id, ClipKind kind, qint64 start, qint64 duration) {
  Clip c;
  c.id = id;
  c.kind = kind;
  c.start = start;
  c.duration = duration;
  return c;
}

// Video tracks get indices 0 to count - 1, and one audio track is added, so audioTracks[0] exists
// in each test.
Sequence sequenceWithVideoTracks(int count) {
  Sequence s;
  for (int i = 0; i < count; ++i) s.addTrack(TrackKind::Video);
  s.addTrack(TrackKind::Audio);
  return s;
}

// The clip covers frames 30 to 119. A playhead inside it, such as 50, is the cut itself. At 30 a
// cut would leave nothing on the left, so the middle is taken, 30 + 90 / 2 = 75, just as for a
// playhead outside the clip at 0 or 500. Without media clips the answer is -1.
TEST(TourModel, CutFrameFollowsThePlayheadInsideTheClip) {
  Sequence s = sequenceWithVideoTracks(1);
  s.videoTracks[0].clips = {makeClip("a", ClipKind::Media, 30, 90)};
  struct Case { qint64 playhead, expected; };
  for (const Case c : {Case{30, 75}, Case{50, 50}, Case{500, 75}, Case{0, 75}}) {
    EXPECT_EQ(tourCutFrame(s, c.playhead), c.expected) << "playhead " << c.playhead;
  }
  EXPECT_EQ(tourCutFrame(sequenceWithVideoTracks(2), 10), -1);
}

TEST(TourModel, ClipAtPicksTheCoveringOrEarliestMediaClip) {
  Sequence s = sequenceWithVideoTracks(2);
  // A title on V1 does not make V1 the footage track; the footage is on V2.
  s.videoTracks[0].clips = {makeClip("t", ClipKind::Text, 0, 500)};
  s.videoTracks[1].clips = {makeClip("b", ClipKind::Media, 20, 10), makeClip("c", ClipKind::Media, 40, 10)};
  // Frame 45 lies in "c" (40 to 49). Frame 35 falls in the gap after "b" ends at 30, so the
  // earliest media clip is the answer.
  EXPECT_EQ(tourClipAt(s, 45), "c");
  EXPECT_EQ(tourClipAt(s, 35), "b");
  EXPECT_EQ(tourClipAt(sequenceWithVideoTracks(1), 0), QString());
}

// The footage is two adjoining clips, 10 to 100 and 100 to 200, with the title on the same track
// behind them at 300. V2 starts empty, so it can take the title unless a test fills it.
class PlaceTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    seq = sequenceWithVideoTracks(2);
    seq.videoTracks[0].clips = {makeClip("m1", ClipKind::Media, 10, 90), makeClip("m2", ClipKind::Media, 100, 100),
                                makeClip("t", ClipKind::Text, 300, 150)};
    seq.videoTracks[0].clips[2].text.text = "Hello";
  }
  Sequence seq;
};

// The title leaves V1 and starts where the footage starts, at 10. Its 150 frames end at 160,
// before the footage ends at 200, so the length stays. The second call must return false, or a
// repeated call would count as a fresh edit.
TEST_F(PlaceTitle, MovesTheTitleOverTheFootageOnTheNextTrack) {
  ASSERT_TRUE(placeTourTitle(seq, "t"));
  ASSERT_EQ(seq.videoTracks[0].clips.size(), 2U);
  ASSERT_EQ(seq.videoTracks[1].clips.size(), 1U);
  const Clip& t = seq.videoTracks[1].clips[0];
  EXPECT_EQ(t.id, "t");
  EXPECT_EQ(t.start, 10);
  EXPECT_EQ(t.duration, 150);
  EXPECT_EQ(t.text.text, "Hello");
  // Already in place: nothing more to do.
  EXPECT_FALSE(placeTourTitle(seq, "t"));
}

TEST_F(PlaceTitle, ALongTitleIsCutToTheFootage) {
  seq.videoTracks[0].clips[2].duration = 250;
  ASSERT_TRUE(placeTourTitle(seq, "t"));
  // From 10 the title would run to 260, but the footage ends at 200, which leaves 200 - 10 = 190
  // frames.
  EXPECT_EQ(seq.videoTracks[1].clips[0].duration, 190);
}

// The title needs frames 10 to 160. "x" at 50 to 70 blocks V2, and "y" at 0 to 20 overlaps the
// first ten frames on V3, so neither track is free. The whole sequence is compared, which also
// shows that the title was not taken off V1 before the search failed.
TEST_F(PlaceTitle, NoFreeTrackChangesNothing) {
  seq.addTrack(TrackKind::Video);
  seq.videoTracks[1].clips = {makeClip("x", ClipKind::Media, 50, 20)};
  seq.videoTracks[2].clips = {makeClip("y", ClipKind::Element, 0, 20)};
  const Sequence before = seq;
  EXPECT_FALSE(placeTourTitle(seq, "t"));
  EXPECT_TRUE(seq == before);
  EXPECT_FALSE(placeTourTitle(seq, "missing"));
}

TEST_F(PlaceTitle, InsertsInStartOrderOnTheTarget) {
  // Both clips begin after the title would end at 160, so a track that already holds clips still
  // counts as free. The title has to go in front of them to keep the track sorted by start.
  seq.videoTracks[1].clips = {makeClip("late", ClipKind::Element, 400, 20), makeClip("later", ClipKind::Element, 600, 20)};
  ASSERT_TRUE(placeTourTitle(seq, "t"));
  ASSERT_EQ(seq.videoTracks[1].clips.size(), 3U);
  EXPECT_EQ(seq.videoTracks[1].clips[0].id, "t");
}

TEST(TourModel, TallyCountsOnlyVideoTracksAndAdjustmentClipsAddOne) {
  Project p;
  p.sequence = sequenceWithVideoTracks(1);
  p.media.resize(2);
  // A media clip on an audio track is not footage in the tally. With media in the bin but no clip
  // on a video track, the first open step is 1, counted from zero.
  p.sequence.audioTracks[0].clips = {makeClip("a", ClipKind::Media, 0, 10)};
  TourTally tally = tourTally(p);
  EXPECT_EQ(tally.mediaCount, 2);
  EXPECT_EQ(tally.mediaClipCount, 0);
  EXPECT_EQ(tally.firstStep(), 1);

  Clip adjustment = makeClip("adj", ClipKind::Adjustment, 0, 10);
  adjustment.addEffect("glitch", {});
  adjustment.addEffect("blur", {});
  Clip title = makeClip("t", ClipKind::Text, 20, 10);
  title.addEffect("glow", {});
  title.addEffect("echo", {}, /*audio=*/true);
  p.sequence.videoTracks[0].clips = {adjustment, title};
  tally = tourTally(p);
  // The adjustment clip counts 1 for itself and 2 for its effects, and the title adds 1 for
  // "glow". The "echo" effect is an audio effect and stays out, so the sum is 4.
  EXPECT_EQ(tally.effectCount, 4);
  EXPECT_EQ(tally.titleCount, 1);
  // The title was never given any words here, so the tally shows "Title" for it.
  EXPECT_EQ(tally.titleTexts, QStringList{"Title"});
}

// Steps 0 and 1 look at what is there now, so a project that already has media passes them at
// once. Steps 3, 4 and 6 need a count higher than at the start: two titles before and two now is
// not enough, three is. Step 5 needs changed words and a confirmation together. Step 8 lies past
// the last step and is not done whatever the flags say.
TEST(TourModel, StepDoneTable) {
  TourTally start;
  start.mediaCount = 1;
  start.mediaClipCount = 1;
  start.titleCount = 2;
  start.titleTexts = {"A", "B"};
  start.effectCount = 0;
  TourTally more = start;
  more.mediaClipCount = 2;
  more.titleCount = 3;
  more.effectCount = 1;
  TourTally renamed = start;
  renamed.titleTexts = {"A", "Mine"};
  // The tally is held by reference, so start, more and renamed have to outlive the table.
  struct Case { int step; const TourTally& now; bool played, exported, confirmed, done; };
  const Case cases[] = {
      {0, start, false, false, false, true},    {1, start, false, false, false, true},
      {2, start, false, false, false, false},   {2, start, true, false, false, true},
      {3, start, true, true, true, false},      {3, more, false, false, false, true},
      {4, more, false, false, false, true},     {5, start, false, false, true, false},
      {5, renamed, false, false, false, false}, {5, renamed, false, false, true, true},
      {6, start, false, false, false, false},   {6, more, false, false, false, true},
      {7, more, false, false, false, false},    {7, start, false, true, false, true},
      {8, more, true, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tourStepDone(c.step, start, c.now, c.played, c.exported, c.confirmed), c.done) << "step " << c.step;
  }
}

TEST(TourModel, LatestTitleAndSettingItsWords) {
  Sequence s = sequenceWithVideoTracks(2);
  s.videoTracks[0].clips = {makeClip("t1", ClipKind::Text, 50, 10)};
  s.videoTracks[1].clips = {makeClip("t2", ClipKind::Text, 50, 10)};
  ASSERT_NE(latestTitleClip(s), nullptr);
  // Both titles start at frame 50, and the tie goes to the one on the higher track.
  EXPECT_EQ(latestTitleClip(s)->id, "t2");
  EXPECT_EQ(latestTitleClip(sequenceWithVideoTracks(1)), nullptr);
  EXPECT_TRUE(setTitleText(s, "t1", "My words"));
  EXPECT_EQ(s.videoTracks[0].clips[0].text.text, "My words");
  // An id that matches no title gives false.
  EXPECT_FALSE(setTitleText(s, "none", "x"));
}

// The cut stays, so "l" keeps its 40 frames and "r" is still a clip of its own. The video effect,
// the title and the adjustment clip go. The audio effects stay on both the video track and the
// audio track, so the two versions differ in picture but not in sound.
TEST(TourModel, BeforeProjectDropsTheTourAdditionsOnly) {
  Project p;
  p.sequence = sequenceWithVideoTracks(2);
  Clip left = makeClip("l", ClipKind::Media, 0, 40);
  left.addEffect("glitch", {});
  left.addEffect("denoise", {}, /*audio=*/true);
  Clip right = makeClip("r", ClipKind::Media, 40, 50);
  p.sequence.videoTracks[0].clips = {left, right};
  p.sequence.videoTracks[1].clips = {makeClip("t", ClipKind::Text, 0, 90), makeClip("adj", ClipKind::Adjustment, 0, 90)};
  p.sequence.audioTracks[0].clips = {makeClip("a", ClipKind::Media, 0, 90)};
  p.sequence.audioTracks[0].clips[0].addEffect("denoise", {}, true);

  const Project before = tourBeforeProject(p);
  ASSERT_EQ(before.sequence.videoTracks[0].clips.size(), 2U);
  EXPECT_EQ(before.sequence.videoTracks[0].clips[0].duration, 40);
  EXPECT_TRUE(before.sequence.videoTracks[0].clips[0].effects.empty());
  EXPECT_EQ(before.sequence.videoTracks[0].clips[0].audioEffects.size(), 1U);
  EXPECT_TRUE(before.sequence.videoTracks[1].clips.empty());
  EXPECT_TRUE(before.sequence.audioTracks == p.sequence.audioTracks);
  // The source project is untouched.
  EXPECT_EQ(p.sequence.videoTracks[1].clips.size(), 2U);
}

}  // namespace
}  // namespace kd
