// Placing separately recorded sound, and the camera sound under a multicam piece.

#include <gtest/gtest.h>

#include "model/time_base.h"
#include "smart/sound_placement.h"
#include "multicam_fixture.h"

namespace kd {
namespace {

using test::cameraClip;
using test::twoByTwo;

// Video V at 20 (100 frames) with its own sound on A1; the separate recording R on A2 at 200.
Sequence recorded() {
  // V and "own" share the link id "LV", which makes "own" the sound of the video, while R is given
  // no link and so counts as recorded apart. V and "own" fill frames 20 to 120, R fills 200 to
  // 280.
  Sequence s = twoByTwo();
  s.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("V"), 20, 100, QStringLiteral("LV")));
  s.audioTracks[0].clips.push_back(cameraClip(QStringLiteral("own"), 20, 100, QStringLiteral("LV")));
  s.audioTracks[1].clips.push_back(cameraClip(QStringLiteral("R"), 200, 80));
  return s;
}

// Gives an empty name when the clip is not found, so a lost clip shows up as a failed comparison
// and the null track is not read.
QString trackOf(const Sequence& s, const QString& clipId) {
  const Track* track = nullptr;
  return s.findClipAndTrack(clipId, &track) ? track->name : QString();
}

// Each refusal must give its exact message and leave the sequence as it was. The offset counts
// from the start of the video: V at 20 with offset -32 would put R at -12, hence "12 frames
// before".
TEST(SoundPlacement, FailuresMoveNothing) {
  struct Case {
    QString video;
    QString sound;
    qint64 offset;
    std::function<void(Sequence&)> prepare;
    QString text;
  };
  const QString pick = QStringLiteral("Select one video clip and the sound recorded with it.");
  const std::vector<Case> cases = {
      {QStringLiteral("V"), QStringLiteral("R"), -32, {},
       QStringLiteral("The sound begins 12 frames before the timeline does. Move the video later first, then sync "
                      "again.")},
      {QStringLiteral("V"), QStringLiteral("own"), 0, {},
       QStringLiteral("That sound is the video's own. Select the sound that was recorded apart from it.")},
      {QStringLiteral("V"), QStringLiteral("R"), 0, [](Sequence& s) { s.audioTracks[1].locked = true; },
       QStringLiteral("Track A2 is locked.")},
      {QStringLiteral("R"), QStringLiteral("V"), 0, {}, pick},
      {QStringLiteral("V"), QStringLiteral("nope"), 0, {}, pick},
  };
  for (const Case& c : cases) {
    Sequence s = recorded();
    // Cases that need no change hold an empty std::function, and calling one would throw.
    if (c.prepare) c.prepare(s);
    // Copied after the preparation, so that a track locked for the case does not count as a change
    // made by the call.
    const Sequence before = s;
    QString error;
    EXPECT_FALSE(ops::placeSoundOnPicture(s, c.video, c.sound, c.offset, true, &error));
    EXPECT_EQ(error, c.text);
    EXPECT_TRUE(s == before);
  }
}

