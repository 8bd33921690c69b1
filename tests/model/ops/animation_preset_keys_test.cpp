/*
 * Applies animation presets by number to a small clip and compares the keys they write. The clip
 * has unusual transform values, so the expected keys show which of them come from the clip's own
 * resting state, and each key track is turned into one string to compare frame, value and easing
 * together. Presets 0 to 7 take a length and add their keys to those already there, while the
 * camera moves 8 to 12 span the whole clip and first clear the scale and horizontal position keys.
 * The last tests cover refusals and an undoable edit of a document.
 */
#include <gtest/gtest.h>

#include "document_round_trip.h"
#include "model/animation_presets.h"
#include "model/ops/animation_preset_keys.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

// "frame:value/easing" for every key of a track, e.g. "0:0/2 10:0.9/0".
std::string keysOf(const Clip& clip, const QString& id) {
  // A missing track gives "none" and a track without keys gives an empty string, so the two cannot
  // be mistaken for each other.
  const auto it = clip.keyframes.find(id);
  if (it == clip.keyframes.end()) return "none";
  std::string out;
  for (const Keyframe& k : it->second.keys) {
    if (!out.empty()) out += ' ';
    out += std::to_string(k.frame) + ':' + QString::number(k.value).toStdString() + '/' +
           std::to_string(static_cast<int>(k.easing));
  }
  return out;
}

// A 30-frame clip at x 100, scaled 1.2 x 0.8, opacity 0.9.
Clip placed(qint64 duration = 30, ClipKind kind = ClipKind::Media) {
  // The clip starts at frame 50 of the timeline, yet the expected keys start at 0: key frames
  // count from the start of the clip.
  Clip c = test::clipAt("c", 50, duration);
  c.kind = kind;
  c.transform.positionX = 100;
  c.transform.scaleX = 1.2;
  c.transform.scaleY = 0.8;
  c.transform.opacity = 0.9;
  return c;
}

TEST(AnimationPresets, InAndOutPresetsWriteTheirKeys) {
  // Easings: 0 linear, 1 ease in, 2 ease out, 5 overshoot.
  struct Case {
    int preset;
    std::vector<std::pair<QString, std::string>> tracks;
  };
  // With length 10 on 30 frames, an entrance runs from 0 to 10 and an exit from 19 to the last
  // frame, 29. The resting end takes the clip's own value, such as 0.9 for opacity. Both slides
  // travel 600 from the resting x of 100, to -500 or 700. In preset 7 the opacity is done after a
  // third of the length, 10 / 3 = 3.
  const Case cases[] = {
      {0, {{param::Opacity, "0:0/2 10:0.9/0"}}},
      {1, {{param::Opacity, "19:0.9/1 29:0/0"}}},
      {2, {{param::PositionX, "0:-500/2 10:100/0"}}},
      {3, {{param::PositionX, "19:100/1 29:700/0"}}},
      {4, {{param::ScaleX, "0:0/2 10:1.2/0"}, {param::ScaleY, "0:0/2 10:0.8/0"}}},
      {5, {{param::ScaleX, "19:1.2/1 29:0/0"}, {param::ScaleY, "19:0.8/1 29:0/0"}}},
      {7,
       {{param::ScaleX, "0:0/5 10:1.2/0"},
        {param::ScaleY, "0:0/5 10:0.8/0"},
        {param::Opacity, "0:0/2 3:0.9/0"}}},
  };
  for (const Case& c : cases) {
    Clip clip = placed();
    ASSERT_TRUE(applyAnimationPreset(clip, c.preset, 10, 1000)) << c.preset;
    // The number of tracks is compared too, so a preset that writes a parameter not listed in its
    // case fails.
    EXPECT_EQ(clip.keyframes.size(), c.tracks.size()) << c.preset;
    for (const auto& [id, keys] : c.tracks)
      EXPECT_EQ(keysOf(clip, id), keys) << animationPresetLabel(c.preset).toStdString();
  }

  Clip title = placed(30, ClipKind::Text);
  ASSERT_TRUE(applyAnimationPreset(title, 6, 10, 1000));
  EXPECT_EQ(keysOf(title, param::TextReveal), "0:0/0 10:1/0");
}

