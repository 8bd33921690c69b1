// Cutting multicam pieces to other cameras, joining them back, and choosing the camera heard.

#include <gtest/gtest.h>

#include "model/time_base.h"
#include "smart/multicam_switching.h"
#include "multicam_fixture.h"

namespace kd {
namespace {

using test::withMulticamPieces;

// A clip reduced to what the cuts change. `end` is exclusive, so touching pieces share a number.
struct Piece {
  qint64 start;
  qint64 end;
  int angle;
};

std::vector<Piece> piecesOf(const Track& track) {
  std::vector<Piece> out;
  for (const Clip& c : track.clips) out.push_back({c.start, c.end(), c.angle});
  return out;
}

// A wrong count ends only this helper, not the calling test, and keeps the loop from reading past
// the shorter list.
void expectPieces(const Track& track, const std::vector<Piece>& expected) {
  const std::vector<Piece> got = piecesOf(track);
  ASSERT_EQ(got.size(), expected.size()) << track.name.toStdString();
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start, expected[i].start) << i;
    EXPECT_EQ(got[i].end, expected[i].end) << i;
    EXPECT_EQ(got[i].angle, expected[i].angle) << i;
  }
}

TEST(MulticamSwitching, CutListWithSameCameraPiecesJoinedBack) {
  Sequence s = withMulticamPieces();
  const QString v1 = s.videoTracks[0].id;
  QString error;
  // Each entry is a start frame and a camera. Camera 0 already shows at 100, so no cut stays
  // there. Camera 1 runs from 250 to 400, and camera 0 from 400 to 600 joins the untouched rest up
  // to 800. That leaves two cuts, the number returned.
  EXPECT_EQ(ops::applyAngleCuts(s, v1, QStringLiteral("M"), 100, 600, {{100, 0}, {250, 1}, {400, 0}}, &error), 2);
  expectPieces(s.videoTracks[0], {{0, 250, 0}, {250, 400, 1}, {400, 800, 0}});
  // The sound is split at the same frames but keeps camera 0. Its pieces stay apart, although they
  // play the same camera, because each is linked to its own picture piece.
  expectPieces(s.audioTracks[0], {{0, 250, 0}, {250, 400, 0}, {400, 800, 0}});
  for (std::size_t i = 0; i < 3; ++i) {
    const Clip& picture = s.videoTracks[0].clips[i];
    const Clip& sound = s.audioTracks[0].clips[i];
    EXPECT_FALSE(picture.linkId.isEmpty());
    EXPECT_EQ(picture.linkId, sound.linkId) << i;
    // Each piece plays on from where the one before stopped.
    EXPECT_EQ(s.frameAtSourceIn(picture), picture.start);
  }
  // An empty list over a valid range is not a refusal: it gives 0, not -1.
  EXPECT_EQ(ops::applyAngleCuts(s, v1, QStringLiteral("M"), 100, 600, {}, &error), 0);
}

TEST(MulticamSwitching, CutListRefusals) {
  Sequence s = withMulticamPieces();
  const QString v1 = s.videoTracks[0].id;
  QString error;
  // The pieces end at 800, so the range from 900 finds none.
  EXPECT_EQ(ops::applyAngleCuts(s, v1, QStringLiteral("M"), 900, 1000, {{900, 1}}, &error), -1);
  EXPECT_EQ(error, QStringLiteral("There is no multicam clip there."));
  EXPECT_EQ(ops::applyAngleCuts(s, QStringLiteral("nope"), QStringLiteral("M"), 0, 100, {{0, 1}}, &error), -1);
  EXPECT_EQ(error, QStringLiteral("There is no multicam clip there."));
  // The picture's linked sound is on A1 and would have to be split with it, so a lock there
  // refuses the whole edit.
  s.audioTracks[0].locked = true;
  const Sequence before = s;
  EXPECT_EQ(ops::applyAngleCuts(s, v1, QStringLiteral("M"), 100, 600, {{100, 1}}, &error), -1);
  EXPECT_EQ(error, QStringLiteral("Track A1 is locked."));
  EXPECT_TRUE(s == before);
}

TEST(MulticamSwitching, AFadeOutKeepsTouchingPiecesApart) {
  Sequence s = withMulticamPieces(2, 200);
  const QString v1 = s.videoTracks[0].id;
  ASSERT_EQ(ops::applyAngleCuts(s, v1, QStringLiteral("M"), 0, 200, {{0, 0}, {100, 1}}, nullptr), 1);
  // The fade belongs to the end of the first piece, and a join at frame 100 would remove that end.
  s.videoTracks[0].clips[0].audio.fadeOut = 5;
  // Camera 0 now plays on both sides of frame 100, so there is no cut to count, yet the pieces
  // stay two.
  EXPECT_EQ(ops::applyAngleCuts(s, v1, QStringLiteral("M"), 0, 200, {{0, 0}}, nullptr), 0);
  expectPieces(s.videoTracks[0], {{0, 100, 0}, {100, 200, 0}});
  s.videoTracks[0].clips[0].audio.fadeOut = 0;
  // The same list joins them once the fade is gone. The result is again 0, since it counts cuts
  // between cameras and not joins.
  EXPECT_EQ(ops::applyAngleCuts(s, v1, QStringLiteral("M"), 0, 200, {{0, 0}}, nullptr), 0);
  expectPieces(s.videoTracks[0], {{0, 200, 0}});
  expectPieces(s.audioTracks[0], {{0, 200, 0}});
}

