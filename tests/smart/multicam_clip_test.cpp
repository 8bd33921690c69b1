// Packing camera clips into a multicam clip.

#include <gtest/gtest.h>

#include <QDir>

#include "model/io/project_file.h"
#include "model/project.h"
#include "smart/multicam_clip.h"
#include "support/test_support.h"
#include "multicam_fixture.h"

namespace kd {
namespace {

using test::cameraClip;
using test::twoByTwo;

// Camera A on V1 with its sound on A1, camera B on V2 with its sound on A2, each 100 frames.
Sequence twoCameras() {
  Sequence s = twoByTwo();
  s.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("A"), 0, 100, QStringLiteral("LA")));
  s.audioTracks[0].clips.push_back(cameraClip(QStringLiteral("a"), 0, 100, QStringLiteral("LA")));
  // Camera B begins at frame 10 here but is given an offset of 2 s below. The two differ, so a
  // result of 50 inside the multicam clip can only come from the offset.
  s.videoTracks[1].clips.push_back(cameraClip(QStringLiteral("B"), 10, 100, QStringLiteral("LB")));
  s.audioTracks[1].clips.push_back(cameraClip(QStringLiteral("b"), 10, 100, QStringLiteral("LB")));
  return s;
}

// Clip ids with their offsets in microseconds. The order matters: it sets the angle each camera
// gets, A as index 0 and B as index 1.
const std::vector<MulticamCamera> kAB = {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 2000000}};

TEST(MulticamClip, CamerasArePackedIntoOneLinkedPair) {
  Sequence s = twoCameras();
  // X follows A directly, on frames 100 to 119. It is no camera and has to stay, which keeps the
  // 150-frame piece off V1.
  s.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("X"), 100, 20));
  Transition t;
  t.id = QStringLiteral("t");
  t.from = QStringLiteral("A");
  t.to = QStringLiteral("X");
  // The transition joins a camera to a clip that stays. It has to go with the camera, or it would
  // name a clip no longer on the track.
  s.videoTracks[0].transitions.push_back(t);
  QString error;
  const auto created = ops::createMulticamClip(s, kAB, QStringLiteral("Multicam 1"), &error);
  ASSERT_TRUE(created) << error.toStdString();

  ASSERT_EQ(s.compounds.size(), 1u);
  const Sequence& m = s.compounds[0];
  EXPECT_EQ(m.id, created->sequenceId);
  EXPECT_TRUE(m.multicam);
  EXPECT_EQ(m.frameRate, s.frameRate);
  ASSERT_EQ(m.videoTracks.size(), 2u);
  ASSERT_EQ(m.audioTracks.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m.videoTracks[i].name, QStringLiteral("Angle %1").arg(i + 1));
    EXPECT_EQ(m.audioTracks[i].name, QStringLiteral("Angle %1").arg(i + 1));
  }
  EXPECT_EQ(m.videoTracks[0].clips[0].start, 0);
  EXPECT_EQ(m.videoTracks[1].clips[0].start, 50);  // 2 s later at 25 fps
  EXPECT_EQ(m.audioTracks[1].clips[0].start, 50);
  EXPECT_EQ(m.videoTracks[1].clips[0].linkId, m.audioTracks[1].clips[0].linkId);
  // Picture and sound of a camera stay linked to each other inside the multicam clip, but under a
  // new id that differs from the one they had on the timeline.
  EXPECT_NE(m.videoTracks[1].clips[0].linkId, QStringLiteral("LB"));

  // The cameras and their transition left the timeline; X stays, so the piece goes to the emptied V2.
  EXPECT_EQ(s.videoTracks[0].clips.size(), 1u);
  EXPECT_EQ(s.videoTracks[0].clips[0].id, QStringLiteral("X"));
  EXPECT_TRUE(s.videoTracks[0].transitions.empty());
  const Track* pictureTrack = nullptr;
  const Clip* picture = s.findClipAndTrack(created->pictureClipId, &pictureTrack);
  const Track* soundTrack = nullptr;
  const Clip* sound = s.findClipAndTrack(created->soundClipId, &soundTrack);
  ASSERT_TRUE(picture && sound);
  EXPECT_EQ(pictureTrack->id, s.videoTracks[1].id);
  EXPECT_EQ(soundTrack->id, s.audioTracks[0].id);
  for (const Clip* piece : {picture, sound}) {
    EXPECT_EQ(piece->kind, ClipKind::Compound);
    EXPECT_EQ(piece->compound, m.id);
    EXPECT_EQ(piece->angle, 0);
    EXPECT_EQ(piece->start, 0);
    // The longest reach of the cameras: B starts at 50 and lasts 100 frames, which ends at 150,
    // while A is over at 100.
    EXPECT_EQ(piece->duration, 150);
    EXPECT_EQ(piece->name, QStringLiteral("Multicam 1"));
  }
  // Checked before the comparison because two empty link ids would be equal as well, without
  // linking anything.
  EXPECT_FALSE(picture->linkId.isEmpty());
  EXPECT_EQ(picture->linkId, sound->linkId);
  // The result is compared by address: the look-up has to lead to the sequence stored in s itself,
  // not to a copy.
  EXPECT_EQ(s.multicamSequenceOf(*picture), &s.compounds[0]);
}

