/*
 * Checks how a clip maps timeline frames to its own animation frames, and how keyframes, effects
 * and masks are edited on top of that mapping. Each test builds a bare clip with clipAt and calls
 * its methods directly, with no document around it. Keys are stored in animation frames while
 * transformAt and removeKeyframe take timeline frames, so expected values depend on start,
 * timeAtStart and animationRepeat. Most tests keep changing one clip, so the order of their
 * statements matters.
 */
#include <gtest/gtest.h>

#include "model/clip.h"

namespace kd {
namespace {

Clip clipAt(qint64 start, qint64 duration = 100) {
  Clip c;
  c.id = "c";
  c.start = start;
  c.duration = duration;
  return c;
}

TEST(ClipAnimation, AnimationFrameWithAndWithoutRepeat) {
  Clip c = clipAt(100);
  EXPECT_EQ(c.animationFrame(90), -10);
  EXPECT_EQ(c.animationFrame(130), 30);

  c.animationRepeat = 24;
  // The expected value is the distance from the clip's start plus timeAtStart, modulo the period
  // of 24. An offset of 30 at frame 100 gives 30 mod 24 = 6, and -5 wraps up to 19 instead of
  // staying negative.
  struct Case {
    qint64 timeAtStart;
    double frame;
    double expected;
  } cases[] = {
      {0, 100, 0},     {0, 123, 23},  {0, 124, 0},  {0, 130, 6},
      {30, 100, 6},    {-5, 100, 19}, {0, 90, -10},  // frames before the start are never folded
      {0, 100.5, 0.5},
  };
  for (const Case& k : cases) {
    c.timeAtStart = k.timeAtStart;
    EXPECT_DOUBLE_EQ(c.animationFrame(k.frame), k.expected) << k.timeAtStart << " " << k.frame;
  }
}

TEST(ClipAnimation, EffectFrame) {
  Clip c = clipAt(100);
  EffectInstance e;
  e.timeAtStart = 12;
  // Without a repeat the instance's offset is added to the distance from the clip's start: 105 -
  // 100 + 12 = 17.
  EXPECT_EQ(c.effectFrame(e, 105), 17);
  c.animationRepeat = 10;
  EXPECT_EQ(c.effectFrame(e, 105), 5);  // the instance's own offset is ignored while repeating
  EXPECT_EQ(c.effectFrame(e, 123), 3);
  EXPECT_EQ(c.effectFrame(e, 95), -5);
}

TEST(ClipAnimation, KeyframeTimelineFrame) {
  Clip c = clipAt(100);
  EXPECT_EQ(c.keyframeTimelineFrame(10), 110);
  c.animationRepeat = 24;
  c.timeAtStart = 30;
  // The clip starts at phase 30 mod 24 = 6. Key 10 shows 4 frames in, but key 3 has already passed
  // and comes round only after 3 - 6 + 24 = 21 frames.
  EXPECT_EQ(c.keyframeTimelineFrame(10), 104);
  EXPECT_EQ(c.keyframeTimelineFrame(3), 121);
  c.timeAtStart = -30;  // phase 18
  EXPECT_EQ(c.keyframeTimelineFrame(18), 100);
  // Every key lands on a frame whose animation frame is that key.
  for (qint64 k = 0; k < 24; ++k) EXPECT_EQ(c.animationFrame(double(c.keyframeTimelineFrame(k))), double(k));
}

TEST(ClipAnimation, TransformAt) {
  Clip c = clipAt(0);
  c.transform.positionX = 5;
  c.transform.anchorX = 3;
  c.transform.flipH = true;
  EXPECT_EQ(c.transformAt(10), c.transform);

  c.keyframes[param::Opacity].setKey(0, 0.0);
  c.keyframes[param::Opacity].setKey(10, 1.4);
  c.keyframes[param::ScaleX].setKey(0, 1.0);
  c.keyframes[param::ScaleX].setKey(10, 3.0);
  Transform t = c.transformAt(10);
  EXPECT_EQ(t.opacity, 1.0);
  EXPECT_EQ(t.scaleX, 3.0);
  EXPECT_EQ(t.positionX, 5.0);  // not animated: the static value
  EXPECT_EQ(t.anchorX, 3.0);
  EXPECT_TRUE(t.flipH);
  t = c.transformAt(5);
  // Opacity is limited to 1 after interpolation, not key by key: halfway between 0.0 and 1.4 is
  // 0.7, where limiting the keys first would give 0.5.
  EXPECT_DOUBLE_EQ(t.opacity, 0.7);
  EXPECT_DOUBLE_EQ(t.scaleX, 2.0);

  c.animationRepeat = 10;  // frame 15 folds onto 5
  EXPECT_DOUBLE_EQ(c.transformAt(15).scaleX, 2.0);
  EXPECT_DOUBLE_EQ(c.paramValueAt(param::ScaleX, 15, -1.0), 2.0);
  // Rotation has no track, so the caller's fallback value is returned.
  EXPECT_EQ(c.paramValueAt(param::Rotation, 15, -1.0), -1.0);
}

TEST(ClipAnimation, RemoveKeyframe) {
  Clip c = clipAt(100);
  c.keyframes["p"].setKey(0, 1.0);
  c.keyframes["p"].setKey(10, 2.0);
  // The argument is a timeline frame: 105 means animation frame 5, which has no key, while 110
  // hits the key at 10.
  EXPECT_FALSE(c.removeKeyframe("p", 105));
  EXPECT_TRUE(c.removeKeyframe("p", 110));
  EXPECT_TRUE(c.removeKeyframe("p", 100));
  EXPECT_EQ(c.keyframes.count("p"), 0u);  // the emptied track is gone
  // Indexing the map creates a track without keys. The call below reports that no key was removed,
  // yet still drops the empty track.
  c.keyframes["empty"];
  EXPECT_FALSE(c.removeKeyframe("empty", 100));
  EXPECT_EQ(c.keyframes.count("empty"), 0u);
  EXPECT_FALSE(c.removeKeyframe("absent", 100));

  c.keyframes["r"].setKey(6, 1.0);
  c.animationRepeat = 24;
  c.timeAtStart = 30;  // timeline 100 shows animation frame 6
  // Timeline 124 is 24 frames in, and 24 + 30 = 54 folds onto 6, so the key is found one period
  // after its first showing.
  EXPECT_TRUE(c.removeKeyframe("r", 124));
}

TEST(ClipAnimation, ShiftAndRescale) {
  Clip c = clipAt(0);
  c.keyframes["p"].setKey(0, 1.0);
  c.keyframes["p"].setKey(30, 2.0);
  EffectInstance video;
  c.effects.push_back(video);
  c.audioEffects.push_back(video);
  // Keys move back by 10 while the offset of a video effect grows by 10; audio effects are left
  // alone.
  c.shiftAnimation(10);
  EXPECT_EQ(c.keyframes["p"].keys[0].frame, -10);
  EXPECT_EQ(c.keyframes["p"].keys[1].frame, 20);
  EXPECT_EQ(c.effects[0].timeAtStart, 10);
  EXPECT_EQ(c.audioEffects[0].timeAtStart, 0);

  c.animationRepeat = 24;
  // With a repeat set, the shift goes into the clip's timeAtStart, because moving the keys would
  // push them out of the repeated period.
  c.shiftAnimation(10);
  EXPECT_EQ(c.timeAtStart, 10);
  EXPECT_EQ(c.keyframes["p"].keys[0].frame, -10);  // keys stay while repeating

  Clip r = clipAt(0);
  r.animationRepeat = 25;
  r.timeAtStart = 7;
  // Period and offset scale by new over old length and round to whole frames: 25 * 0.5 = 12.5
  // becomes 13, and 7 * 0.5 = 3.5 becomes 4.
  r.rescaleAnimation(100, 50);
  EXPECT_EQ(r.animationRepeat, 13);
  EXPECT_EQ(r.timeAtStart, 4);
  r.animationRepeat = 1;
  // 1 * 0.4 would round to 0, which would no longer be a usable period, so the result stays at 1.
  r.rescaleAnimation(100, 40);
  EXPECT_EQ(r.animationRepeat, 1);
}

TEST(ClipAnimation, AnimationLength) {
  Clip title = clipAt(0);
  title.kind = ClipKind::Text;
  title.text.letterAnim = "typewriter";
  title.text.letterAnimDuration = 1.0;
  // A volume key far out at 500 must not lengthen the visual animation, which stays at one second,
  // or 30 frames.
  title.keyframes[param::AudioVolume].setKey(500, 1.0);
  EXPECT_EQ(title.animationLength(FrameRate{30, 1}), 30);
  title.text.letterAnimOut = true;
  EXPECT_EQ(title.animationLength(FrameRate{30, 1}), 90);
  // The length is one past the last key, 120 + 1 = 121, which wins over the 90 frames of the
  // letter animation.
  title.keyframes[param::PositionX].setKey(120, 1.0);
  EXPECT_EQ(title.animationLength(FrameRate{30, 1}), 121);

  Clip media = clipAt(0);
  media.text.letterAnim = "typewriter";  // not a title: ignored
  EXPECT_EQ(media.animationLength(FrameRate{30, 1}), 0);
}

TEST(ClipAnimation, EasingOfAllAndCommonEasing) {
  Clip c = clipAt(0);
  // A key's easing shapes the stretch up to the next key, so a track with a single key has no say
  // in the common easing.
  c.keyframes["solo"].setKey(0, 1.0, Easing::Bounce);
  EXPECT_FALSE(c.commonEasing().has_value());
  c.keyframes["a"].setKey(0, 0.0, Easing::EaseOut);
  c.keyframes["a"].setKey(5, 1.0, Easing::EaseOut);
  // The last key of a track has no stretch after it. Its Linear, like b's closing Hold, does not
  // spoil the common EaseOut.
  c.keyframes["a"].setKey(9, 1.0, Easing::Linear);
  c.keyframes["b"].setKey(0, 0.0, Easing::EaseOut);
  c.keyframes["b"].setKey(5, 1.0, Easing::Hold);
  EXPECT_EQ(c.commonEasing(), Easing::EaseOut);
  c.keyframes["b"].keys[0].easing = Easing::EaseIn;
  EXPECT_FALSE(c.commonEasing().has_value());

  // The return value counts the keys that really changed, final and single keys included, so
  // repeating the call gives 0.
  EXPECT_EQ(c.setEasingOfAll(Easing::EaseOut), 4);  // solo, a's last, b's two
  EXPECT_EQ(c.setEasingOfAll(Easing::EaseOut), 0);
}

TEST(ClipEffects, AddFindMoveRemove) {
  Clip c = clipAt(0);
  const QString a = c.addEffect("blur", {{"radius", 4.0}});
  const QString b = c.addEffect("glow", {});
  const QString third = c.addEffect("vignette", {});
  const QString sound = c.addEffect("audio.denoise", {}, true);
  ASSERT_EQ(c.effects.size(), 3u);
  ASSERT_EQ(c.audioEffects.size(), 1u);
  EXPECT_EQ(c.findEffect(a)->params.at("radius"), 4.0);
  EXPECT_TRUE(c.findEffect(a)->enabled);
  EXPECT_EQ(c.findEffect(sound)->type, "audio.denoise");
  EXPECT_EQ(c.findEffect("nope"), nullptr);
  EXPECT_EQ(a.size(), 36);

  EXPECT_FALSE(c.moveEffect(third, 7));  // clamped to its own index
  // The index is clamped to the list, so -1 means the front; the result tells whether the order
  // changed.
  EXPECT_TRUE(c.moveEffect(third, -1));
  EXPECT_EQ(c.effects[0].id, third);
  EXPECT_EQ(c.effects[1].id, a);
  EXPECT_EQ(c.effects[2].id, b);
  EXPECT_FALSE(c.moveEffect(sound, 3));  // never moves between the lists
  EXPECT_FALSE(c.moveEffect("nope", 0));

  c.keyframes[effectParamId(a, "radius")].setKey(0, 1.0);
  // This id merely begins with a's id. Removing a must match the whole id, or this track would be
  // lost with it.
  c.keyframes[effectParamId(a + "x", "radius")].setKey(0, 1.0);
  c.keyframes[effectParamId("gone", "radius")].setKey(0, 1.0);
  EXPECT_FALSE(c.removeEffect("gone"));  // unknown id: tracks with its prefix stay
  EXPECT_EQ(c.keyframes.count(effectParamId("gone", "radius")), 1u);
  EXPECT_TRUE(c.removeEffect(a));
  EXPECT_EQ(c.keyframes.count(effectParamId(a, "radius")), 0u);
  EXPECT_EQ(c.keyframes.count(effectParamId(a + "x", "radius")), 1u);
  EXPECT_EQ(c.effects.size(), 2u);
}

TEST(ClipEffects, AddAndRemoveMasks) {
  Clip c = clipAt(0);
  // A rectangle is described by its box, so the points passed here are dropped.
  const QString first = c.addMask(MaskShape::Rectangle, {{0.1, 0.1}});
  ASSERT_EQ(c.masks.size(), 1u);
  EXPECT_EQ(c.masks[0].name, "Mask 1");
  EXPECT_TRUE(c.masks[0].points.empty());
  EXPECT_EQ(c.masks[0].w, 0.5);

  // A polygon added without points receives a default square, whereas points handed to a freehand
  // mask are kept as given.
  c.addMask(MaskShape::Polygon);
  const std::vector<QPointF> square = {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
  EXPECT_EQ(c.masks[1].points, square);
  EXPECT_EQ(c.masks[1].name, "Mask 2");
  c.addMask(MaskShape::Freehand, {{0.2, 0.4}});
  EXPECT_EQ(c.masks[2].points.size(), 1u);

  c.keyframes[maskParamId(first, "x")].setKey(0, 0.3);
  EXPECT_TRUE(c.removeMask(first));
  EXPECT_TRUE(c.keyframes.empty());
  EXPECT_FALSE(c.removeMask(first));
  c.addMask(MaskShape::Ellipse);
  EXPECT_EQ(c.masks.back().name, "Mask 1");  // the lowest number no mask of the clip holds
  // An unknown shape id falls back to Rectangle instead of failing.
  EXPECT_EQ(maskShapeFromId("star"), MaskShape::Rectangle);
  EXPECT_EQ(maskShapeFromId("freehand"), MaskShape::Freehand);
}

}  // namespace
}  // namespace kd
