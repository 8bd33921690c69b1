// Making a music clip end where the picture ends.

#include <gtest/gtest.h>

#include "smart/fit_music.h"
#include "beat_fixture.h"

namespace kd {
namespace {

using ops::FitMusicOutcome;

// The clip is kept by id and not by pointer, because adding clips to a track's vector can move the
// ones already there.
struct Fixture {
  Sequence sequence;
  MediaItem media;
  QString clipId;
};

// 30 fps, the picture on V1 over [0, pictureEnd), the music clip on A1 at frame 0.
Fixture fixture(double musicSeconds, qint64 pictureEnd, bool beats = true) {
  Fixture f;
  f.sequence = test::beatProject(FrameRate{30, 1}).sequence;
  f.media = test::music(QStringLiteral("song"), musicSeconds);
  // Without beats there are no bars to cut at, which leads to the fade instead.
  if (!beats) f.media.beats = {};
  f.sequence.videoTracks[0].clips.push_back(test::clipOf(QStringLiteral("picture"), 0, pictureEnd));
  Clip music = test::clipOf(f.media.id, 0, qint64(musicSeconds * 30));
  // The key is set at frame 650 whatever the length. For 10 s of music, 300 frames, it lies beyond
  // the clip's end.
  music.keyframes[QStringLiteral("audio.volume")].setKey(650, 0.5);
  f.clipId = music.id;
  f.sequence.audioTracks[0].clips.push_back(music);
  return f;
}

TEST(FitMusic, WholeBarsTakenOutOfTheMiddle) {
  Fixture f = fixture(60, 900);
  QString error;
  // The music is 1800 frames long and the room is 900. The head keeps 600 frames, 0 to 20 s, and
  // the tail 300 frames, 50 to 60 s, so the 30 s between them are dropped.
  ASSERT_EQ(ops::fitMusicToPicture(f.sequence, f.clipId, 900, f.media, &error), int(FitMusicOutcome::BarsTakenOut));
  const Track& track = f.sequence.audioTracks[0];
  ASSERT_EQ(track.clips.size(), 2u);
  const Clip& head = track.clips[0];
  const Clip& tail = track.clips[1];
  EXPECT_EQ(head.id, f.clipId);
  EXPECT_EQ(head.start, 0);
  EXPECT_EQ(head.duration, 600);
  EXPECT_EQ(head.sourceInUs, 0);  // plays 0 to 20 s
  // The head keeps the clip's id so that references to it still hold; the tail is a new clip and
  // needs another.
  EXPECT_NE(tail.id, f.clipId);
  EXPECT_EQ(tail.start, 600);
  EXPECT_EQ(tail.duration, 300);
  EXPECT_EQ(tail.sourceInUs, 50000000);  // plays 50 to 60 s
  // The tail runs to the song's own ending at 60 s, so no fade is needed.
  EXPECT_EQ(tail.audio.fadeOut, 0);
  // The tail's animation keeps its timeline place: the key at 650 is 50 frames into it.
  EXPECT_EQ(tail.keyframes.at(QStringLiteral("audio.volume")).keys[0].frame, 50);
}

TEST(FitMusic, RepeatedWhenTooShort) {
  Fixture f = fixture(10, 750);
  QString error;
  // 10 s are 300 frames, and 750 = 300 + 300 + 150, so two whole plays are followed by a half one.
  ASSERT_EQ(ops::fitMusicToPicture(f.sequence, f.clipId, 750, f.media, &error), int(FitMusicOutcome::Repeated));
  const Track& track = f.sequence.audioTracks[0];
  ASSERT_EQ(track.clips.size(), 3u);
  const std::vector<std::pair<qint64, qint64>> expected = {{0, 300}, {300, 300}, {600, 150}};
  QSet<QString> ids;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(track.clips[i].start, expected[i].first);
    EXPECT_EQ(track.clips[i].duration, expected[i].second);
    // Each repeat plays from the start of the file again.
    EXPECT_EQ(track.clips[i].sourceInUs, 0);
    ids.insert(track.clips[i].id);
    if (i > 0) {
      // The key at 650 stays with the first clip; the repeats do not copy its animation.
      EXPECT_TRUE(track.clips[i].keyframes.empty());
    }
  }
  // A set drops duplicates, so a size of 3 shows that each clip has its own id.
  EXPECT_EQ(ids.size(), 3);
  EXPECT_EQ(track.clips[0].id, f.clipId);
  EXPECT_EQ(track.clips[0].audio.fadeOut, 0);
  EXPECT_EQ(track.clips[1].audio.fadeOut, 0);
  // Only the last repeat is cut off in mid-song, so it alone fades, over 60 frames or 2 s at 30
  // fps.
  EXPECT_EQ(track.clips[2].audio.fadeOut, 60);
}

TEST(FitMusic, CutAndFadedOut) {
  struct Case {
    const char* what;
    double seconds;
    qint64 pictureEnd;
    bool beats;
    double speed;
    qint64 duration;
    qint64 fade;
  };
  // The fade is 60 frames, but no more than half the clip: 20 frames of room give a fade of 10.
  // Music without beats or at another speed is cut, not edited by bars. Music of exactly 900
  // frames keeps its length and still gets the fade.
  for (const Case& c : {Case{"no beats", 60, 900, false, 1.0, 900, 60}, Case{"speed 2", 60, 900, true, 2.0, 900, 60},
                        Case{"exactly the room", 30, 900, true, 1.0, 900, 60},
                        Case{"a short room", 60, 20, true, 1.0, 20, 10}}) {
    Fixture f = fixture(c.seconds, c.pictureEnd, c.beats);
    f.sequence.findClip(f.clipId)->speed = c.speed;
    QString error;
    EXPECT_EQ(ops::fitMusicToPicture(f.sequence, f.clipId, c.pictureEnd, f.media, &error), int(FitMusicOutcome::FadedOut))
        << c.what << error.toStdString();
    const Clip& clip = *f.sequence.findClip(f.clipId);
    EXPECT_EQ(clip.duration, c.duration) << c.what;
    EXPECT_EQ(clip.audio.fadeOut, c.fade) << c.what;
    EXPECT_EQ(f.sequence.audioTracks[0].clips.size(), 1u) << c.what;
  }
}

TEST(FitMusic, FailuresInCheckOrder) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> prepare;
    qint64 pictureEnd;
    QString text;
  };
  // Looks the clip up at each use, since the vectors may have changed since the last one.
  const auto clip = [](Fixture& f) -> Clip& { return *f.sequence.findClip(f.clipId); };
  // The first and third cases break two rules at once, and the text expected is that of the rule
  // checked first. Changing the order of the checks would change these messages.
  const std::vector<Case> cases = {
      {"linked, and reversed", [&](Fixture& f) { clip(f).linkId = QStringLiteral("L"); clip(f).reverse = true; }, 900,
       QStringLiteral("Select a music clip on an audio track (not the sound that belongs to a video).")},
      {"on a video track",
       [](Fixture& f) {
         // Swapping the clip lists puts the music on V2 without changing the clip itself, so only
         // the kind of its track can cause the refusal.
         std::swap(f.sequence.videoTracks[1].clips, f.sequence.audioTracks[0].clips);
       },
       900, QStringLiteral("Select a music clip on an audio track (not the sound that belongs to a video).")},
      {"locked, and ramped", [&](Fixture& f) { f.sequence.audioTracks[0].locked = true; clip(f).speedRamp.push_back({0, 2}); },
       900, QStringLiteral("Track A1 is locked.")},
      {"ramped", [&](Fixture& f) { clip(f).speedRamp.push_back({0, 2}); }, 900,
       QStringLiteral("Music that plays backwards or with a speed curve cannot be fitted.")},
      {"no picture", {}, 0, QStringLiteral("The music starts after the picture has ended.")},
      {"one frame of room", [&](Fixture& f) { clip(f).start = 899; }, 900,
       QStringLiteral("The music starts after the picture has ended.")},
      {"in the way",
       [](Fixture& f) {
         Clip other = test::clipOf(QStringLiteral("other"), 2000, 10);
         other.name = QStringLiteral("Other");
         f.sequence.audioTracks[0].clips.push_back(other);
         // Shortened to end at 500 so that the clip at 700 does not overlap it but still stands in
         // the room up to 900. The one at 2000 lies past the picture end and must not be the one
         // named. The music is still at index 0 here, as it was added first.
         f.sequence.audioTracks[0].clips[0].duration = 500;
         Clip near = test::clipOf(QStringLiteral("near"), 700, 10);
         near.name = QStringLiteral("Near");
         f.sequence.audioTracks[0].clips.push_back(near);
         // The clip at 700 was added after the one at 2000, so the track has to be put back into
         // start order.
         f.sequence.audioTracks[0].sortClips();
       },
       900, QStringLiteral("\"Near\" is in the way on the same track. Move it to another track first.")},
      {"past the end of the file", [&](Fixture& f) { clip(f).sourceInUs = 60000000; }, 900,
       QStringLiteral("The music file is shorter than the place this clip starts at in it.")},
  };
  for (const Case& c : cases) {
    Fixture f = fixture(60, 900);
    if (c.prepare) c.prepare(f);
    // Copied after prepare, so the comparison below covers only what the failed call did.
    const Sequence before = f.sequence;
    QString error;
    EXPECT_EQ(ops::fitMusicToPicture(f.sequence, f.clipId, c.pictureEnd, f.media, &error), int(FitMusicOutcome::Failed))
        << c.what;
    EXPECT_EQ(error, c.text) << c.what;
    EXPECT_TRUE(f.sequence == before) << c.what;
  }
  // A clip starting exactly at the picture end, or before the music clip, is not in the way.
  Fixture f = fixture(60, 900);
  // The music now covers 100 to 600, leaving frames 0 to 50 free for the clip put in front. It
  // must be changed before that insertion, which takes over index 0.
  f.sequence.audioTracks[0].clips[0].start = 100;
  f.sequence.audioTracks[0].clips[0].duration = 500;
  f.sequence.audioTracks[0].clips.push_back(test::clipOf(QStringLiteral("at"), 900, 10));
  f.sequence.audioTracks[0].clips.insert(f.sequence.audioTracks[0].clips.begin(), test::clipOf(QStringLiteral("x"), 0, 50));
  // Any outcome but failure will do, since the point is only that neither neighbour blocks the
  // music.
  EXPECT_NE(ops::fitMusicToPicture(f.sequence, f.clipId, 900, f.media, nullptr), int(FitMusicOutcome::Failed));
}

}  // namespace
}  // namespace kd