TEST(MulticamClip, FailuresChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(Sequence&)> prepare;
    std::vector<MulticamCamera> cameras;
    QString text;
  };
  // The cases name picture clips only, yet a lock on A1 refuses as well, since camera A's linked
  // sound would have to leave that track. Listing A twice gets past the minimum of two and is
  // refused for the repetition instead.
  const std::vector<Case> cases = {
      {"one camera", {}, {{QStringLiteral("A"), 0}}, QStringLiteral("Select the video clips of at least two cameras.")},
      {"a sound clip", {}, {{QStringLiteral("A"), 0}, {QStringLiteral("b"), 0}},
       QStringLiteral("Multicam clips are made from video clips.")},
      {"a missing clip", {}, {{QStringLiteral("A"), 0}, {QStringLiteral("nope"), 0}},
       QStringLiteral("Multicam clips are made from video clips.")},
      {"a title", [](Sequence& s) { s.videoTracks[1].clips[0].kind = ClipKind::Text; }, kAB,
       QStringLiteral("Multicam clips are made from video clips.")},
      {"locked video", [](Sequence& s) { s.videoTracks[1].locked = true; }, kAB, QStringLiteral("Track V2 is locked.")},
      {"locked sound", [](Sequence& s) { s.audioTracks[0].locked = true; }, kAB, QStringLiteral("Track A1 is locked.")},
      {"twice", {}, {{QStringLiteral("A"), 0}, {QStringLiteral("A"), 0}},
       QStringLiteral("Each camera can only be used once.")},
  };
  for (const Case& c : cases) {
    Sequence s = twoCameras();
    // Most cases have no preparation, and calling an empty std::function throws.
    if (c.prepare) c.prepare(s);
    // Copied after the preparation, so the comparison at the end covers only what
    // createMulticamClip did. Comparing the whole sequence also catches a clip removed before the
    // failure was noticed.
    const Sequence before = s;
    QString error;
    EXPECT_FALSE(ops::createMulticamClip(s, c.cameras, QStringLiteral("M"), &error)) << c.what;
    EXPECT_EQ(error, c.text) << c.what;
    EXPECT_TRUE(s == before) << c.what;
  }
}

TEST(MulticamClip, PlacingAtATimeBetweenFrames) {
  struct Case {
    qint64 timeUs;
    bool reverse;
    qint64 start;
    qint64 duration;
    qint64 sourceInUs;
  };
  // At 25 frames a second a frame lasts 40000 us, so 1234000 is frame 30.85 and the clip starts at
  // 31, which is 1240000. The 6000 us skipped move the source start to 1006000, and the frame no
  // longer full goes, leaving 99. Played in reverse, the clip begins at the far end of its source,
  // so the source start stays. 1200000 is exactly frame 30 and costs nothing.
  for (const Case& c : {Case{1234000, false, 31, 99, 1006000}, Case{1234000, true, 31, 99, 1000000},
                        Case{1200000, false, 30, 100, 1000000}, Case{0, false, 0, 100, 1000000}}) {
    // The start of 7 has no bearing on the result; placeAtTime replaces it.
    Clip clip = cameraClip(QStringLiteral("c"), 7, 100);
    clip.sourceInUs = 1000000;
    clip.reverse = c.reverse;
    clip.placeAtTime(c.timeUs, FrameRate{25, 1});
    EXPECT_EQ(clip.start, c.start) << c.timeUs;
    EXPECT_EQ(clip.duration, c.duration) << c.timeUs;
    EXPECT_EQ(clip.sourceInUs, c.sourceInUs) << c.timeUs << c.reverse;
  }
}

