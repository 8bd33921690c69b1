/*
 * Tests rollCut, which moves the cut between two touching clips, and slideClips, which moves a
 * clip while its neighbours grow and shrink to fit. Both return the number of frames really
 * applied, which may be smaller than requested, or 0 when nothing can move. The wrappers keep a
 * copy from before the edit and check the result against it.
 */
#include <gtest/gtest.h>

#include "model/ops/roll_slide.h"
#include "model/time_base.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

// "short" media is 60 frames long at 30 fps.
const MediaLengthLookup kMedia = test::lengthsOf({{"m", 600000000}, {"s", 600000000}, {"short", 2000000}});

// atEnd picks the cut at the clip's end, otherwise the one at its start. A negative delta moves
// the cut to the left.
qint64 roll(Sequence& seq, const QString& id, bool atEnd, qint64 delta) {
  const Sequence before = seq;
  const qint64 applied = ops::rollCut(seq, id, atEnd, delta, kMedia);
  EXPECT_TRUE(test::editLeftSound(before, seq, applied != 0));
  return applied;
}

qint64 slide(Sequence& seq, const QString& id, qint64 delta) {
  const Sequence before = seq;
  const qint64 applied = ops::slideClips(seq, id, delta, kMedia);
  EXPECT_TRUE(test::editLeftSound(before, seq, applied != 0));
  return applied;
}

// b's in-point lies 40 frames into its source, so its head can grow by 40 frames.
Clip withHeadRoom(Clip clip, qint64 frames) {
  clip.sourceInUs = framesToMicroseconds(FrameRate{30, 1}, frames);
  return clip;
}

TEST(RollCut, MovesTheCutAsFarAsBothClipsAllow) {
  struct Case {
    const char* name;
    QString id;
    bool atEnd;
    qint64 delta;
    qint64 applied;
    Spans spans;
  };
  // The cut starts at 50. Going right, b (30 frames) must keep one frame, so 100 becomes 29. Going
  // left, b grows into its 40 spare source frames, so -20 fits and -45 becomes -40.
  const std::vector<Case> cases = {
      {"right by more than the right clip", "a", true, 100, 29, {{0, 79}, {79, 80}}},
      {"from the right clip's start", "b", false, 100, 29, {{0, 79}, {79, 80}}},
      {"left into the right clip's spare head", "a", true, -20, -20, {{0, 30}, {30, 80}}},
      {"left past the right clip's source start", "b", false, -45, -40, {{0, 10}, {10, 80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence seq = sequenceOf({{clipAt("a", 0, 50), withHeadRoom(clipAt("b", 50, 30), 40)}});
    EXPECT_EQ(roll(seq, c.id, c.atEnd, c.delta), c.applied);
    EXPECT_EQ(spansOf(seq.videoTracks[0]), c.spans);
  }
}

TEST(RollCut, StopsWhereTheLeftClipsMediaEnds) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 50, "short"), clipAt("b", 50, 30)}});
  // a already uses 50 of the 60 frames in its media, so only 10 of the 20 requested remain.
  EXPECT_EQ(roll(seq, "a", true, 20), 10);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 60}, {60, 80}}));
}

TEST(RollCut, LinkedSoundCutMovesToo) {
  Sequence seq = sequenceOf({{linkedClip("a", 0, 50, "A"), linkedClip("b", 50, 30, "B")}},
                            {{linkedClip("as", 0, 50, "A", "s"), linkedClip("bs", 50, 30, "B", "s")}});
  EXPECT_EQ(roll(seq, "a", true, 12), 12);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 62}, {62, 80}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 62}, {62, 80}}));
}

TEST(RollCut, NothingToRoll) {
  // a and b touch at 50, but b ends at 80 and c starts at 90, so there is no cut after b.
  Sequence seq = sequenceOf({{clipAt("a", 0, 50), clipAt("b", 50, 30), clipAt("c", 90, 10)}});
  EXPECT_EQ(roll(seq, "gone", true, 5), 0);
  EXPECT_EQ(roll(seq, "a", false, -5), 0) << "no clip before a";
  EXPECT_EQ(roll(seq, "b", true, 5), 0) << "a gap after b";
  EXPECT_EQ(roll(seq, "a", true, 0), 0);
  // Locked last, since the lock would otherwise hide the reasons the calls above return 0.
  seq.videoTracks[0].locked = true;
  EXPECT_EQ(roll(seq, "a", true, 5), 0);
}

TEST(SlideClip, NeedsATouchingNeighbourOnBothSides) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 50), clipAt("b", 55, 30), clipAt("c", 85, 30)}});
  // b touches c but not a, whose end at 50 leaves a gap of 5. One open side is enough to refuse
  // both directions, even the slide that would just close the gap.
  EXPECT_EQ(slide(seq, "b", 5), 0);
  EXPECT_EQ(slide(seq, "b", -5), 0);
  EXPECT_EQ(slide(seq, "gone", 5), 0);
  Sequence touching = sequenceOf({{clipAt("a", 0, 50), clipAt("b", 50, 30), clipAt("c", 80, 30)}});
  EXPECT_EQ(slide(touching, "b", 0), 0);
  touching.videoTracks[0].locked = true;
  EXPECT_EQ(slide(touching, "b", 3), 0);
}

TEST(SlideClip, StopsWhenTheShrinkingNeighbourIsOneFrame) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 50), clipAt("b", 50, 30), clipAt("c", 80, 6)}});
  // c has 6 frames and must keep one, so the slide stops at 5. a grows by the same 5 and c's end
  // stays at 86.
  EXPECT_EQ(slide(seq, "b", 10), 5);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 55}, {55, 85}, {85, 86}}));
}

TEST(SlideClip, GrowingNeighbourLimitedBySourceGivesBackTheDifference) {
  Sequence seq =
      sequenceOf({{clipAt("a", 0, 50), clipAt("b", 50, 30), withHeadRoom(clipAt("c", 80, 30), 3)}});
  // c can grow only by its 3 spare source frames, so a gives up 3 frames, not 10, and no gap opens
  // after b.
  EXPECT_EQ(slide(seq, "b", -10), -3);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 47}, {47, 77}, {77, 110}}));
}

TEST(SlideClip, LinkedPartnerMovesAlongOrBlocksTheSlide) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 50), linkedClip("b", 50, 30, "L"), clipAt("c", 80, 30)}},
                            {{linkedClip("bs", 50, 30, "L", "s")}});
  EXPECT_EQ(slide(seq, "b", 4), 4);
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{54, 84}}));

  Sequence blocked = sequenceOf({{clipAt("a", 0, 50), linkedClip("b", 50, 30, "L"), clipAt("c", 80, 30)}},
                                {{linkedClip("bs", 50, 30, "L", "s"), clipAt("other", 82, 10, "s")}});
  // bs would end at 84, over the clip starting at 82. The slide is refused outright, not shortened
  // to the 2 free frames.
  EXPECT_EQ(slide(blocked, "b", 4), 0);
}

}  // namespace
}  // namespace kd
