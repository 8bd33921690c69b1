/*
 * Checks the helpers that look up clips with their tracks, limit or refuse a move, and build new
 * clips from media. The move tests share one layout from fourVideoTracks and read the allowed
 * deltas or the error from the result; checkMove takes a const sequence in the clamping test, so
 * it only answers and moves nothing.
 */
#include <gtest/gtest.h>

#include "model/clip_placement.h"
#include "model_test_util.h"

namespace kd {
namespace {

using test::makeClip;

// The picture p1 on V2 and the sound s1 on A1 share the link id L; p2 sits on V3. That leaves one
// free video track below p1 and one above p2.
Sequence fourVideoTracks() {
  Sequence s;
  for (int i = 0; i < 4; ++i) s.addTrack(0);
  s.addTrack(1);
  s.videoTracks[1].clips = {makeClip("p1", 30, 10, "L")};
  s.videoTracks[2].clips = {makeClip("p2", 60, 10)};
  s.audioTracks[0].clips = {makeClip("s1", 30, 10, "L")};
  return s;
}

TEST(ClipPlacement, PlacedClipsWithIds) {
  Sequence s = fourVideoTracks();
  s.audioTracks[0].locked = true;
  // Results come in track order, video before audio, whatever the order of the ids, and an unknown
  // id is skipped.
  const auto placed = ops::placedClipsWithIds(s, {"s1", "p2", "missing"});
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].clip.id, "p2");
  EXPECT_EQ(placed[0].track, (TrackRef{0, 2}));
  EXPECT_EQ(placed[1].track, (TrackRef{1, 0}));  // locked tracks are included
  EXPECT_TRUE(ops::placedClipsWithIds(s, {}).empty());
}

TEST(ClipPlacement, CheckMoveClamps) {
  const Sequence s = fourVideoTracks();
  // The whole selection is clamped as one. With p1 starting at 30, a delta of -50 becomes -30;
  // with p2 at index 2 of 0 to 3, a track delta of 5 becomes 1.
  struct Case {
    QSet<QString> ids;
    qint64 frameDelta;
    int trackDelta;
    int kind;
    qint64 frameOut;
    int trackOut;
  } cases[] = {
      {{"p1", "p2"}, -50, 5, 0, -30, 1}, {{"p1", "p2"}, 20, -5, 0, 20, -1},
      {{"p1", "s1"}, 0, 3, 0, 0, 2},  // only the picture's track kind moves
      {{"s1"}, 0, 3, 0, 0, 0},           {{"s1"}, 0, 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const ops::MoveResult r = ops::checkMove(s, c.ids, c.frameDelta, c.trackDelta, c.kind);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.frameDelta, c.frameOut);
    EXPECT_EQ(r.trackDelta, c.trackOut);
    EXPECT_TRUE(r.error.isEmpty());
  }
}

TEST(ClipPlacement, CheckMoveRefusals) {
  Sequence s = fourVideoTracks();
  ops::MoveResult r = ops::checkMove(s, {"nothing"}, 0, 0, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No clips selected.");

  s.videoTracks[3].locked = true;
  r = ops::checkMove(s, {"p1"}, 0, 2, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Track V4 is locked.");  // the target
  s.videoTracks[1].locked = true;
  r = ops::checkMove(s, {"p1"}, 0, 2, 0);
  EXPECT_EQ(r.error, "Track V2 is locked.");  // the source comes first
}

TEST(ClipPlacement, MakeMediaClip) {
  MediaItem media;
  media.id = "m";
  media.name = "Holiday";
  media.info.spherical = true;
  std::vector<ops::PlacedClip> out;
  {
    // The returned callable appends to out on each call, taking track kind and index, so out must
    // outlive it.
    auto make = ops::makeMediaClip(media, "link", 12, 40, 500000, out);
    // The clip keeps the name the media had when the callable was made.
    media.name = "changed later";
    make(0, 1);
    make(1, 0);
  }
  ASSERT_EQ(out.size(), 2u);
  const Clip& picture = out[0].clip;
  EXPECT_EQ(out[0].track, (TrackRef{0, 1}));
  EXPECT_EQ(picture.mediaId, "m");
  EXPECT_EQ(picture.name, "Holiday");
  EXPECT_EQ(picture.linkId, "link");
  EXPECT_EQ(picture.start, 12);
  EXPECT_EQ(picture.duration, 40);
  EXPECT_EQ(picture.sourceInUs, 500000);
  ASSERT_EQ(picture.effects.size(), 1u);
  EXPECT_EQ(picture.effects[0].type, "view360");
  EXPECT_TRUE(picture.effects[0].enabled);
  EXPECT_TRUE(out[1].clip.effects.empty());  // the sound gets none
  EXPECT_NE(picture.id, out[1].clip.id);

  std::vector<ops::PlacedClip> plain;
  // Without an in-point the clip starts at source time 0.
  ops::makeMediaClip(MediaItem{}, "", 0, 5, std::nullopt, plain)(0, 0);
  EXPECT_EQ(plain[0].clip.sourceInUs, 0);
  EXPECT_TRUE(plain[0].clip.effects.empty());
}

}  // namespace
}  // namespace kd
