/*
 * Tests how placeMedia puts a media item on a sequence's video and audio tracks, either by
 * inserting, which pushes existing clips later, or by overwriting, which cuts them. The tests
 * place through one wrapper that holds the common checks, then compare track layouts as start-end
 * strings and look at ids, links and source in-points. Timeline positions are frames at 30 fps,
 * while media lengths and source parts are microseconds.
 */
#include <gtest/gtest.h>

#include "model/ops/place_media.h"
#include "ops_fixture.h"

namespace kd {
namespace {

using test::addClip;
using test::makeSequence;
using test::seconds;
using test::spans;

// The stream flags are set apart from the type, so a test can build a video item without usable
// streams, which the refusal test needs.
MediaItem media(MediaType type, qint64 durationUs, bool hasVideo, bool hasAudio) {
  MediaItem item;
  item.id = "media";
  item.name = "Clip";
  item.info.type = type;
  item.info.durationUs = durationUs;
  item.info.hasVideo = hasVideo;
  item.info.hasAudio = hasAudio;
  return item;
}

// At 30 fps this is 300 frames on the timeline, and kShort below is 30.
const MediaItem kFilm = media(MediaType::Video, seconds(10), true, true);
const MediaItem kShort = media(MediaType::Video, seconds(1), true, true);

// The defaults mean an insert at frame 0 on the first video and first audio track, so a case names
// only what it changes. start counts timeline frames, but part is a from-to range of the source in
// microseconds.
struct Place {
  qint64 start = 0;
  int videoTrack = 0;
  int audioTrack = 0;
  int mode = ops::kPlaceInsert;
  std::optional<std::pair<qint64, qint64>> part;
};

// placeMedia with the checks every placement gets: the invariants hold afterwards, and a refusal
// leaves the sequence exactly as it was and says why.
QStringList place(Sequence& s, const MediaItem& item, const Place& p, QString* error = nullptr) {
  const Sequence before = s;
  QString message;
  const QStringList made =
      ops::placeMedia(s, item, p.start, p.videoTrack, p.audioTrack, &message, p.mode, p.part);
  // Checked before the result is looked at, so it covers refusals as well as placements.
  EXPECT_EQ(test::problems(s), "");
  if (made.isEmpty()) {
    EXPECT_TRUE(s == before);
    EXPECT_FALSE(message.isEmpty());
  }
  if (error) *error = message;
  return made;
}

TEST(PlaceMedia, VideoWithSoundGivesALinkedPair) {
  Sequence s = makeSequence(1, 1);
  MediaItem item = kFilm;
  item.info.spherical = true;
  const QStringList made = place(s, item, {.start = 30});
  // Stops the test on a wrong count, because made[0] and made[1] are read below. The picture's id
  // comes first.
  ASSERT_EQ(made.size(), 2);
  const Clip& picture = s.videoTracks[0].clips.at(0);
  const Clip& sound = s.audioTracks[0].clips.at(0);
  EXPECT_EQ(picture.id, made[0]);
  EXPECT_EQ(sound.id, made[1]);
  EXPECT_EQ(spans(s.videoTracks[0]), "30-330");
  EXPECT_EQ(spans(s.audioTracks[0]), "30-330");
  EXPECT_FALSE(picture.linkId.isEmpty());
  EXPECT_EQ(picture.linkId, sound.linkId);
  EXPECT_EQ(picture.mediaId, "media");
  EXPECT_EQ(sound.name, "Clip");
  // A 360-degree video is viewed through one effect on the picture only.
  ASSERT_EQ(picture.effects.size(), 1u);
  EXPECT_EQ(picture.effects[0].type, "view360");
  EXPECT_TRUE(sound.effects.empty());
}

TEST(PlaceMedia, LengthStartAndTracksByKindOfMedia) {
  struct Case {
    const char* name;
    MediaItem item;
    Place place;
    const char* video;
    const char* audio;
    qint64 sourceInUs;
  };
  const Case cases[] = {
      // A picture gets the still length (5 s) and in-point 0 even with a part.
      {"picture",
       media(MediaType::Image, 0, true, false),
       {.start = 10, .part = {{seconds(2), seconds(3)}}},
       "10-160",
       "",
       0},
      // A sound file needs no video track.
      {"sound", media(MediaType::Audio, seconds(2), false, true), {.videoTrack = -1}, "", "0-60", 0},
      {"negative start", kFilm, {.start = -5}, "0-300", "0-300", 0},
      {"part", kFilm, {.start = 0, .part = {{seconds(2), seconds(4)}}}, "0-60", "0-60", seconds(2)},
      // 10 ms is a third of a frame: still one frame.
      {"tiny part", kFilm, {.start = 0, .part = {{2000000, 2010000}}}, "0-1", "0-1", seconds(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 1);
    const QStringList made = place(s, c.item, c.place);
    // A layout literal counts as one clip when its first character is not the terminator, so
    // "part" expects two ids and "sound" one.
    EXPECT_EQ(made.size(), (*c.video ? 1 : 0) + (*c.audio ? 1 : 0));
    EXPECT_EQ(spans(s.videoTracks[0]), c.video);
    EXPECT_EQ(spans(s.audioTracks[0]), c.audio);
    // Both clips of a pair must start at the same source time, or picture and sound would play out
    // of sync.
    for (const QString& id : made) EXPECT_EQ(s.findClip(id)->sourceInUs, c.sourceInUs);
    // A clip placed alone has no partner, so it must not carry a link id.
    if (made.size() == 1) {
      EXPECT_TRUE(s.findClip(made[0])->linkId.isEmpty());
    }
  }
}

TEST(PlaceMedia, InsertSnapsToTheClipStartAndPushesItWithItsSound) {
  Sequence s = makeSequence(1, 1);
  addClip(s, 0, 0, "a", 100, 100, "L");
  addClip(s, 1, 0, "as", 100, 100, "L");
  addClip(s, 0, 0, "b", 250, 10);
  // Frame 130 lies inside a (100-200), so the new clip goes to a's start at 100 instead of
  // splitting it. Its 30 frames push a to 130-230. b moves by the same 30, from 250 to 280,
  // although the gap before it could have absorbed the push.
  const QStringList made = place(s, kShort, {.start = 130});
  ASSERT_EQ(made.size(), 2);
  EXPECT_EQ(spans(s.videoTracks[0]), "100-130 130-230 280-290");
  EXPECT_EQ(spans(s.audioTracks[0]), "100-130 130-230");
  EXPECT_EQ(s.videoTracks[0].clips[0].id, made[0]);
}

TEST(PlaceMedia, OverwriteLeavesPiecesBeforeAndAfterLinkedAgain) {
  Sequence s = makeSequence(1, 1);
  addClip(s, 0, 0, "a", 0, 300, "L");
  addClip(s, 1, 0, "as", 0, 300, "L");
  const QStringList made = place(s, kShort, {.start = 100, .mode = ops::kPlaceOverwrite});
  ASSERT_EQ(made.size(), 2);
  EXPECT_EQ(spans(s.videoTracks[0]), "0-100 100-130 130-300");
  EXPECT_EQ(spans(s.audioTracks[0]), "0-100 100-130 130-300");
  // The pieces after the new clip need a link id of their own. With "L" they would still be tied
  // to the pieces before it, and with the new clips' id they would be tied to the placed media.
  const QString after = s.videoTracks[0].clips[2].linkId;
  EXPECT_EQ(s.audioTracks[0].clips[2].linkId, after);
  EXPECT_NE(after, "L");
  EXPECT_NE(after, s.videoTracks[0].clips[1].linkId);
  EXPECT_EQ(s.findClip("a")->linkId, "L");
}

TEST(PlaceMedia, EveryRefusalSaysWhy) {
  struct Case {
    const char* name;
    MediaItem item;
    Place place;
    int lock;  // -1 none, 0 V1, 1 A1, 2 A2
    const char* error;
  };
  const Case cases[] = {
      {"no streams",
       media(MediaType::Video, seconds(1), false, false),
       {},
       -1,
       "Clip has no video or audio streams Kadrelino can use."},
      {"no such video track",
       kFilm,
       {.videoTrack = 3},
       -1,
       "The sequence has no video track to place Clip on."},
      {"no such audio track",
       kFilm,
       {.audioTrack = -1},
       -1,
       "The sequence has no audio track to place Clip on."},
      {"video track locked", kFilm, {}, 0, "Track V1 is locked."},
      {"audio track locked", kFilm, {}, 1, "Track A1 is locked."},
      // Any mode but insert and overwrite would leave the new clips overlapping the old ones.
      {"unknown mode",
       kFilm,
       {.start = 50, .mode = 2},
       -1,
       "Unknown placement mode 2: use 0 to insert or 1 to overwrite."},
      // Inserting at 50 pushes x, whose partner lies on the locked A2.
      {"no room",
       kShort,
       {.start = 50},
       2,
       "No room there: a clip that would have to make room cannot take its linked picture or sound along. "
       "Make room first or unlock the track."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from x on V1 linked to xs on A2, not A1. Locking A2 therefore leaves both
    // target tracks free and blocks only the push of x.
    Sequence s = makeSequence(1, 2);
    addClip(s, 0, 0, "x", 0, 100, "X");
    addClip(s, 1, 1, "xs", 0, 100, "X");
    if (c.lock == 0) s.videoTracks[0].locked = true;
    if (c.lock >= 1) s.audioTracks[static_cast<std::size_t>(c.lock - 1)].locked = true;
    QString error;
    EXPECT_TRUE(place(s, c.item, c.place, &error).isEmpty());
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace kd
