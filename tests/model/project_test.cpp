/*
 * Checks the basic parts of the project model: fresh ids, new and default projects, copying, media
 * look-ups and default clip lengths. Further cases cover the label lists, snapping to frames and
 * the invariant checker. The tests build small projects or sequences by hand and compare plain
 * values. One of them changes a shared editing default and has to put it back before it ends.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/core/shared_settings.h"
#include "model/animation_presets.h"
#include "model/blend_modes.h"
#include "model/invariants.h"
#include "model/new_id.h"
#include "model/project.h"
#include "model/snap.h"
#include "model/time_base.h"
#include "model_test_util.h"

namespace kd {
namespace {

using test::makeClip;

TEST(Project, NewIdIsABracelessLowerCaseUuid) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  const QString a = newId();
  EXPECT_TRUE(uuid.match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, newId());
}

TEST(Project, NewDefaultAndEmptyProjects) {
  const Project p = makeNewProject();
  EXPECT_EQ(p.name, "Untitled");
  EXPECT_TRUE(p.media.empty());
  const Sequence& s = p.sequence;
  // The main sequence has no id, unlike the nested ones further down, which are looked up by
  // theirs.
  EXPECT_TRUE(s.id.isEmpty());
  EXPECT_EQ(s.name, "Sequence 1");
  ASSERT_EQ(s.videoTracks.size(), 1u);
  ASSERT_EQ(s.audioTracks.size(), 1u);
  EXPECT_EQ(s.videoTracks[0].name, "V1");
  EXPECT_EQ(s.audioTracks[0].name, "A1");
  EXPECT_EQ(s.audioTracks[0].kind, TrackKind::Audio);
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  EXPECT_EQ(s.frameRate, (FrameRate{30, 1}));
  EXPECT_EQ(s.sampleRate, 48000);
  // A value of -1 means that no in or out point is set, since 0 is a valid frame.
  EXPECT_EQ(s.inPoint, -1);
  EXPECT_EQ(s.outPoint, -1);
  EXPECT_TRUE(checkSequenceInvariants(s).isEmpty());

  const Project empty;
  EXPECT_TRUE(empty.sequence.videoTracks.empty() && empty.sequence.audioTracks.empty());
  EXPECT_EQ(empty.exportSettings.container, "mp4");
  EXPECT_EQ(empty.exportSettings.loudnessTarget, -14.0);

  const Project d = makeDefaultProject();
  ASSERT_EQ(d.sequence.videoTracks.size(), 2u);
  ASSERT_EQ(d.sequence.audioTracks.size(), 2u);
  EXPECT_EQ(d.sequence.videoTracks[1].name, "V2");
  EXPECT_EQ(d.sequence.audioTracks[1].name, "A2");
  EXPECT_TRUE(checkSequenceInvariants(d.sequence).isEmpty());  // four distinct track ids
}

// Changing a keyframe and adding a mask in the copy must not show in the first project, so copying
// has to be deep down to the contents of each clip.
TEST(Project, CopiesShareNothing) {
  Project a = makeNewProject();
  a.sequence.videoTracks[0].clips.push_back(makeClip("c", 0, 10));
  a.sequence.videoTracks[0].clips[0].keyframes["p"].setKey(0, 1.0);
  Project b = a;
  b.sequence.videoTracks[0].clips[0].keyframes["p"].setKey(0, 2.0);
  b.sequence.videoTracks[0].clips[0].masks.emplace_back();
  EXPECT_EQ(a.sequence.videoTracks[0].clips[0].keyframes["p"].keys[0].value, 1.0);
  EXPECT_TRUE(a.sequence.videoTracks[0].clips[0].masks.empty());
}

TEST(Project, MediaLookUps) {
  Project p = makeNewProject();
  MediaItem video;
  video.id = "v";
  video.fingerprint = "fp1:ab";
  video.info.durationUs = 2000000;
  MediaItem image;
  image.id = "i";
  image.info.type = MediaType::Image;
  image.info.durationUs = 40000;
  p.media = {video, image};
  Sequence nested;
  nested.id = "n";
  // 45 frames at 30 frames per second make the nested sequence 1.5 s long, the 1500000 expected
  // below.
  nested.videoTracks.push_back(test::trackWith({makeClip("x", 0, 45)}));
  nested.videoTracks[0].clips[0].mediaId = "v";
  Sequence emptyNested;
  emptyNested.id = "e";
  p.sequence.compounds = {nested, emptyNested};
  p.sequence.videoTracks[0].clips.push_back(makeClip("c", 0, 10));
  p.sequence.videoTracks[0].clips[0].mediaId = "v";

  EXPECT_EQ(p.findMedia("i"), &p.media[1]);
  EXPECT_EQ(p.findMedia("x"), nullptr);
  EXPECT_EQ(p.findMediaByFingerprint("fp1:ab"), &p.media[0]);
  // The image has no fingerprint set, so a plain comparison would match it. An empty fingerprint
  // must find nothing.
  EXPECT_EQ(p.findMediaByFingerprint(""), nullptr);
  // One use is the clip in the main sequence and the other is the clip inside the nested sequence
  // `n`.
  EXPECT_EQ(p.mediaUseCount("v"), 2);
  EXPECT_EQ(p.mediaUseCount(p.media[1]), 0);

  const MediaLengthLookup lengths = mediaLengthLookup(p);
  p.media[0].info.durationUs = 1;  // a snapshot: later changes do not reach it
  EXPECT_EQ(lengths("v"), 2000000);
  // Stills report length 0 even though this image carries a duration of 40000, so they are treated
  // as having no source limit. An unknown id gives 0 as well.
  EXPECT_EQ(lengths("i"), 0);
  EXPECT_EQ(lengths("n"), 1500000);
  // An empty nested sequence counts as one frame long, which keeps it apart from the 0 that stills
  // give.
  EXPECT_EQ(lengths("e"), framesToMicroseconds(FrameRate{30, 1}, 1));
  EXPECT_EQ(lengths("unknown"), 0);
  // A span of a single microsecond still gives one frame, never zero.
  EXPECT_EQ(durationToFrames(FrameRate{30, 1}, 1000000, 1000001), 1);
  EXPECT_EQ(durationToFrames(FrameRate{30, 1}, 0, 1000000), 30);
}

TEST(Project, DefaultClipLength) {
  MediaItem image;
  image.info.type = MediaType::Image;
  image.info.durationUs = 9000000;  // ignored for stills
  // The still default of 5 s gives 149.85 frames at 30000/1001, and the part frame is dropped.
  EXPECT_EQ(image.defaultClipLength(FrameRate{30000, 1001}), 149);
  EXPECT_EQ(image.defaultClipLength(FrameRate{30, 1}), 150);
  setEditingDefaultSeconds(EditingDefault::Still, 2.0);
  EXPECT_EQ(image.defaultClipLength(FrameRate{25, 1}), 50);
  // Restores the 5 s default, because the setting outlives this test and would change still
  // lengths in later ones.
  setEditingDefaultSeconds(EditingDefault::Still, 5.0);

  MediaItem audio;
  audio.info.type = MediaType::Audio;
  audio.info.durationUs = 1000000;
  EXPECT_EQ(audio.info.frameRate, (FrameRate{0, 0}));
  EXPECT_EQ(audio.defaultClipLength(FrameRate{30, 1}), 30);
  // Ten microseconds are far less than a frame, yet the clip must be at least one frame long.
  audio.info.durationUs = 10;
  EXPECT_EQ(audio.defaultClipLength(FrameRate{30, 1}), 1);
}

// Positions outside a list give an empty label, whereas an unknown blend mode falls back to
// "Normal".
TEST(Model, VocabularyLists) {
  EXPECT_EQ(mediaTypeLabel(1), "Audio");
  EXPECT_EQ(mediaTypeLabel(3), "");
  EXPECT_EQ(animationPresetLabel(8), "Ken Burns");
  EXPECT_EQ(animationPresetLabel(13), "");
  EXPECT_EQ(animationPresetLabel(-1), "");
  EXPECT_TRUE(isCameraMovePreset(12));
  EXPECT_FALSE(isCameraMovePreset(7));
  ASSERT_EQ(blendModes().size(), 13u);
  EXPECT_EQ(blendModes().front().id, "normal");
  EXPECT_EQ(blendModes().back().id, "add");
  EXPECT_EQ(blendModeLabel("soft_light"), "Soft Light");
  EXPECT_EQ(blendModeLabel("nope"), "Normal");
  EXPECT_EQ(blendModeIds().size(), 13);
  EXPECT_EQ(blendModeIds().at(2), "screen");
}

TEST(Model, SnapFrame) {
  // The points are 10 and 20, and the distance limit is inclusive: 26 with limit 6 reaches 20,
  // while 15 with limit 4 reaches neither because both are 5 away.
  const std::vector<qint64> points = {10, 20};
  struct Case {
    qint64 frame;
    qint64 maxDistance;
    qint64 result;
    bool snapped;
  } cases[] = {
      {15, 5, 20, true},  // a tie goes to the later point
      {15, 4, 15, false}, {14, 5, 10, true}, {20, 0, 20, true}, {0, 9, 0, false}, {26, 6, 20, true},
  };
  for (const Case& c : cases) {
    // Starts with the opposite of the expected answer, so the check fails if `snapFrame` does not
    // write the flag.
    bool snapped = !c.snapped;
    EXPECT_EQ(snapFrame(c.frame, points, c.maxDistance, &snapped), c.result) << c.frame;
    EXPECT_EQ(snapped, c.snapped) << c.frame;
  }
  bool snapped = true;
  EXPECT_EQ(snapFrame(7, {}, 100, &snapped), 7);
  EXPECT_FALSE(snapped);
  // Distances across the whole int64 range do not overflow.
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  // From 0 to `kMin + 1` is exactly `kMax`, so the point is just within reach. `kMin` is one frame
  // further away and is refused.
  EXPECT_EQ(snapFrame(0, {kMin + 1}, kMax), kMin + 1);
  EXPECT_EQ(snapFrame(0, {kMin}, kMax), 0);
  // The distance from `kMax` to `kMin` does not fit in a signed 64-bit value. If it wrapped to -1,
  // the far point would seem nearer than `kMax - 1`.
  EXPECT_EQ(snapFrame(kMax, {kMin, kMax - 1}, 1), kMax - 1);
}

TEST(Model, SequenceInvariantsCheck) {
  Sequence s = makeNewProject().sequence;
  s.videoTracks[0].clips = {makeClip("a", 0, 10)};
  // The same id sits on a video and an audio track, so ids have to be unique across the whole
  // sequence and not just within one track.
  s.audioTracks[0].clips = {makeClip("a", 0, 10)};
  EXPECT_TRUE(checkSequenceInvariants(s).contains("clip id a is used twice"));
  s.audioTracks[0].clips[0].id = "b";
  s.audioTracks[0].clips[0].kind = ClipKind::Compound;
  s.audioTracks[0].clips[0].compound = "missing";
  EXPECT_TRUE(checkSequenceInvariants(s).contains("missing"));
  // The field still says "missing" here, but a media clip's compound reference is not checked, so
  // the sequence passes.
  s.audioTracks[0].clips[0].kind = ClipKind::Media;
  EXPECT_TRUE(checkSequenceInvariants(s).isEmpty());
  SubtitleTrack st;
  SubtitleItem i;
  // Start and end are equal, so the subtitle covers no frames and has to be reported.
  i.start = 5;
  i.end = 5;
  st.items = {i};
  s.subtitleTracks = {st};
  EXPECT_TRUE(checkSequenceInvariants(s).contains("empty"));
}

}  // namespace
}  // namespace kd
