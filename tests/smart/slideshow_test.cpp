/*
 * Checks how a slideshow is built from photos and an optional song. The settings and the song give
 * the length of the photos, the clips are placed in a row behind what the sequence already holds,
 * transitions go on the cuts between them, and the song is laid under them. makeSlideshow returns
 * the ids of the new clips, photos first and the song last, and the tests find the clips through
 * these ids. A refusal returns an empty list and puts the reason in the error text.
 */
#include "smart/slideshow.h"

#include <gtest/gtest.h>

#include "model/ops/transition_kinds.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Describes a still picture without any file behind it. A width and height of 0 stand for a photo
// whose size is unknown.
MediaItem photo(int i, int width = 1920, int height = 1080) {
  MediaItem item;
  item.id = QStringLiteral("p%1").arg(i);
  item.name = QStringLiteral("photo %1.jpg").arg(i);
  item.info.type = MediaType::Image;
  item.info.hasVideo = true;
  item.info.width = width;
  item.info.height = height;
  return item;
}

MediaItem song(qint64 durationUs) {
  MediaItem item;
  item.id = QStringLiteral("song");
  item.name = QStringLiteral("song.mp3");
  item.info.type = MediaType::Audio;
  item.info.hasAudio = true;
  item.info.durationUs = durationUs;
  return item;
}

// One video and one audio track, V1 and A1. At 30 fps half a second is 15 frames, the shortest
// length a photo may get.
Sequence thirtyFps() {
  Sequence seq;
  seq.frameRate = {30, 1};
  seq.addTrack(0);
  seq.addTrack(1);
  return seq;
}

// The result points into the given vector, which must therefore outlive it and must not grow in
// the meantime.
std::vector<const MediaItem*> pointers(const std::vector<MediaItem>& items) {
  std::vector<const MediaItem*> result;
  for (const MediaItem& item : items) result.push_back(&item);
  return result;
}

TEST(Slideshow, LengthsFollowTheSongOrTheSetting) {
  std::vector<MediaItem> photos;
  for (int i = 0; i < 10; ++i) photos.push_back(photo(i));
  SlideshowSettings settings;
  settings.fitToSong = true;
  settings.transitionFrames = 0;
  struct Case {
    qint64 songUs;
    qint64 each;  // 0: refused
  };
  // For ten photos, 5 s are 150 frames and give exactly the minimum of 15 each. One frame less,
  // 4,966,667 us or 149 frames, would give 14.9 and is refused; 20 s give 60.
  for (const Case c : {Case{5'000'000, 15}, Case{4'966'667, 0}, Case{20'000'000, 60}}) {
    SCOPED_TRACE(c.songUs);
    Sequence seq = thirtyFps();
    const MediaItem music = song(c.songUs);
    QString error;
    const QStringList ids = ops::makeSlideshow(seq, pointers(photos), &music, settings, &error);
    if (c.each == 0) {
      EXPECT_TRUE(ids.isEmpty());
      EXPECT_EQ(error, QStringLiteral("The song is too short for 10 photos: each would show for less than half a "
                                      "second. Choose fewer photos or a longer song."));
      continue;
    }
    // Ten photos and the song: the song's id comes last, so the first ten belong to the photos.
    ASSERT_EQ(ids.size(), 11);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seq.findClip(ids[i])->duration, c.each);
  }
  // A remainder goes to the first parts, one frame each, so the parts add up to the total: 34 + 33
  // + 33 = 100. Zero parts give an empty list.
  EXPECT_EQ(splitEvenly(100, 3), (std::vector<qint64>{34, 33, 33}));
  EXPECT_TRUE(splitEvenly(100, 0).empty());

  // Without the song: photoFrames, never below half a second.
  settings.fitToSong = false;
  for (const auto& [asked, got] : std::vector<std::pair<qint64, qint64>>{{90, 90}, {3, 15}, {0, 15}}) {
    Sequence seq = thirtyFps();
    settings.photoFrames = asked;
    const QStringList ids = ops::makeSlideshow(seq, pointers(photos), nullptr, settings, nullptr);
    ASSERT_EQ(ids.size(), 10);
    EXPECT_EQ(seq.findClip(ids[9])->duration, got);
  }
}

