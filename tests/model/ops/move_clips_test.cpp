#include <gtest/gtest.h>

#include "model/ops/make_room.h"
#include "model/ops/move_clips.h"
#include "ops_fixture.h"

namespace kd {
namespace {

using test::addClip;
using test::ids;
using test::makeSequence;
using test::spans;

const char* const kNoRoom =
    "No room there: a clip that would have to make room cannot take its linked picture or sound along. "
    "Make room first or unlock the track.";

struct Move {
  qint64 frames = 0;
  int tracks = 0;
  int kind = 0;
  bool overwrite = false;
  bool closeGaps = false;
};

// moveClips with the checks every move gets: the invariants hold afterwards, and a refused move
// leaves the sequence exactly as it was.
ops::MoveResult move(Sequence& s, const QSet<QString>& clips, const Move& m) {
  const Sequence before = s;
  const ops::MoveResult result =
      ops::moveClips(s, clips, m.frames, m.tracks, m.kind, m.overwrite, m.closeGaps);
  EXPECT_EQ(test::problems(s), "");
  if (!result.ok) {
    EXPECT_TRUE(s == before);
    EXPECT_FALSE(result.error.isEmpty());
  }
  return result;
}

TEST(MoveClips, InsertSnapsToTheNearestCutAndPushesJustFarEnough) {
  struct Case {
    const char* name;
    qint64 frames;
    qint64 applied;
    const char* layout;
    const char* order;
  };
  // V1: a [0,100) b [100,200) c [200,300); m [400,450) is moved.
  const Case cases[] = {
      // Lands at 70, past a's middle: a's end; b touches there, so b and c move by m's length.
      {"past the middle", -330, -300, "0-100 100-150 150-250 250-350", "a m b c"},
      // Lands at 50, exactly a's middle: a's start.
      {"at the middle", -350, -400, "0-50 50-150 150-250 250-350", "m a b c"},
      // Clamped so that m starts at frame 0.
      {"before frame 0", -1000, -400, "0-50 50-150 150-250 250-350", "m a b c"},
      // Into the free stretch after c: nothing else moves.
      {"into a gap", -90, -90, "0-100 100-200 200-300 310-360", "a b c m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 0);
    addClip(s, 0, 0, "a", 0, 100);
    addClip(s, 0, 0, "b", 100, 100);
    addClip(s, 0, 0, "c", 200, 100);
    addClip(s, 0, 0, "m", 400, 50);
    const ops::MoveResult result = move(s, {"m"}, {c.frames});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.frameDelta, c.applied);
    EXPECT_EQ(spans(s.videoTracks[0]), c.layout);
    EXPECT_EQ(ids(s.videoTracks[0]), c.order);
  }
}

TEST(MoveClips, InsertRefusedWhenAPushedPartnerIsLocked) {
  Sequence s = makeSequence(1, 1);
  addClip(s, 0, 0, "a", 0, 100, "L");
  addClip(s, 1, 0, "as", 0, 100, "L");
  addClip(s, 0, 0, "m", 200, 50);
  s.audioTracks[0].locked = true;
  const ops::MoveResult result = move(s, {"m"}, {-150});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, kNoRoom);
}

TEST(MoveClips, SoundLandingInsideAClipSplitsItWithItsPartner) {
  // The moved picture snaps to x's start at 100; its sound then lands inside y, which is split at
  // 100 together with its partner on V2, and the pieces after move right with x.
  Sequence s = makeSequence(2, 1);
  addClip(s, 0, 0, "x", 100, 100);
  addClip(s, 1, 0, "y", 50, 200, "Y");
  addClip(s, 0, 1, "yv", 50, 200, "Y");
  addClip(s, 0, 0, "mv", 400, 30, "M");
  addClip(s, 1, 0, "ma", 400, 30, "M");

  const ops::MoveResult result = move(s, {"mv", "ma"}, {-280});
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(result.frameDelta, -300);
  EXPECT_EQ(spans(s.videoTracks[0]), "100-130 130-230");
  EXPECT_EQ(spans(s.audioTracks[0]), "50-100 100-130 130-280");
  EXPECT_EQ(spans(s.videoTracks[1]), "50-100 130-280");
  const Clip& soundAfter = s.audioTracks[0].clips[2];
  const Clip& pictureAfter = s.videoTracks[1].clips[1];
  EXPECT_EQ(soundAfter.linkId, pictureAfter.linkId);
  EXPECT_NE(soundAfter.linkId, "Y");
  EXPECT_EQ(s.findClip("y")->linkId, "Y");
  EXPECT_EQ(s.findClip("yv")->linkId, "Y");
  EXPECT_EQ(s.findClip("ma")->linkId, "M");
}

TEST(MoveClips, ClosingGapsFirstMovesTheDropPointWithTheTimeline) {
  Sequence s = makeSequence(1, 0);
  addClip(s, 0, 0, "a", 0, 100);
  addClip(s, 0, 0, "b", 100, 100);
  addClip(s, 0, 0, "c", 200, 100);
  // Dropped right after c as the user saw it: c's end is 200 once a's hole has closed.
  const ops::MoveResult result = move(s, {"a"}, {.frames = 300, .closeGaps = true});
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(result.frameDelta, 200);
  EXPECT_EQ(spans(s.videoTracks[0]), "0-100 100-200 200-300");
  EXPECT_EQ(ids(s.videoTracks[0]), "b c a");
}

TEST(MoveClips, OverwriteCutsALongerLinkedPairIntoPiecesBeforeAndAfter) {
  Sequence s = makeSequence(1, 1);
  addClip(s, 0, 0, "long", 0, 300, "L");
  addClip(s, 1, 0, "longs", 0, 300, "L");
  addClip(s, 0, 0, "mv", 400, 50, "M");
  addClip(s, 1, 0, "ma", 400, 50, "M");

  const ops::MoveResult result = move(s, {"mv", "ma"}, {.frames = -300, .overwrite = true});
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(spans(s.videoTracks[0]), "0-100 100-150 150-300");
  EXPECT_EQ(spans(s.audioTracks[0]), "0-100 100-150 150-300");
  const QString after = s.videoTracks[0].clips[2].linkId;
  EXPECT_EQ(s.audioTracks[0].clips[2].linkId, after);
  EXPECT_NE(after, "L");
  EXPECT_NE(after, "M");
  EXPECT_EQ(s.findClip("long")->linkId, "L");
  EXPECT_EQ(s.findClip("longs")->linkId, "L");
  EXPECT_EQ(s.findClip("mv")->linkId, "M");
}

TEST(MoveClips, TitlesDoNotCoverMedia) {
  struct Case {
    const char* name;
    qint64 v2ClipStart;
    bool lockV2;
    int titleTrack;
    std::size_t videoTracks;
  };
  const Case cases[] = {
      {"free track above", 100, false, 1, 2},
      {"track above taken: new top track", 0, false, 2, 3},
      {"track above locked: new top track", 100, true, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(2, 0);
    addClip(s, 0, 0, "v", 0, 100);
    addClip(s, 0, 1, "w", c.v2ClipStart, 60);
    addClip(s, 0, 0, "t", 200, 30, {}, {}).kind = ClipKind::Text;
    s.videoTracks[1].locked = c.lockV2;
    const ops::MoveResult result = move(s, {"t"}, {-200});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(s.videoTracks.size(), c.videoTracks);
    EXPECT_EQ(spans(s.videoTracks[0]), "0-100");
    const Track* track = nullptr;
    ASSERT_NE(s.findClip("t", &track), nullptr);
    EXPECT_EQ(track, &s.videoTracks[static_cast<std::size_t>(c.titleTrack)]);
    EXPECT_EQ(s.findClip("t")->start, 0);
  }
}

TEST(MoveClips, TrackDeltaMovesOnlyTheClipsOfTheGivenKind) {
  Sequence s = makeSequence(3, 2);
  addClip(s, 0, 0, "v", 0, 50, "L");
  addClip(s, 1, 0, "a", 0, 50, "L");
  const ops::MoveResult result = move(s, {"v", "a"}, {.frames = 10, .tracks = 5});
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(result.trackDelta, 2);
  EXPECT_EQ(result.frameDelta, 10);
  EXPECT_EQ(spans(s.videoTracks[2]), "10-60");
  EXPECT_EQ(spans(s.audioTracks[0]), "10-60");
  EXPECT_TRUE(s.videoTracks[0].clips.empty());
}

TEST(MoveClips, RefusalsLeaveTheSequenceAlone) {
  struct Case {
    const char* name;
    QSet<QString> clips;
    int lockVideo;  // -1: none
    const char* error;
  };
  const Case cases[] = {
      {"nothing selected", {}, -1, "No clips selected."},
      {"unknown ids", {"gone"}, -1, "No clips selected."},
      {"source track locked", {"a"}, 0, "Track V1 is locked."},
      {"target track locked", {"a"}, 1, "Track V2 is locked."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(2, 0);
    addClip(s, 0, 0, "a", 0, 50);
    if (c.lockVideo >= 0) s.videoTracks[static_cast<std::size_t>(c.lockVideo)].locked = true;
    const ops::MoveResult result = move(s, c.clips, {.frames = 10, .tracks = 1});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(MakeRoom, SnapGoesToTheEndWhenTheStartWouldPassFrameZero) {
  // The picture lands at 30 inside r [20, 100), before its middle; snapping back by 10 would put the
  // sound (at 5) before frame 0, so both go forward to r's end.
  Sequence s = makeSequence(1, 1);
  addClip(s, 0, 0, "r", 20, 80);
  std::vector<ops::PlacedClip> incoming(2);
  incoming[0].track = {1, 0};
  incoming[0].clip.id = "sound";
  incoming[0].clip.start = 5;
  incoming[0].clip.duration = 10;
  incoming[1].track = {0, 0};
  incoming[1].clip.id = "picture";
  incoming[1].clip.start = 30;
  incoming[1].clip.duration = 10;
  const ops::RoomResult room = ops::makeRoomForClips(s, incoming, 0);
  EXPECT_TRUE(room.ok);
  EXPECT_EQ(room.snap, 70);
  EXPECT_EQ(incoming[0].clip.start, 75);
  EXPECT_EQ(incoming[1].clip.start, 100);
  EXPECT_EQ(spans(s.videoTracks[0]), "20-100");
}

TEST(MakeRoom, RefusalChangesNeitherTheSequenceNorTheIncomingClips) {
  // The picture snaps to r's end (100), the sound lands inside `long` at 80: r and `long` are split
  // at 80, then x would have to move with its partner on a locked track. The splits are not kept.
  Sequence s = makeSequence(1, 2);
  addClip(s, 0, 0, "r", 0, 100);
  addClip(s, 0, 0, "x", 150, 50, "X");
  addClip(s, 1, 0, "long", 0, 300);
  addClip(s, 1, 1, "xs", 150, 50, "X");
  s.audioTracks[1].locked = true;
  std::vector<ops::PlacedClip> incoming(2);
  incoming[0].track = {0, 0};
  incoming[0].clip.id = "picture";
  incoming[0].clip.start = 60;
  incoming[0].clip.duration = 10;
  incoming[1].track = {1, 0};
  incoming[1].clip.id = "sound";
  incoming[1].clip.start = 40;
  incoming[1].clip.duration = 10;
  const Sequence before = s;
  EXPECT_FALSE(ops::makeRoomForClips(s, incoming, 0).ok);
  EXPECT_TRUE(s == before);
  EXPECT_EQ(incoming[0].clip.start, 60);
  EXPECT_EQ(incoming[1].clip.start, 40);

  // Unlocked, the same room is made: everything from 80 on moves right by 30.
  s.audioTracks[1].locked = false;
  const ops::RoomResult room = ops::makeRoomForClips(s, incoming, 0);
  EXPECT_TRUE(room.ok);
  EXPECT_EQ(room.snap, 40);
  EXPECT_EQ(spans(s.videoTracks[0]), "0-80 110-130 180-230");
  EXPECT_EQ(spans(s.audioTracks[0]), "0-80 110-330");
  EXPECT_EQ(spans(s.audioTracks[1]), "180-230");
}

}  // namespace
}  // namespace kd