// With offset 5 the sound lands at 20 + 5 = 25 and needs frames 25 to 105 free. Its own track
// comes first, then an unlocked track with room, and a new track is added when neither is found.
TEST(SoundPlacement, WhereTheSoundGoes) {
  struct Case {
    const char* what;
    std::function<void(Sequence&)> prepare;
    QString track;
    int audioTracks;
  };
  const std::vector<Case> cases = {
      // Its old place at 200 no longer counts: it stays on A2.
      {"own track", [](Sequence& s) { s.findClip(QStringLiteral("R"))->start = 150; }, QStringLiteral("A2"), 2},
      {"first with room",
       [](Sequence& s) {
         // "x" covers 0 to 60 and so blocks 25 to 105 on A2. It goes in front of R because clips
         // on a track are kept in order of their start.
         s.audioTracks[1].clips.insert(s.audioTracks[1].clips.begin(), cameraClip(QStringLiteral("x"), 0, 60));
         s.audioTracks[0].clips.clear();
       },
       QStringLiteral("A1"), 2},
      {"locked is never chosen",
       [](Sequence& s) {
         s.audioTracks[1].clips.insert(s.audioTracks[1].clips.begin(), cameraClip(QStringLiteral("x"), 0, 60));
         s.audioTracks[0].clips.clear();
         // A1 is empty here and would have been taken, as in the case before; the lock alone
         // forces the new track A3.
         s.audioTracks[0].locked = true;
       },
       QStringLiteral("A3"), 3},
      {"a new track",
       [](Sequence& s) {
         // Both tracks are blocked: A2 by "x" up to 60, A1 by the camera sound "own" from 20 to
         // 120.
         s.audioTracks[1].clips.insert(s.audioTracks[1].clips.begin(), cameraClip(QStringLiteral("x"), 0, 60));
       },
       QStringLiteral("A3"), 3},
  };
  for (const Case& c : cases) {
    Sequence s = recorded();
    c.prepare(s);
    QString error;
    ASSERT_TRUE(ops::placeSoundOnPicture(s, QStringLiteral("V"), QStringLiteral("R"), 5, true, &error))
        << c.what << error.toStdString();
    const Clip* r = s.findClip(QStringLiteral("R"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start, 25) << c.what;
    EXPECT_EQ(r->duration, 80) << c.what;
    EXPECT_EQ(trackOf(s, QStringLiteral("R")), c.track) << c.what;
    EXPECT_EQ(int(s.audioTracks.size()), c.audioTracks) << c.what;
    // Checks the tracks that were left as well as the one that received R.
    for (const Track& t : s.audioTracks) EXPECT_TRUE(t.clipsAreValid()) << c.what;
  }
}

TEST(SoundPlacement, TheCameraSoundIsSwitchedOffUnlessLocked) {
  Sequence s = recorded();
  // Stands after the place R moves to, so the order of the clips on A2 can be checked below.
  s.audioTracks[1].clips.push_back(cameraClip(QStringLiteral("later"), 300, 10));
  s.audioTracks.emplace_back(TrackKind::Audio, 2);
  s.audioTracks[2].locked = true;
  // A second sound with V's link, on a locked track: it must stay on while "own" on A1 is switched
  // off.
  s.audioTracks[2].clips.push_back(cameraClip(QStringLiteral("own2"), 20, 100, QStringLiteral("LV")));
  ASSERT_TRUE(ops::placeSoundOnPicture(s, QStringLiteral("V"), QStringLiteral("R"), 0, true, nullptr));
  EXPECT_FALSE(s.findClip(QStringLiteral("own"))->enabled);
  EXPECT_TRUE(s.findClip(QStringLiteral("own2"))->enabled);
  // V carries the same link as the camera sounds, yet the picture itself must stay enabled.
  EXPECT_TRUE(s.findClip(QStringLiteral("V"))->enabled);
  // R moved before "later" on A2: start order kept.
  EXPECT_EQ(s.audioTracks[1].clips[0].id, QStringLiteral("R"));
  EXPECT_EQ(s.audioTracks[1].clips[1].id, QStringLiteral("later"));

  // The same placement with the switch-off flag false leaves the camera sound playing.
  Sequence kept = recorded();
  ASSERT_TRUE(ops::placeSoundOnPicture(kept, QStringLiteral("V"), QStringLiteral("R"), 0, false, nullptr));
  EXPECT_TRUE(kept.findClip(QStringLiteral("own"))->enabled);
}

// The function is handed the picture piece and finds the sound piece under it on A1, whose angle
// decides which camera's media is returned.
TEST(SoundPlacement, CameraSoundUnderAPiece) {
  Sequence s = test::withMulticamPieces(2, 400);
  // The piece starts 100 frames into the multicam sequence, at frame 40 of the main sequence.
  Clip& picture = s.videoTracks[0].clips[0];
  picture.start = 40;
  picture.sourceInUs = framesToMicroseconds(s.frameRate, 100);
  // Copied after the start and source position are set, so the sound piece covers the same stretch
  // as the picture. The copy also brings the picture's id, which has to be replaced to keep ids
  // unique.
  s.audioTracks[0].clips[0] = picture;
  s.audioTracks[0].clips[0].id = QStringLiteral("S");
  s.compounds[0].audioTracks[0].clips[0].mediaId = QStringLiteral("first");
  s.compounds[0].audioTracks[1].clips[0].mediaId = QStringLiteral("second");
  // This camera's media runs 1 s ahead. At 25 fps the 100 frames into the multicam sequence are 4
  // s, so "second" is read from 1 + 4 = 5 s and "first" from 0 + 4 = 4 s.
  s.compounds[0].audioTracks[1].clips[0].sourceInUs = 1000000;

  struct Case {
    int soundAngle;
    QString media;
    qint64 sourceStart;
  };
  for (const Case& c : {Case{-1, QStringLiteral("first"), 4000000}, Case{2, QStringLiteral("second"), 5000000},
                        Case{1, QStringLiteral("second"), 5000000}, Case{0, QStringLiteral("first"), 4000000}}) {
    s.audioTracks[0].clips[0].angle = c.soundAngle;
    const auto sound = multicamPieceSound(s, s.videoTracks[0].clips[0]);
    ASSERT_TRUE(sound) << c.soundAngle;
    EXPECT_EQ(sound->mediaId, c.media) << c.soundAngle;
    EXPECT_EQ(sound->sourceStartUs, c.sourceStart) << c.soundAngle;
    // The length comes from the 400 frames of the piece, which are 16 s at 25 fps.
    EXPECT_EQ(sound->sourceLengthUs, 16000000) << c.soundAngle;
    EXPECT_EQ(sound->timelineStart, 40) << c.soundAngle;
  }
  // No media on the camera tracks while the sound plays every camera: nothing.
  s.audioTracks[0].clips[0].angle = -1;
  for (Track& t : s.compounds[0].audioTracks) t.clips.clear();
  EXPECT_FALSE(multicamPieceSound(s, s.videoTracks[0].clips[0]));
  EXPECT_FALSE(multicamPieceSound(s, test::cameraClip(QStringLiteral("plain"), 0, 10)));
}

}  // namespace
}  // namespace kd