TEST(Slideshow, TransitionKindsTakeTurns) {
  const QStringList known = transitionKindIds();
  ASSERT_GE(known.size(), 3);
  const QString a = known[0];
  const QString b = known[1];
  SlideshowSettings settings;
  settings.transitions = {a, b};
  settings.photosPerTransition = 5;
  // A kind stays for five cuts and then the list moves on and wraps: cuts 0 to 4 use the first
  // kind, 5 to 9 the second, 10 to 14 the first again.
  for (int cut = 0; cut < 15; ++cut) EXPECT_EQ(chooseSlideshowTransition(settings, cut), cut / 5 == 1 ? b : a) << cut;

  settings.transitions = {known[0], known[1], known[2]};
  settings.photosPerTransition = 2;
  settings.mixedOrder = true;
  settings.seed = 1234;
  QStringList first;
  for (int cut = 0; cut < 40; ++cut) first.append(chooseSlideshowTransition(settings, cut));
  for (int cut = 0; cut < 40; ++cut) {
    // The choice depends on the settings with their seed and on the cut's number, so asking again
    // gives the same kinds and a rebuilt slideshow looks the same.
    EXPECT_EQ(chooseSlideshowTransition(settings, cut), first[cut]);
    if (cut >= 2) {
      // With two photos per transition a group begins at an even cut. The checks start at cut 2
      // because the first group has no predecessor to differ from.
      if (cut % 2 == 0) {
        EXPECT_NE(first[cut], first[cut - 1]) << cut;  // a new group never repeats the last kind
      } else {
        EXPECT_EQ(first[cut], first[cut - 1]) << cut;
      }
    }
  }
  EXPECT_GT(QSet<QString>(first.begin(), first.end()).size(), 1);

  // Unknown kinds in the list are passed over in favour of the single transition setting. When
  // that is unknown too, the answer is empty, meaning a plain cut.
  settings.transitions = {QStringLiteral("no such kind")};
  settings.transition = a;
  EXPECT_EQ(chooseSlideshowTransition(settings, 3), a);
  settings.transition = QStringLiteral("also unknown");
  EXPECT_TRUE(chooseSlideshowTransition(settings, 3).isEmpty());
}

TEST(Slideshow, PlacesPhotosAfterTheTimelineWithTheSongEndingAndFading) {
  Sequence seq = thirtyFps();
  Clip existing;
  existing.id = QStringLiteral("old");
  existing.mediaId = QStringLiteral("x");
  existing.duration = 100;
  seq.audioTracks[0].clips.push_back(existing);  // the end of any track counts, not only V1's
  std::vector<MediaItem> photos{photo(0), photo(1, 1080, 1920), photo(2, 0, 0), photo(3)};
  MediaItem video = photo(9);
  video.info.type = MediaType::Video;
  std::vector<const MediaItem*> list = pointers(photos);
  // The video stands between the photos and must be left out without a gap: five entries give four
  // photo clips, and the song makes the fifth id.
  list.insert(list.begin() + 1, &video);
  const MediaItem music = song(60'000'000);
  SlideshowSettings settings;
  settings.photoFrames = 90;
  settings.transitions = {transitionKindIds().first()};
  settings.transitionFrames = 10;
  settings.motion = 2;
  settings.musicFadeFrames = 500;
  settings.blurParams = {{QStringLiteral("amount"), 0.5}};
  QString error;
  const QStringList ids = ops::makeSlideshow(seq, list, &music, settings, &error);
  ASSERT_EQ(ids.size(), 5) << qPrintable(error);
  const Clip* first = seq.findClip(ids[0]);
  EXPECT_EQ(first->start, 100);
  // The transitions take no time away: four photos of 90 frames fill exactly 360 frames after the
  // old end at 100.
  EXPECT_EQ(seq.findClip(ids[3])->end(), 100 + 4 * 90);
  EXPECT_TRUE(first->effects.empty());
  // The upright photo does not fill the wide picture, so it gets the blurred background; the first
  // photo has the sequence's shape and needs none.
  ASSERT_EQ(seq.findClip(ids[1])->effects.size(), 1u);
  EXPECT_EQ(seq.findClip(ids[1])->effects[0].type, QStringLiteral("blur_fill"));
  EXPECT_TRUE(seq.findClip(ids[2])->effects.empty());  // size unknown
  EXPECT_FALSE(first->keyframes.empty());
  EXPECT_EQ(seq.videoTracks[0].transitions.size(), 3u);
  const Clip* sound = seq.findClip(ids[4]);
  EXPECT_EQ(sound->start, 100);
  // The song has 1800 frames but is cut to the 360 of the photos. The requested fade of 500 frames
  // is limited to half of that, 180.
  EXPECT_EQ(sound->duration, 360);
  EXPECT_EQ(sound->audio.fadeOut, 180);

  // An empty timeline gets its tracks and starts at 0; one photo has no transition.
  Sequence empty;
  empty.frameRate = {30, 1};
  const std::vector<const MediaItem*> one{&photos[0]};
  const QStringList alone = ops::makeSlideshow(empty, one, &music, settings, nullptr);
  ASSERT_EQ(alone.size(), 2);
  EXPECT_EQ(empty.videoTracks.size(), 1u);
  EXPECT_EQ(empty.audioTracks.size(), 1u);
  EXPECT_EQ(empty.findClip(alone[0])->start, 0);
  EXPECT_TRUE(empty.videoTracks[0].transitions.empty());
}