TEST(MulticamClip, WhichSoundComesAlong) {
  // Camera A's sound begins 10 frames before its picture and also lies on A2; camera B has none.
  Sequence s = twoByTwo();
  // Picture A covers frames 20 to 119 and its sound 10 to 69, so they share 50 frames, 20 to 69.
  s.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("A"), 20, 100, QStringLiteral("LA")));
  Clip early = cameraClip(QStringLiteral("a"), 10, 60, QStringLiteral("LA"));
  // Longer than the 50 frames that will be left, so the fade has to be shortened along with the
  // clip.
  early.audio.fadeIn = 55;
  s.audioTracks[0].clips.push_back(early);
  s.audioTracks[0].clips.push_back(cameraClip(QStringLiteral("gone"), 0, 5, QStringLiteral("LA")));
  // The clip at 0 was added after the one at 10, so the track is put back in order of start before
  // it is used.
  std::sort(s.audioTracks[0].clips.begin(), s.audioTracks[0].clips.end(),
            [](const Clip& x, const Clip& y) { return x.start < y.start; });
  s.audioTracks[1].clips.push_back(cameraClip(QStringLiteral("second"), 20, 100, QStringLiteral("LA")));
  s.videoTracks[1].clips.push_back(cameraClip(QStringLiteral("B"), 0, 100));
  const auto created = ops::createMulticamClip(s, {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 0}},
                                               QStringLiteral("M"), nullptr);
  ASSERT_TRUE(created);
  const Sequence& m = s.compounds[0];
  ASSERT_EQ(m.audioTracks[0].clips.size(), 1u);
  const Clip& copy = m.audioTracks[0].clips[0];
  EXPECT_EQ(copy.id, QStringLiteral("a"));
  EXPECT_EQ(copy.start, 0);
  EXPECT_EQ(copy.duration, 50);
  // The 10 frames of sound before the picture are cut off: 10 x 40000 us = 400000 us further into
  // the source.
  EXPECT_EQ(copy.sourceInUs, 400000);
  EXPECT_EQ(copy.audio.fadeIn, 50);
  // Camera B has no sound but still gets its audio track, empty, so that the index of a track
  // remains the index of its angle.
  EXPECT_TRUE(m.audioTracks[1].clips.empty());
  // Only the first audio track's sound came; sound that ended before the picture began stays put.
  EXPECT_NE(s.findClip(QStringLiteral("second")), nullptr);
  const Clip* gone = s.findClip(QStringLiteral("gone"));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->start, 0);
  EXPECT_EQ(gone->duration, 5);
  // The sound that was packed is taken off the timeline whole, including the 10 frames that were
  // cut from the copy.
  EXPECT_EQ(s.findClip(QStringLiteral("a")), nullptr);
  EXPECT_EQ(s.findClip(created->soundClipId)->angle, 0);
}

TEST(MulticamClip, SoundPieceFollowsTheFirstCameraWithSound) {
  Sequence s = twoByTwo();
  s.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("A"), 0, 100));
  s.videoTracks[1].clips.push_back(cameraClip(QStringLiteral("B"), 0, 100, QStringLiteral("LB")));
  // Volume and pan belong to the track and not to the clip, so they would be lost unless they were
  // carried over to the angle's own track.
  s.audioTracks[1].volume = 0.5;
  s.audioTracks[1].pan = -0.25;
  s.audioTracks[1].clips.push_back(cameraClip(QStringLiteral("b"), 0, 100, QStringLiteral("LB")));
  // This clip is linked to no camera and fills A1 from 0 to 299, so it stays and A1 has no room
  // for the sound piece.
  s.audioTracks[0].clips.push_back(cameraClip(QStringLiteral("other"), 0, 300));
  const auto created = ops::createMulticamClip(s, {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 0}},
                                               QStringLiteral("M"), nullptr);
  ASSERT_TRUE(created);
  const Track* track = nullptr;
  const Clip* sound = s.findClipAndTrack(created->soundClipId, &track);
  ASSERT_NE(sound, nullptr);
  // Camera A is silent, so the sound piece points at the second camera while its index still
  // counts all the cameras.
  EXPECT_EQ(sound->angle, 1);
  EXPECT_EQ(track->id, s.audioTracks[1].id);  // sought from the index camera 2's sound came from
  EXPECT_EQ(s.compounds[0].audioTracks[1].volume, 0.5);
  EXPECT_EQ(s.compounds[0].audioTracks[1].pan, -0.25);
  EXPECT_EQ(s.compounds[0].audioTracks[0].volume, 1.0);

  Sequence silent = twoByTwo();
  silent.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("A"), 5, 100));
  silent.videoTracks[1].clips.push_back(cameraClip(QStringLiteral("B"), 0, 100));
  const auto none = ops::createMulticamClip(silent, {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 0}},
                                            QStringLiteral("M"), nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->soundClipId.isEmpty());
  EXPECT_TRUE(silent.findClip(none->pictureClipId)->linkId.isEmpty());
  // The first camera listed begins at 5, yet the piece starts at 0, where the earlier of the two
  // lay.
  EXPECT_EQ(silent.findClip(none->pictureClipId)->start, 0);
  for (const Track& t : silent.compounds[0].audioTracks) EXPECT_TRUE(t.clips.empty());
}

