// When the export may take a frame straight from one decoded source frame: a table of timelines.

#include <gtest/gtest.h>

#include <functional>

#include "export/direct_source.h"
#include "model/new_id.h"
#include "model/project.h"

namespace kd {
namespace {

// The media info is filled in by hand instead of being read from a file; the length is 60 seconds
// in microseconds.
MediaItem video(const QString& id, int width, int height) {
  MediaItem item;
  item.id = id;
  item.name = id;
  item.path = QStringLiteral("/media/") + id + QStringLiteral(".mp4");
  item.info.type = MediaType::Video;
  item.info.hasVideo = true;
  item.info.width = width;
  item.info.height = height;
  item.info.durationUs = 60'000'000;
  item.info.pixelFormat = QStringLiteral("yuv420p");
  return item;
}

Clip clipOf(const QString& mediaId, qint64 start, qint64 duration) {
  Clip clip;
  // A fresh id lets a transition tell apart two clips of the same media.
  clip.id = newId();
  clip.mediaId = mediaId;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

// 1280 x 720 at 30 fps; V1 holds a full-HD clip over [0, 30) and another over [30, 60); V2 and V3
// are empty.
Project timeline() {
  Project project;
  // 1920 x 1080 has the same 16:9 shape as the 1280 x 720 sequence, while 1440 x 1080 is 4:3 and
  // would not fill the picture.
  project.media = {video(QStringLiteral("hd"), 1920, 1080), video(QStringLiteral("four3"), 1440, 1080)};
  project.sequence.width = 1280;
  project.sequence.height = 720;
  project.sequence.frameRate = {30, 1};
  for (int i = 0; i < 3; ++i) project.sequence.addTrack(TrackKind::Video);
  Clip first = clipOf(QStringLiteral("hd"), 0, 30);
  // Starts two seconds into the source, so that an answer which forgets the clip's in point gives
  // a wrong time.
  first.sourceInUs = 2'000'000;
  project.sequence.videoTracks[0].clips.push_back(first);
  project.sequence.videoTracks[0].clips.push_back(clipOf(QStringLiteral("hd"), 30, 30));
  return project;
}

// Returns a reference into the project, so the cases edit the clip in place.
Clip& firstClip(Project& project) { return project.sequence.videoTracks[0].clips[0]; }

EffectInstance effectOf(const QString& type, bool enabled) {
  EffectInstance effect;
  effect.id = newId();
  effect.type = type;
  effect.enabled = enabled;
  return effect;
}

// A caption over frames [5, 15) on a track of its own.
void addCaption(Project& project, bool hidden) {
  SubtitleTrack captions;
  captions.hidden = hidden;
  SubtitleItem item;
  item.id = newId();
  // The caption cases ask for frame 10, which lies inside this range.
  item.start = 5;
  item.end = 15;
  item.text = QStringLiteral("Hi");
  captions.items.push_back(item);
  project.sequence.subtitleTracks.push_back(captions);
}

TEST(DirectSourceFrame, Cases) {
  // A case changes a fresh timeline and asks for one frame. Here captions says whether captions
  // are drawn into the picture, and slot is compared only when ok is true.
  struct Case {
    const char* label;
    std::function<void(Project&)> change;
    qint64 frame;
    bool captions;
    bool ok;
    qint32 slot;
  };
  // The expected slots give two to a track: twice the track's index plus the clip's place on it.
  // V1 has 0 and 1, and the third track has 4 and 5, although the tracks below it are empty.
  const std::vector<Case> cases = {
      {"plain full-HD clip", [](Project&) {}, 10, false, true, 0},
      {"second clip of V1", [](Project&) {}, 40, false, true, 1},
      {"another shape", [](Project& p) { firstClip(p).mediaId = QStringLiteral("four3"); }, 10, false, false, 0},
      {"clips on the third track",
       [](Project& p) { std::swap(p.sequence.videoTracks[0].clips, p.sequence.videoTracks[2].clips); }, 10, false,
       true, 4},
      {"second clip on the third track",
       [](Project& p) { std::swap(p.sequence.videoTracks[0].clips, p.sequence.videoTracks[2].clips); }, 45, false,
       true, 5},
      {"an enabled effect",
       [](Project& p) { firstClip(p).effects.push_back(effectOf(QStringLiteral("auto_color"), true)); }, 10, false,
       false, 0},
      {"every effect switched off",
       [](Project& p) {
         // The effect list is not empty here, but with both entries off the frame may still be
         // taken directly.
         firstClip(p).effects.push_back(effectOf(QStringLiteral("auto_color"), false));
         firstClip(p).effects.push_back(effectOf(QStringLiteral("blur"), false));
       },
       10, false, true, 0},
      {"a keyframe track at rest values",
       [](Project& p) {
         // Opacity is 1.0 at both keys and so changes nothing, yet the expected answer is no:
         // having keyframes decides, not their values.
         firstClip(p).keyframes[QStringLiteral("transform.opacity")].set(Keyframe{0, 1.0});
         firstClip(p).keyframes[QStringLiteral("transform.opacity")].set(Keyframe{20, 1.0});
       },
       10, false, false, 0},
      {"a mask", [](Project& p) { firstClip(p).masks.push_back(Mask{}); }, 10, false, false, 0},
      {"a blend mode", [](Project& p) { firstClip(p).blendMode = QStringLiteral("screen"); }, 10, false, false, 0},
      {"slow-motion frames", [](Project& p) { firstClip(p).slowMotion = SlowMotion::Blend; }, 10, false, false, 0},
      {"a flip", [](Project& p) { firstClip(p).transform.flipH = true; }, 10, false, false, 0},
      {"a disabled clip", [](Project& p) { firstClip(p).enabled = false; }, 10, false, false, 0},
      {"missing media", [](Project& p) { p.media[0].missing = true; }, 10, false, false, 0},
      {"spherical media", [](Project& p) { p.media[0].info.spherical = true; }, 10, false, false, 0},
      {"no media item", [](Project& p) { firstClip(p).mediaId = QStringLiteral("gone"); }, 10, false, false, 0},
      {"a title clip", [](Project& p) { firstClip(p).kind = ClipKind::Text; }, 10, false, false, 0},
      {"no clip at the frame", [](Project&) {}, 70, false, false, 0},
      {"a transition",
       [](Project& p) {
         // Frame 28 lies two frames before the cut at 30, where only the first clip has its range,
         // but the ten-frame transition is expected to reach it.
         Track& v1 = p.sequence.videoTracks[0];
         Transition t;
         t.id = newId();
         t.from = v1.clips[0].id;
         t.to = v1.clips[1].id;
         t.duration = 10;
         v1.transitions.push_back(t);
       },
       28, false, false, 0},
      {"a second visible clip, even transparent",
       [](Project& p) {
         // At opacity 0 this clip adds nothing to the picture. It still counts, because the rule
         // looks at which clips are there and not at what they show.
         Clip above = clipOf(QStringLiteral("hd"), 0, 30);
         above.transform.opacity = 0.0;
         p.sequence.videoTracks[1].clips.push_back(above);
       },
       10, false, false, 0},
      {"a second clip on a hidden track",
       [](Project& p) {
         // The same clip as in the case above, but its hidden track takes it out of the count and
         // leaves the first clip alone.
         p.sequence.videoTracks[1].clips.push_back(clipOf(QStringLiteral("hd"), 0, 30));
         p.sequence.videoTracks[1].hidden = true;
       },
       10, false, true, 0},
      {"a clip on a hidden track alone", [](Project& p) { p.sequence.videoTracks[0].hidden = true; }, 10, false,
       false, 0},
      {"a caption drawn in", [](Project& p) { addCaption(p, false); }, 10, true, false, 0},
      {"a caption not drawn in", [](Project& p) { addCaption(p, false); }, 10, false, true, 0},
      {"a hidden caption track", [](Project& p) { addCaption(p, true); }, 10, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Built anew for each case, so that changes do not add up.
    Project project = timeline();
    c.change(project);
    const DirectSourceFrame answer = directSourceFrameAt(project, c.frame, c.captions);
    EXPECT_EQ(answer.ok, c.ok);
    // The rest is compared only when a direct frame was both expected and given. For the other
    // rows the slot in the table has no meaning.
    if (!c.ok || !answer.ok) continue;
    EXPECT_EQ(answer.decoderSlot, c.slot);
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(answer.media, nullptr);
    EXPECT_EQ(answer.media->id, QStringLiteral("hd"));
  }
}

TEST(DirectSourceFrame, SourceTimeFollowsSpeed) {
  struct Case {
    const char* label;
    std::function<void(Clip&)> change;
  };
  // These changes alter only which source time a frame shows, so the clip must still qualify for a
  // direct frame with each of them.
  const std::vector<Case> cases = {
      {"plain", [](Clip&) {}},
      {"double speed", [](Clip& c) { c.speed = 2.0; }},
      {"reversed", [](Clip& c) { c.reverse = true; }},
      {"speed ramp", [](Clip& c) { c.speedRamp = {SpeedRampPoint{0, 0.5}, SpeedRampPoint{29, 3.0}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Project project = timeline();
    c.change(firstClip(project));
    // The first frame, one inside and the last of the 30-frame clip; the speed ramp has its points
    // at the same two ends.
    for (const qint64 frame : {0, 7, 29}) {
      const DirectSourceFrame answer = directSourceFrameAt(project, frame, false);
      ASSERT_TRUE(answer.ok);
      // The expected time comes from the clip's own calculation, so the export has to agree with
      // it for speed, reverse and ramp alike.
      EXPECT_EQ(answer.sourceUs, firstClip(project).sourceTimeAt(frame, project.sequence.frameRate));
    }
  }
  Project project = timeline();
  // A fixed number backs up the comparison above, which would also pass if both sides left out the
  // in point of two seconds.
  EXPECT_EQ(directSourceFrameAt(project, 0, false).sourceUs, 2'000'000);
}

}  // namespace
}  // namespace kd