TEST(Slideshow, RefusesWithTheReason) {
  const std::vector<MediaItem> photos{photo(0)};
  MediaItem film = song(5'000'000);
  film.info.hasVideo = true;
  film.name = QStringLiteral("film.mp4");
  MediaItem notPhoto = photo(1);
  notPhoto.info.type = MediaType::Audio;
  struct Case {
    const char* what;
    std::vector<const MediaItem*> photos;
    const MediaItem* song;
    int lockedTrack;  // -1 none, 0 V1, 1 A1
    QString message;
  };
  // In the first case a sound item and a null pointer are both passed over, which leaves no photo.
  // The second song has a picture stream, and that disqualifies it.
  const Case cases[] = {
      {"no photos", {&notPhoto, nullptr}, nullptr, -1, QStringLiteral("Choose the photos for the slideshow first.")},
      {"video as song", {&photos[0]}, &film, -1, QStringLiteral("film.mp4 is not a sound file.")},
      {"locked picture", {&photos[0]}, nullptr, 0, QStringLiteral("Track V1 is locked.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence seq = thirtyFps();
    if (c.lockedTrack == 0) seq.videoTracks[0].locked = true;
    if (c.lockedTrack == 1) seq.audioTracks[0].locked = true;
    QString error;
    EXPECT_TRUE(ops::makeSlideshow(seq, c.photos, c.song, {}, &error).isEmpty());
    EXPECT_EQ(error, c.message);
  }
  // The lock on A1 is tested with a song, because it is the song that needs the audio track.
  Sequence seq = thirtyFps();
  seq.audioTracks[0].locked = true;
  const MediaItem music = song(5'000'000);
  QString error;
  EXPECT_TRUE(ops::makeSlideshow(seq, {&photos[0]}, &music, {}, &error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("Track A1 is locked."));

  // A vertical photo in a 16:9 sequence has another shape; within 2 % counts as the same.
  const Sequence wide = thirtyFps();
  EXPECT_FALSE(photo(0, 1080, 1920).matchesSequenceShape(wide));
  // 1900 / 1080 is 1.759 against 1.778 for 16:9, about 1 % apart. An unknown size counts as
  // matching too, so such a photo gets no blurred background.
  EXPECT_TRUE(photo(0, 1900, 1080).matchesSequenceShape(wide));
  EXPECT_TRUE(photo(0, 0, 0).matchesSequenceShape(wide));
}

}  // namespace
}  // namespace kd
