/*
 * Pins the arithmetic of keyframe animation, from single easing curves up to whole maps of tracks.
 * easeValue turns a position between two keys into progress, a KeyframeTrack uses it to blend the
 * values of neighbouring keys, and a KeyframeMap holds tracks by parameter id. The tests climb in
 * that order and rely on a track's keys staying sorted with one key per frame. Expected numbers
 * are mostly worked out by hand from the curve formulas.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/keyframes.h"

namespace kd {
namespace {

// A key's easing shapes the segment that starts at it, so only the first key needs one. With
// values from 0 to 100 over 10 frames, the value at frame 5 is the eased progress in percent.
KeyframeTrack twoKeys(Easing easing) {
  KeyframeTrack track;
  track.setKey(0, 0.0, easing);
  track.setKey(10, 100.0);
  return track;
}

TEST(Easing, ValuesAtTheMiddleOfASegment) {
  struct Case {
    Easing easing;
    double atFive;
  } cases[] = {
      {Easing::Linear, 50.0},
      {Easing::EaseIn, 12.5},
      {Easing::EaseOut, 87.5},
      {Easing::EaseInOut, 50.0},
      {Easing::Hold, 0.0},
      {Easing::Overshoot, 100.0 * (1 - 2.70158 * 0.125 + 1.70158 * 0.25)},
      {Easing::Bounce, 100.0 * (7.5625 * (0.5 - 1.5 / 2.75) * (0.5 - 1.5 / 2.75) + 0.75)},
  };
  // Halfway, EaseIn gives 0.5 cubed, or 12.5 percent, and EaseOut the mirror image, 87.5. Bounce
  // gives 7.5625 * 0.04545 squared + 0.75, about 76.56 percent.
  for (const Case& c : cases) {
    EXPECT_NEAR(twoKeys(c.easing).valueAt(5.0), c.atFive, 1e-9) << easingId(c.easing).toStdString();
  }
  // Overshoot is past its goal here: 1 - 0.3377 + 0.4254 is 1.0877, so the value exceeds the
  // second key's 100.
  EXPECT_NEAR(twoKeys(Easing::Overshoot).valueAt(5.0), 108.77, 0.005);
  // Hold jumps only on the next key's frame.
  EXPECT_EQ(twoKeys(Easing::Hold).valueAt(9.999), 0.0);
  EXPECT_EQ(twoKeys(Easing::Hold).valueAt(10.0), 100.0);
}

TEST(Easing, EndsAndClamping) {
  for (int v = 0; v <= 7; ++v) {
    const Easing e = static_cast<Easing>(v);
    // Hold stays at 0 even at the end of its segment; the jump comes from the next key taking over
    // on its own frame.
    const double atOne = e == Easing::Hold ? 0.0 : 1.0;
    EXPECT_EQ(easeValue(e, 1.0), atOne) << v;
    EXPECT_EQ(easeValue(e, 7.0), atOne) << v;
    EXPECT_EQ(easeValue(e, -3.0), easeValue(e, 0.0)) << v;
    // A small tolerance is needed at 0, where a curve such as Overshoot adds up terms that cancel
    // only up to rounding.
    EXPECT_NEAR(easeValue(e, 0.0), 0.0, 1e-12) << v;
  }
  // A value outside the enum behaves as Linear and gives the input back.
  EXPECT_EQ(easeValue(static_cast<Easing>(42), 0.3), 0.3);
}

TEST(Easing, BezierCurves) {
  const CubicBezier symmetric{0.42, 0.0, 0.58, 1.0};
  // The handles mirror each other around the centre, so the curve must pass through (0.5, 0.5).
  EXPECT_NEAR(symmetric.solve(0.5), 0.5, 1e-6);
  EXPECT_EQ(symmetric.solve(-0.1), 0.0);
  EXPECT_EQ(symmetric.solve(1.1), 1.0);
  EXPECT_EQ(symmetric.solve(1.0), 1.0);
  // An x1 outside 0..1 is used clamped.
  for (double x : {0.1, 0.3, 0.77})
    EXPECT_EQ((CubicBezier{-0.3, 0.2, 0.6, 0.9}.solve(x)), (CubicBezier{0.0, 0.2, 0.6, 0.9}.solve(x)));
  // Flat-ended curves (slope 0 at the start) fall back to bisection and still converge.
  const CubicBezier hold = defaultBezierHandles(Easing::Hold);
  for (double x : {0.001, 0.5, 0.999}) EXPECT_TRUE(std::isfinite(hold.solve(x)));
  // Linear handles give a straight line.
  for (double x : {0.1, 0.25, 0.9}) EXPECT_NEAR(defaultBezierHandles(Easing::Linear).solve(x), x, 1e-6);

  KeyframeTrack track = twoKeys(Easing::Bezier);
  track.keys[0].handles = symmetric;
  EXPECT_NEAR(track.valueAt(5.0), 50.0, 1e-4);
  track.keys[0].handles = CubicBezier{0.25, 0.1, 0.25, 1.0};
  // The handles just set equal those of a default CubicBezier, so both sides solve the same curve.
  EXPECT_NEAR(track.valueAt(5.0), 100.0 * CubicBezier{}.solve(0.5), 1e-12);
  // easeValue gets no key and thus no handles, so Bezier uses the default ones.
  EXPECT_EQ(easeValue(Easing::Bezier, 0.5), CubicBezier{}.solve(0.5));

  // The x values are limited to 0..1 so that the curve stays a function of time. The y values may
  // overshoot, but only within -1.5 to 2.5.
  const CubicBezier clamped = clampBezierHandles(CubicBezier{-1, -3, 2, 3});
  EXPECT_EQ(clamped, (CubicBezier{0, -1.5, 1, 2.5}));
}

TEST(Easing, IdsLabelsAndMenu) {
  EXPECT_EQ(easingFromId("easeInOut"), Easing::EaseInOut);
  EXPECT_EQ(easingFromId("bezier"), Easing::Bezier);
  // Ids are matched with case, so "EaseIn" is unknown and gives Linear.
  EXPECT_EQ(easingFromId("EaseIn"), Easing::Linear);
  EXPECT_EQ(easingFromId("nonsense"), Easing::Linear);
  EXPECT_EQ(easingId(static_cast<Easing>(9)), "linear");
  EXPECT_EQ(easingId(Easing::Overshoot), "overshoot");
  // An unknown easing has an empty label, although its id falls back to "linear".
  EXPECT_EQ(easingLabel(static_cast<Easing>(9)), "");
  EXPECT_EQ(easingLabel(Easing::EaseInOut), "Smooth");
  for (int v = 0; v <= 7; ++v)
    EXPECT_EQ(easingFromId(easingId(static_cast<Easing>(v))), static_cast<Easing>(v));
  // The menu leaves out Bezier and puts Hold last, so it does not follow the enum's order.
  const std::vector<Easing> menu = {Easing::Linear,    Easing::EaseIn, Easing::EaseOut, Easing::EaseInOut,
                                    Easing::Overshoot, Easing::Bounce, Easing::Hold};
  EXPECT_EQ(easingMenuOrder(), menu);
}

TEST(KeyframeTrack, ValueOutsideAndOnKeys) {
  KeyframeTrack one;
  one.setKey(5, 3.0);
  // A single key holds its value for every frame, before and after it.
  for (double f : {-100.0, 5.0, 1e9}) EXPECT_EQ(one.valueAt(f), 3.0);

  KeyframeTrack track;
  track.setKey(0, 10.0, Easing::EaseIn);
  track.setKey(7, 20.0, Easing::Bounce);
  track.setKey(30, -4.0);
  EXPECT_EQ(track.valueAt(-10.0), 10.0);
  EXPECT_EQ(track.valueAt(100.0), -4.0);
  EXPECT_EQ(track.valueAt(7.0), 20.0);  // exactly the key's value
  // Comparisons with NaN are false, so this input needs a defined result: the first key's value.
  EXPECT_EQ(track.valueAt(std::nan("")), 10.0);
  EXPECT_EQ(KeyframeTrack{}.valueAt(3.0), 0.0);
}

TEST(KeyframeTrack, SetKeepsOrderAndReplaces) {
  KeyframeTrack track;
  // The keys are added out of order on purpose: 10, 0, 5 must be stored as 0, 5, 10.
  track.setKey(10, 1.0);
  track.setKey(0, 2.0);
  track.setKey(5, 3.0);
  ASSERT_EQ(track.size(), 3u);
  EXPECT_EQ(track.keys[0].frame, 0);
  EXPECT_EQ(track.keys[1].frame, 5);
  EXPECT_EQ(track.keys[2].frame, 10);

  track.keys[1].handles = CubicBezier{0.1, 0.2, 0.3, 0.4};
  // On a frame that already has a key, setKey changes only value and easing, where set below
  // replaces the whole key.
  track.setKey(5, 9.0, Easing::Hold);  // keeps the handles
  EXPECT_EQ(track.keys[1].handles, (CubicBezier{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(track.keys[1].value, 9.0);
  EXPECT_EQ(track.keys[1].easing, Easing::Hold);
  track.setKey(7, 1.0);  // a new key gets the default handles
  EXPECT_EQ(track.find(7)->handles, CubicBezier{});

  Keyframe replacement;
  replacement.frame = 5;
  replacement.value = -1.0;
  track.set(replacement);  // replaces the handles too
  EXPECT_EQ(*track.find(5), replacement);
  EXPECT_EQ(track.size(), 4u);
  EXPECT_EQ(track.find(6), nullptr);
}

TEST(KeyframeTrack, MoveAndRemove) {
  KeyframeTrack track;
  track.setKey(0, 0.0);
  track.setKey(5, 5.0, Easing::EaseOut);
  track.setKey(9, 9.0);
  const KeyframeTrack before = track;
  // Moving a key onto its own frame succeeds and changes nothing. Moving onto another key's frame
  // or from a frame without a key fails and must leave the track untouched.
  EXPECT_TRUE(track.moveKey(5, 5));
  EXPECT_FALSE(track.moveKey(5, 9));
  EXPECT_FALSE(track.moveKey(4, 9));
  EXPECT_EQ(track, before);

  // The moved key passes the one at 9, so it has to be put in order again and becomes the last,
  // with its value and easing.
  EXPECT_TRUE(track.moveKey(5, 20));
  ASSERT_EQ(track.size(), 3u);
  EXPECT_EQ(track.keys[2].frame, 20);
  EXPECT_EQ(track.keys[2].value, 5.0);
  EXPECT_EQ(track.keys[2].easing, Easing::EaseOut);

  EXPECT_TRUE(track.removeAt(9));
  EXPECT_FALSE(track.removeAt(9));
  EXPECT_EQ(track.size(), 2u);
}

TEST(KeyframeMap, EvaluateAndPrefixErase) {
  KeyframeMap map;
  map["fx.A.amount"].setKey(0, 1.0);
  map["fx.A.size"].setKey(0, 2.0);
  // The id "AB" begins like "A"; only the dot at the end of the erased prefix protects this track.
  map["fx.AB.amount"].setKey(0, 3.0);
  map["transform.opacity"].setKey(0, 0.5);
  // Indexing alone creates a track without keys, which must count as not animated.
  map["empty"];

  // The 7.0 is the plain value, returned when there are no keys, and 3.0 is the frame.
  EXPECT_EQ(evaluateAnimatedValue(map, "missing", 7.0, 3.0), 7.0);
  EXPECT_EQ(evaluateAnimatedValue(map, "empty", 7.0, 3.0), 7.0);
  EXPECT_EQ(evaluateAnimatedValue(map, "Transform.opacity", 7.0, 3.0), 7.0);
  EXPECT_EQ(evaluateAnimatedValue(map, param::Opacity, 7.0, 3.0), 0.5);
  EXPECT_FALSE(hasKeyframes(map, "empty"));
  EXPECT_TRUE(hasKeyframes(map, "fx.A.size"));

  eraseKeyframesWithPrefix(map, "fx.A.");
  EXPECT_EQ(map.count("fx.A.amount"), 0u);
  EXPECT_EQ(map.count("fx.A.size"), 0u);
  EXPECT_EQ(map.count("fx.AB.amount"), 1u);
  EXPECT_EQ(map.count("transform.opacity"), 1u);
  EXPECT_EQ(effectParamId("A", "amount"), "fx.A.amount");
  EXPECT_EQ(maskParamId("m", "x"), "mask.m.x");
}

std::vector<qint64> framesOf(const KeyframeTrack& track) {
  std::vector<qint64> frames;
  for (const Keyframe& k : track) frames.push_back(k.frame);
  return frames;
}

TEST(KeyframeMap, Rescale) {
  KeyframeMap map;
  for (qint64 f : {0, 50, 99}) map["a"].setKey(f, double(f));
  // The last frames are matched, 99 to 199, so the factor is 199/99 and not 2. Frame 50 gives
  // 100.5 and rounds to 101.
  rescaleKeyframes(map, 100, 200);
  EXPECT_EQ(framesOf(map["a"]), (std::vector<qint64>{0, 101, 199}));

  // 0,1,2,3 land on 0,0,1,1: of each run the key that was last survives.
  KeyframeMap merged;
  for (qint64 f : {0, 1, 2, 3}) merged["b"].setKey(f, double(f));
  // The factor is 1/3, so the frames become 0, 0.33, 0.67 and 1 before rounding. Keys 1 and 3 come
  // last in their pairs and keep their values.
  rescaleKeyframes(merged, 4, 2);
  ASSERT_EQ(framesOf(merged["b"]), (std::vector<qint64>{0, 1}));
  EXPECT_EQ(merged["b"].keys[0].value, 1.0);
  EXPECT_EQ(merged["b"].keys[1].value, 3.0);

  const KeyframeMap before = map;
  // None of these calls may change anything: a length of 1 would make the factor divide by zero,
  // equal lengths need no work, and a new length of 0 has no frames.
  rescaleKeyframes(map, 1, 10);
  rescaleKeyframes(map, 100, 100);
  rescaleKeyframes(map, 100, 0);
  EXPECT_EQ(map, before);
}

TEST(KeyframeMap, FramesRangeMergeAndShift) {
  KeyframeMap map;
  map["a"].setKey(0, 1.0);
  map["a"].setKey(10, 2.0);
  map["b"].setKey(10, 3.0);
  map["b"].setKey(20, 4.0);
  EXPECT_EQ(keyframeFrames(map), (std::vector<qint64>{0, 10, 20}));

  // Both ends of the range belong to it, so 10 to 10 takes one key from each track. The copies
  // count from the start of the range, which turns frame 10 into 0.
  const KeyframeMap copied = keyframesInRange(map, 10, 10);
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied.at("a").keys.size(), 1u);
  EXPECT_EQ(copied.at("a").keys[0].frame, 0);
  EXPECT_EQ(copied.at("b").keys[0].value, 3.0);
  EXPECT_TRUE(keyframesInRange(map, 11, 19).empty());

  KeyframeMap target;
  target["b"].setKey(30, -1.0, Easing::Hold);
  target["b"].setKey(31, -2.0);
  // The copied frame 0 lands on 30. There it replaces the whole key, easing included, while the
  // key at 31 stays.
  mergeKeyframes(target, copied, 30);
  EXPECT_EQ(target["a"].keys.size(), 1u);
  EXPECT_EQ(target["a"].keys[0].frame, 30);
  ASSERT_EQ(target["b"].keys.size(), 2u);
  EXPECT_EQ(target["b"].keys[0].value, 3.0);  // the key at 30 was replaced
  EXPECT_EQ(target["b"].keys[0].easing, Easing::Linear);

  // Shifting does not stop at 0: keys before the start keep their distance and can be shifted
  // back.
  shiftKeyframes(map, -15);
  EXPECT_EQ(keyframeFrames(map), (std::vector<qint64>{-15, -5, 5}));
}

}  // namespace
}  // namespace kd