TEST(AnimationPresets, LengthsAreFittedToTheClip) {
  struct Case {
    const char* what;
    qint64 duration;
    int preset;
    qint64 length;
    std::string opacity;
  };
  // The length is held between 1 and the last frame, so 100 on a 30-frame clip ends at 29. With a
  // single frame the last frame is 0, and the minimum length of 1 puts the first fade-out key at
  // -1. Pop in divides whole numbers by three: 5 gives 1, 6 gives 2.
  const Case cases[] = {
      {"length 0 is 1", 30, 0, 0, "0:0/2 1:0.9/0"},
      {"a negative length is 1", 30, 0, -7, "0:0/2 1:0.9/0"},
      {"longer than the clip", 30, 0, 100, "0:0/2 29:0.9/0"},
      {"a one-frame fade out starts before the clip", 1, 1, 10, "-1:0.9/1 0:0/0"},
      {"pop in with 5 frames", 60, 7, 5, "0:0/2 1:0.9/0"},
      {"pop in with 6 frames", 60, 7, 6, "0:0/2 2:0.9/0"},
      {"pop in with 30 frames", 60, 7, 30, "0:0/2 10:0.9/0"},
  };
  for (const Case& c : cases) {
    Clip clip = placed(c.duration);
    ASSERT_TRUE(applyAnimationPreset(clip, c.preset, c.length, 1000)) << c.what;
    EXPECT_EQ(keysOf(clip, param::Opacity), c.opacity) << c.what;
  }

  // Only the preset's own keys are written: the earlier ones stay.
  Clip twice = placed();
  // The longer run comes first so that its end key at 20 lies outside the second run and is still
  // there afterwards; the shared key at 0 appears once.
  applyAnimationPreset(twice, 0, 20, 1000);
  applyAnimationPreset(twice, 0, 10, 1000);
  EXPECT_EQ(keysOf(twice, param::Opacity), "0:0/2 10:0.9/0 20:0.9/0");
}

TEST(AnimationPresets, CameraMovesReplaceScaleAndHorizontalPosition) {
  // Easings: 0 linear, 3 smooth.
  struct Case {
    int preset;
    std::string scale;
    std::string position;
  };
  // The scale grows from the clip's horizontal 1.2: 1.38 is 1.2 x 1.15 and 1.56 is 1.2 x 1.3.
  // Where the position moves it is relative to the resting 100, by 50 in preset 8 and by 100 to
  // either side in 11 and 12.
  const Case cases[] = {
      {8, "0:1.2/0 29:1.38/0", "0:100/0 29:50/0"}, {9, "0:1.2/3 29:1.56/0", "none"},
      {10, "0:1.56/3 29:1.2/0", "none"},           {11, "0:1.5/3 29:1.5/0", "0:200/3 29:0/0"},
      {12, "0:1.5/3 29:1.5/0", "0:0/3 29:200/0"},
  };
  for (const Case& c : cases) {
    Clip clip = placed();
    // Old keys at frames the presets do not use, which have to be gone afterwards. Presets 9 and
    // 10 write no position of their own, yet they clear this track as well. The vertical position
    // is the control that must survive.
    clip.keyframes[param::PositionX].keys = {{3, 7.0}, {12, 9.0}};
    clip.keyframes[param::ScaleY].keys = {{5, 2.0}};
    clip.keyframes[param::PositionY].keys = {{5, 2.0}};
    // The length 999 has no effect, since the last key still falls on frame 29.
    ASSERT_TRUE(applyAnimationPreset(clip, c.preset, 999, 1000));
    const std::string label = animationPresetLabel(c.preset).toStdString();
    EXPECT_EQ(keysOf(clip, param::ScaleX), c.scale) << label;
    EXPECT_EQ(keysOf(clip, param::ScaleY), c.scale) << label << ": both scales from the horizontal one";
    EXPECT_EQ(keysOf(clip, param::PositionX), c.position) << label;
    EXPECT_EQ(keysOf(clip, param::PositionY), "5:2/0") << label;
  }

  // With no frames or one, the end key is put at frame 1, so it does not fall on the start key at
  // 0.
  for (qint64 duration : {0, 1}) {
    Clip tiny = placed(duration);
    ASSERT_TRUE(applyAnimationPreset(tiny, 9, 0, 1000));
    EXPECT_EQ(tiny.keyframes[param::ScaleX].keys.back().frame, 1) << duration;
  }
}

TEST(AnimationPresets, Refusals) {
  // These are the numbers just outside the valid presets 0 to 12.
  for (int preset : {-1, 13}) {
    Clip clip = placed();
    EXPECT_FALSE(applyAnimationPreset(clip, preset, 10, 1000));
    EXPECT_EQ(clip, placed());
  }
  Clip media = placed();
  EXPECT_FALSE(applyAnimationPreset(media, 6, 10, 1000)) << "Type On needs a title";
  EXPECT_TRUE(media.keyframes.empty());
}

TEST(AnimationPresets, ThroughTheDocument) {
  ASSERT_TRUE(
      test::undoableEdit(test::projectOf(test::sequenceOf({{placed()}})), [](Sequence& s, const Project&) {
        Clip* c = s.findClip(QStringLiteral("c"));
        // The two presets are joined with &&, so a refusal of either makes the edit fail.
        return applyAnimationPreset(*c, 8, 0, s.width) && applyAnimationPreset(*c, 1, 15, s.width);
      }));
}

}  // namespace
}  // namespace kd
