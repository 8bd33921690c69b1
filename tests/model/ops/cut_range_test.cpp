/*
 * Checks cutting a frame range out of one clip and closing the hole, on small sequences built in
 * memory. A linked partner is cut with the named clip, and whatever follows on their tracks moves
 * back by the removed length. Results are compared as start and end spans, and a refused cut has
 * to leave the sequence equal to a copy taken beforehand.
 */
#include <gtest/gtest.h>

#include "model/ops/cut_range.h"
#include "model/time_base.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

TEST(CutRange, MiddleOfAClipAndItsLinkedSoundCloseTogether) {
  Sequence seq = sequenceOf({{linkedClip("v", 0, 100, "L"), clipAt("next", 100, 50)}},
                            {{linkedClip("a", 0, 100, "L", "m"), linkedClip("after", 100, 50, "N")}});
  // The picture clip after the cut gets the link of "after", so the two following clips are
  // partners as well and must arrive together.
  seq.videoTracks[0].clips[1].linkId = QStringLiteral("N");
  const Sequence before = seq;
  ASSERT_TRUE(ops::cutRange(seq, QStringLiteral("a"), 40, 60));
  EXPECT_TRUE(test::editLeftSound(before, seq, true));
  // Removing [40, 60) takes out 20 frames: the rest of the clip, [60, 100), lands on [40, 80) and
  // the next clip moves from 100 to 80.
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 40}, {40, 80}, {80, 130}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 40}, {40, 80}, {80, 130}}));
  // The right-hand pieces play on from the frame after the cut.
  EXPECT_EQ(seq.videoTracks[0].clips[1].sourceInUs, framesToMicroseconds(seq.frameRate, 60));
}

TEST(CutRange, ClampsToTheClipAndRefusesOutsideIt) {
  struct Case {
    qint64 from, to;
    bool cut;
    Spans after;
  };
  const Case cases[] = {
      {-20, 30, true, {{10, 80}, {80, 130}}},      // reaches before the clip: only its head goes
      {90, 500, true, {{10, 90}, {90, 140}}},      // reaches past its end: only its tail
      {0, 10, false, {{10, 100}, {100, 150}}},     // wholly before
      {100, 120, false, {{10, 100}, {100, 150}}},  // on the next clip, not this one
      {50, 50, false, {{10, 100}, {100, 150}}},    // empty
  };
  for (const Case& c : cases) {
    // "c" covers [10, 100) and "n" starts at 100. A request for -20 to 30 is therefore cut as [10,
    // 30), which moves "n" back by 20 to 80.
    Sequence seq = sequenceOf({{clipAt("c", 10, 90), clipAt("n", 100, 50)}});
    const Sequence before = seq;
    EXPECT_EQ(ops::cutRange(seq, QStringLiteral("c"), c.from, c.to), c.cut) << c.from << "-" << c.to;
    EXPECT_EQ(spansOf(seq.videoTracks[0]), c.after) << c.from << "-" << c.to;
    if (!c.cut) {
      EXPECT_EQ(seq, before);
    }
  }
  Sequence seq = sequenceOf({{clipAt("c", 10, 90)}});
  EXPECT_FALSE(ops::cutRange(seq, QStringLiteral("gone"), 0, 50));
}

TEST(CutRange, LockedTrackIsLeftWholeAndNamedForCallers) {
  Sequence seq = sequenceOf({{linkedClip("v", 0, 100, "L")}, {clipAt("other", 0, 100, "o")}},
                            {{linkedClip("a", 0, 100, "L")}});
  EXPECT_EQ(ops::lockedTrackOfCut(seq, {QStringLiteral("a")}), nullptr);
  seq.videoTracks[1].locked = true;  // holds no partner of a
  EXPECT_EQ(ops::lockedTrackOfCut(seq, {QStringLiteral("a")}), nullptr);
  seq.videoTracks[0].locked = true;
  const Track* locked = ops::lockedTrackOfCut(seq, {QStringLiteral("a")});
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->name, QStringLiteral("V1"));
  // With no clips named there is nothing to look up, so the result is null although V1 is still
  // locked.
  EXPECT_EQ(ops::lockedTrackOfCut(seq, {}), nullptr);

  Sequence alone = sequenceOf({{clipAt("c", 0, 100)}});
  alone.videoTracks[0].locked = true;
  const Sequence before = alone;
  EXPECT_FALSE(ops::cutRange(alone, QStringLiteral("c"), 0, 100));
  EXPECT_EQ(alone, before);
}

TEST(CutRange, LockedPictureKeepsItsSoundWholeToo) {
  // Cutting only the sound would shift every later clip of A1 against the locked picture.
  Sequence seq = sequenceOf({{linkedClip("v", 0, 100, "L"), linkedClip("v2", 100, 50, "M")}},
                            {{linkedClip("a", 0, 100, "L"), linkedClip("a2", 100, 50, "M")}});
  seq.videoTracks[0].locked = true;
  const Sequence before = seq;
  EXPECT_FALSE(ops::cutRange(seq, QStringLiteral("a"), 40, 60));
  // Naming either half of the pair gives the same refusal.
  EXPECT_FALSE(ops::cutRange(seq, QStringLiteral("v"), 40, 60));
  EXPECT_EQ(seq, before);
}

}  // namespace
}  // namespace kd
