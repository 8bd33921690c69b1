/*
 * Checks deleting clips with and without closing the space they leave, and the shifting of later
 * clips that closing relies on. A shift starts from given tracks and a frame, takes in linked
 * partners and their tracks, and is refused or narrowed by locks and overlaps. Sequences are built
 * clip by clip, edited, tested for model problems and then compared as text spans. In the track
 * references used here, 0 stands for video and 1 for audio, followed by the track's index.
 */
#include <gtest/gtest.h>

#include "model/ops/delete_clips.h"
#include "model/ops/shift_clips.h"
#include "ops_fixture.h"

namespace kd {
namespace {

using test::addClip;
using test::makeSequence;
using test::spans;

TEST(DeleteClips, LockedTracksKeepTheirClips) {
  for (const bool ripple : {false, true}) {
    SCOPED_TRACE(ripple ? "ripple" : "plain");
    Sequence s = makeSequence(2, 0);
    addClip(s, 0, 0, "a", 0, 100);
    addClip(s, 0, 0, "b", 100, 100);
    addClip(s, 0, 0, "c", 200, 100);
    addClip(s, 0, 1, "x", 0, 100);
    addClip(s, 0, 1, "y", 100, 100);
    s.videoTracks[1].locked = true;
    // Four ids are asked for but 2 deletions are expected: "x" lies on the locked track and "nope"
    // matches no clip.
    const QSet<QString> ids{"a", "b", "x", "nope"};
    EXPECT_EQ(ripple ? ops::rippleDeleteClips(s, ids) : ops::deleteClips(s, ids), 2);
    EXPECT_EQ(test::problems(s), "");
    EXPECT_EQ(spans(s.videoTracks[0]), ripple ? "0-100" : "200-300");
    EXPECT_EQ(spans(s.videoTracks[1]), "0-100 100-200");
  }
}

// A removed span closes when a clip starts exactly at its end. With "b" gone from [100, 200), a
// third clip at 200 moves to 100, while one at 250 stays and keeps the gap in front of it.
TEST(DeleteClips, RippleClosesOnlySpansFollowedDirectly) {
  struct Case {
    const char* name;
    qint64 thirdStart;
    QSet<QString> removed;
    const char* layout;
  };
  const Case cases[] = {
      {"middle clip", 200, {"b"}, "0-100 100-200"},
      {"gap after it", 250, {"b"}, "0-100 250-300"},
      {"last clip", 200, {"c"}, "0-100 100-200"},
      {"two neighbours, latest first", 200, {"a", "b"}, "0-100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 0);
    addClip(s, 0, 0, "a", 0, 100);
    addClip(s, 0, 0, "b", 100, 100);
    // The length depends on the start so that the third clip ends at 300 in every case.
    addClip(s, 0, 0, "c", c.thirdStart, c.thirdStart == 200 ? 100 : 50);
    EXPECT_EQ(ops::rippleDeleteClips(s, c.removed), c.removed.size());
    EXPECT_EQ(test::problems(s), "");
    EXPECT_EQ(spans(s.videoTracks[0]), c.layout);
  }
}

TEST(DeleteClips, PictureAndSoundCloseInOneShiftWithTheirPartners) {
  // V1/A1: a removed linked pair [100, 200), each followed at 200; x's partner lies on V2.
  Sequence s = makeSequence(2, 1);
  addClip(s, 0, 0, "pv", 100, 100, "P");
  addClip(s, 1, 0, "pa", 100, 100, "P");
  addClip(s, 0, 0, "x", 200, 50, "X");
  addClip(s, 1, 0, "y", 200, 80);
  addClip(s, 0, 1, "xp", 400, 50, "X");
  addClip(s, 0, 1, "later", 500, 10);

  // The placements have to be collected before the deletion, because closeGaps needs the positions
  // of clips that are no longer in the sequence by then.
  std::vector<ops::PlacedClip> removed = ops::placedClipsWithIds(s, {"pv", "pa"});
  EXPECT_EQ(ops::deleteClips(s, {"pv", "pa"}), 2);
  const std::vector<ops::ClosedGap> closed = ops::closeGaps(s, removed);
  EXPECT_EQ(test::problems(s), "");
  // Two clips were removed, but they shared the span [100, 200), so one gap is reported. Closing
  // it twice would move the followers by 200 instead of 100.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].end, 200);
  EXPECT_EQ(closed[0].length, 100);
  // V2 is listed although nothing was deleted there: it joins through xp, the partner of x.
  EXPECT_EQ(closed[0].tracks, (std::vector<TrackRef>{{0, 0}, {1, 0}, {0, 1}}));
  EXPECT_EQ(spans(s.videoTracks[0]), "100-150");
  EXPECT_EQ(spans(s.audioTracks[0]), "100-180");
  // The partner's track is scanned from the span's end too.
  EXPECT_EQ(spans(s.videoTracks[1]), "300-350 400-410");
}

TEST(DeleteClips, SpanStaysOpenWhenAPartnerCannotMoveBack) {
  struct Case {
    const char* name;
    bool lockPartnerTrack;
    bool withBlocker;  // a clip on the partner's track that starts before the span and stays
  };
  const Case cases[] = {
      {"partner would overlap its neighbour", false, true},
      {"partner on a locked track", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 1);
    addClip(s, 0, 0, "a", 0, 100);
    addClip(s, 0, 0, "b", 100, 100, "L");
    addClip(s, 1, 0, "bp", 300, 100, "L");
    // The blocker covers [50, 250). Following "b" back by 100 would put "bp" on [200, 300), which
    // overlaps it by 50 frames.
    if (c.withBlocker) addClip(s, 1, 0, "blocker", 50, 200);
    s.audioTracks[0].locked = c.lockPartnerTrack;
    const Sequence before = s;
    // The deletion itself still succeeds and counts 1; what is given up is the closing, so "b"
    // stays at 100 instead of parting from its sound.
    EXPECT_EQ(ops::rippleDeleteClips(s, {"a"}), 1);
    EXPECT_EQ(test::problems(s), "");
    EXPECT_EQ(spans(s.videoTracks[0]), "100-200");
    EXPECT_TRUE(s.audioTracks[0] == before.audioTracks[0]);
  }
}

TEST(ShiftClips, AfterAFrameTakesPartnersAndTheirTracks) {
  Sequence s = makeSequence(1, 2);
  addClip(s, 0, 0, "before", 0, 100);
  addClip(s, 0, 0, "v", 600, 50, "L");
  addClip(s, 1, 0, "early", 100, 50);
  addClip(s, 1, 0, "partner", 300, 50, "L");  // before the frame, but linked to v
  addClip(s, 1, 0, "after", 500, 50);
  addClip(s, 1, 1, "other", 700, 10);  // A2 is neither given nor a partner's track
  // The limit includes frame 500 itself: "after" starts exactly there and moves to 530. It moves
  // because A1 joined through "partner", whereas "early" at 100 is neither late enough nor linked.
  EXPECT_TRUE(ops::shiftClipsAfter(s, {{0, 0}}, 500, 30, {}));
  EXPECT_EQ(test::problems(s), "");
  EXPECT_EQ(spans(s.videoTracks[0]), "0-100 630-680");
  EXPECT_EQ(spans(s.audioTracks[0]), "100-150 330-380 530-580");
  EXPECT_EQ(spans(s.audioTracks[1]), "700-710");
}

TEST(ShiftClips, NarrowedShiftIsCheckedLikeTheFirst) {
  struct Case {
    const char* name;
    qint64 delta;
    bool lockV2;
    bool lockA1;
    bool moved;
    const char* v1;
    const char* v2;
  };
  // V1: a [0,100), b [200,300) linked to the sound on A1; V2: c [250,300).
  const Case cases[] = {
      // The partner's track is locked: the given tracks still move.
      {"partner locked", 40, false, true, true, "0-100 240-340", "290-340"},
      // A locked given track stays; the other given track moves.
      {"given track locked", 40, true, true, true, "0-100 240-340", "250-300"},
      // Moving back 150 would run b into a: nothing moves at all.
      {"narrowed shift overlaps", -150, false, true, false, "0-100 200-300", "250-300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(2, 1);
    addClip(s, 0, 0, "a", 0, 100);
    addClip(s, 0, 0, "b", 200, 100, "L");
    addClip(s, 0, 1, "c", 250, 50);
    addClip(s, 1, 0, "bs", 200, 100, "L");
    s.videoTracks[1].locked = c.lockV2;
    s.audioTracks[0].locked = c.lockA1;
    const Sequence before = s;
    EXPECT_EQ(ops::shiftClipsAfter(s, {{0, 0}, {0, 1}}, 150, c.delta, {}), c.moved);
    EXPECT_EQ(test::problems(s), "");
    EXPECT_EQ(spans(s.videoTracks[0]), c.v1);
    EXPECT_EQ(spans(s.videoTracks[1]), c.v2);
    // A1 is locked in all three cases, so the sound must stay as it was even when its picture
    // moves.
    EXPECT_TRUE(s.audioTracks[0] == before.audioTracks[0]);
  }
}

TEST(ShiftClips, TestingAShift) {
  struct Case {
    const char* name;
    qint64 delta;
    bool withNeighbour;
    bool locked;
    bool allowed;
  };
  // The clip lies at [40, 100); the neighbour at [0, 30).
  const Case cases[] = {
      {"before frame 0", -50, false, false, false},    {"exactly to frame 0", -40, false, false, true},
      {"into the neighbour", -40, true, false, false}, {"touching the neighbour", -10, true, false, true},
      {"locked track", 10, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 0);
    addClip(s, 0, 0, "c", 40, 60);
    if (c.withNeighbour) addClip(s, 0, 0, "n", 0, 30);
    s.videoTracks[0].locked = c.locked;
    EXPECT_EQ(ops::canShiftClips(s, {"c"}, c.delta), c.allowed);
  }
  Sequence s = makeSequence(1, 0);
  addClip(s, 0, 0, "c", 40, 60);
  s.videoTracks[0].locked = true;
  const Sequence before = s;
  // An empty set is always shiftable: neither the lock nor a distance that would pass frame 0
  // matters when no clip moves.
  EXPECT_TRUE(ops::canShiftClips(s, {}, -1000));
  ops::shiftClips(s, {}, -1000);
  EXPECT_TRUE(s == before);
}

}  // namespace
}  // namespace kd