TEST(MulticamSwitching, SwitchingFromAFrame) {
  Sequence s = withMulticamPieces();
  const QString v1 = s.videoTracks[0].id;
  // The angle already shown, an angle out of range, no piece there: nothing.
  Sequence same = s;
  EXPECT_TRUE(ops::switchAngleAt(same, v1, 100, 0).isEmpty());
  // Two cameras allow angles 0 and 1 only.
  EXPECT_TRUE(ops::switchAngleAt(same, v1, 100, 2).isEmpty());
  EXPECT_TRUE(ops::switchAngleAt(same, v1, 900, 1).isEmpty());
  EXPECT_TRUE(same == s);

  Sequence atStart = s;
  // At a piece's first frame there is nothing to split: the piece changes camera and keeps its id.
  EXPECT_EQ(ops::switchAngleAt(atStart, v1, 0, 1), QStringLiteral("P"));
  expectPieces(atStart.videoTracks[0], {{0, 800, 1}});

  // Inside a piece, the part from frame 300 on gets a new id, which is returned. Its sound is
  // split there too and keeps its camera, and the two new parts share a link.
  const QString second = ops::switchAngleAt(s, v1, 300, 1);
  ASSERT_FALSE(second.isEmpty());
  EXPECT_NE(second, QStringLiteral("P"));
  expectPieces(s.videoTracks[0], {{0, 300, 0}, {300, 800, 1}});
  expectPieces(s.audioTracks[0], {{0, 300, 0}, {300, 800, 0}});
  EXPECT_EQ(s.videoTracks[0].clips[1].linkId, s.audioTracks[0].clips[1].linkId);

  // With the sound piece's track locked the picture alone would split off: nothing happens.
  Sequence locked = withMulticamPieces();
  locked.audioTracks[0].locked = true;
  const Sequence before = locked;
  EXPECT_TRUE(ops::switchAngleAt(locked, v1, 300, 1).isEmpty());
  EXPECT_TRUE(locked == before);
}

TEST(MulticamSwitching, SoundFollowsOneCameraOrAll) {
  Sequence s = withMulticamPieces();
  // The result counts the sound pieces changed. The piece already plays camera 0, so nothing
  // counts.
  EXPECT_EQ(ops::setMulticamSound(s, QStringLiteral("M"), 0), 0);
  EXPECT_EQ(ops::setMulticamSound(s, QStringLiteral("M"), -1), 1);
  EXPECT_EQ(s.audioTracks[0].clips[0].angle, -1);
  EXPECT_EQ(s.videoTracks[0].clips[0].angle, 0);
  s.audioTracks[0].locked = true;
  // A piece on a locked track is passed over, which gives 0 here and not an error value.
  EXPECT_EQ(ops::setMulticamSound(s, QStringLiteral("M"), 1), 0);
}

TEST(MulticamSwitching, WhenTwoClipsCanBeJoined) {
  const Sequence s = withMulticamPieces();
  Clip a = s.videoTracks[0].clips[0];
  a.duration = 100;
  Clip b = a;
  b.id = QStringLiteral("B");
  // Different link ids alone do not prevent a join.
  b.linkId = QStringLiteral("other");
  b.start = 100;
  b.duration = 50;
  // Frame 100 at 25 fps is 4,000,000 microseconds, exactly where the source of `a` stops.
  b.sourceInUs = framesToMicroseconds(s.frameRate, 100);
  EXPECT_TRUE(s.canJoinClips(a, b));
  // A frame lasts 40,000 microseconds, so 19,000 is under half a frame and still rounds to frame
  // 100.
  b.sourceInUs += 19000;  // nearest to the same frame
  EXPECT_TRUE(s.canJoinClips(a, b));
  // The two offsets add up to 40,000, a whole frame.
  b.sourceInUs += 21000;  // a frame later: the source does not continue
  EXPECT_FALSE(s.canJoinClips(a, b));
  b.sourceInUs = framesToMicroseconds(s.frameRate, 100);
  b.angle = 1;
  EXPECT_FALSE(s.canJoinClips(a, b));
  b.angle = 0;
  // A gap of one frame on the timeline is enough to refuse.
  b.start = 101;
  EXPECT_FALSE(s.canJoinClips(a, b));
}

TEST(MulticamSwitching, SpanOfTouchingPieces) {
  Sequence s = withMulticamPieces();
  ASSERT_EQ(ops::applyAngleCuts(s, s.videoTracks[0].id, QStringLiteral("M"), 0, 800, {{0, 0}, {300, 1}}, nullptr), 1);
  const QString second = s.videoTracks[0].clips[1].id;
  // The span runs over touching pieces of the same multicam clip whatever their angles, so asking
  // for the second piece also covers the first.
  EXPECT_EQ(s.multicamSpan(second), (std::pair<qint64, qint64>{0, 800}));
  EXPECT_EQ(s.multicamSpan(QStringLiteral("nope")), (std::pair<qint64, qint64>{0, 0}));
  // The pieces are unchanged, but their sequence no longer counts as multicam, which gives the
  // same empty span as an unknown id.
  s.compounds[0].multicam = false;
  EXPECT_EQ(s.multicamSpan(second), (std::pair<qint64, qint64>{0, 0}));
}

}  // namespace
}  // namespace kd