TEST(MulticamClip, PicturePieceTrackChoice) {
  // V1 free after the cameras left: V1. V1 locked (its camera on V2): V2 is next. Both taken: a new V3.
  struct Case {
    const char* what;
    std::function<void(Sequence&)> prepare;
    int track;
  };
  // The piece covers frames 0 to 149, so x at 50 blocks V1 and y at 120 blocks V2. While it is set
  // up x overlaps camera A; that is over once A has left the track. The third case expects index
  // 2, a track that did not exist before.
  const std::vector<Case> cases = {
      {"own track free", {}, 0},
      {"own track blocked", [](Sequence& s) { s.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("x"), 50, 10)); },
       1},
      {"both blocked",
       [](Sequence& s) {
         s.videoTracks[0].clips.push_back(cameraClip(QStringLiteral("x"), 50, 10));
         s.videoTracks[1].clips.push_back(cameraClip(QStringLiteral("y"), 120, 10));
       },
       2},
  };
  for (const Case& c : cases) {
    Sequence s = twoCameras();
    if (c.prepare) {
      c.prepare(s);
      // The clips were added at the end of their tracks, so the order by start is restored before
      // the call.
      for (Track& t : s.videoTracks) t.sortClips();
    }
    const auto created = ops::createMulticamClip(s, kAB, QStringLiteral("M"), nullptr);
    ASSERT_TRUE(created) << c.what;
    const Track* track = nullptr;
    ASSERT_NE(s.findClipAndTrack(created->pictureClipId, &track), nullptr);
    // The index is looked up through the track's id after the call, because the call itself may
    // have added a track.
    EXPECT_EQ(s.trackIndexOf(track->id), c.track) << c.what;
    EXPECT_TRUE(track->clipsAreValid()) << c.what;
  }
}

TEST(MulticamClip, SavedAndReopened) {
  Project project;
  project.sequence = twoCameras();
  const auto created = ops::createMulticamClip(project.sequence, kAB, QStringLiteral("M"), nullptr);
  ASSERT_TRUE(created);
  // Both pieces are created with angle 0. The values are changed before saving, and to different
  // ones, so that a field left out of the file or mixed up between the two would show after
  // loading.
  project.sequence.findClip(created->soundClipId)->angle = -1;
  project.sequence.findClip(created->pictureClipId)->angle = 1;
  const QString path = test::scratchDir() + QStringLiteral("/multicam/project.json");
  QString error;
  ASSERT_TRUE(saveProjectFile(project, path, &error)) << error.toStdString();
  const ProjectLoadResult loaded = loadProjectFile(path);
  ASSERT_TRUE(loaded.ok);
  const Sequence& s = loaded.project.sequence;
  ASSERT_EQ(s.compounds.size(), 1u);
  EXPECT_TRUE(s.compounds[0].multicam);
  EXPECT_EQ(s.findClip(created->pictureClipId)->angle, 1);
  EXPECT_EQ(s.findClip(created->soundClipId)->angle, -1);
  // The piece refers to its sequence by id, so this shows that the reference still finds the
  // sequence once both have been read back.
  EXPECT_NE(s.multicamSequenceOf(*s.findClip(created->pictureClipId)), nullptr);
}

}  // namespace
}  // namespace kd
