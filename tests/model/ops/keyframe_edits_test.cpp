/*
 * Checks the edits on a clip's keyframes, where one curve may span several parameter tracks that
 * are edited together. Most tests build a clip from lists of keys, apply an edit and compare
 * frames, values, easing and handles; the last one runs two edits through a document with undo.
 * Key frames count from the clip's start at timeline frame 100, and only the timeline-frame writer
 * takes absolute frames. The edits report a refusal or an unchanged clip by false, zero or an
 * empty optional, depending on their return type.
 */
#include <gtest/gtest.h>

#include "document_round_trip.h"
#include "model/ops/keyframe_edits.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using Frames = std::vector<qint64>;

const QString kX = param::ScaleX;
const QString kY = param::ScaleY;

Keyframe key(qint64 frame, double value, Easing easing = Easing::Linear, CubicBezier handles = {}) {
  Keyframe k;
  k.frame = frame;
  k.value = value;
  k.easing = easing;
  k.handles = handles;
  return k;
}

// Starting at 100 instead of 0 makes a mix-up of clip frames and timeline frames visible. An id
// given with no keys still gets an entry in the map, which the test of unkeyed parameters depends
// on.
Clip clipWith(std::map<QString, std::vector<Keyframe>> tracks, qint64 duration = 30) {
  Clip c = test::clipAt("c", 100, duration);
  for (auto& [id, keys] : tracks) c.keyframes[id].keys = keys;
  return c;
}

// A missing track and an empty one both give an empty list, so tests that care about the
// difference look at the map itself. Using find avoids creating the track while reading.
Frames framesOf(const Clip& clip, const QString& id) {
  Frames out;
  const auto it = clip.keyframes.find(id);
  if (it == clip.keyframes.end()) return out;
  for (const Keyframe& k : it->second.keys) out.push_back(k.frame);
  return out;
}

TEST(KeyframeEdits, ACurveWithAnUnkeyedParameterRefusesEveryEdit) {
  // kY has a track but no keys, which makes the whole curve incomplete. Editing kX alone would let
  // the two tracks drift apart, so even frames where kX has a key are refused.
  Clip clip = clipWith({{kX, {key(0, 1), key(10, 2)}}, {kY, {}}});
  const Clip before = clip;
  const QStringList curve = {kX, kY};
  EXPECT_TRUE(curveTracks(clip, curve).empty());
  EXPECT_FALSE(addKeyframe(clip, curve, 5));
  EXPECT_FALSE(removeKeyframeAt(clip, curve, 0));
  EXPECT_EQ(removeKeyframes(clip, curve, {0, 10}), 0);
  EXPECT_FALSE(setKeyframeValue(clip, curve, 10, 12, 3.0));
  EXPECT_FALSE(moveKeyframes(clip, curve, {10}, 2, 1.0));
  EXPECT_FALSE(setKeyframeEasing(clip, curve, 0, false, Easing::Hold));
  EXPECT_FALSE(setEasingOfKeys(clip, curve, {0}, Easing::Hold));
  EXPECT_FALSE(setKeyframeHandles(clip, curve, 0, CubicBezier{0.1, 0.2, 0.3, 0.4}));
  // A curve without parameters is refused too, and a track that exists without keys is reported as
  // null.
  EXPECT_FALSE(addKeyframe(clip, {}, 5));
  EXPECT_EQ(keyframeTrack(clip, {kY}), nullptr);
  EXPECT_EQ(clip, before);
}

TEST(KeyframeEdits, AddingAKeyKeepsTheCurveAndTakesTheEasingBeforeIt) {
  const CubicBezier custom{0.2, 0.3, 0.4, 0.5};
  Clip clip = clipWith({{kX, {key(10, 2, Easing::Bezier, custom), key(20, 4)}}});
  // Frame 0 lies before the first key, so there is no easing to take over and the value is held
  // from the key at 10.
  ASSERT_TRUE(addKeyframe(clip, {kX}, 0));
  const Keyframe& first = clip.keyframes[kX].keys[0];
  EXPECT_EQ(first, key(0, 2, Easing::Linear, CubicBezier{}))
      << "linear with the default handles, value of 10";

  // Read before the key is added, as the new key must store just this value. A straight line from
  // 2 to 4 would give 3.0 halfway.
  const double mid = clip.keyframes[kX].valueAt(15);
  EXPECT_NE(mid, 3.0) << "the custom curve shapes the value";
  ASSERT_TRUE(addKeyframe(clip, {kX}, 15));
  EXPECT_EQ(*clip.keyframes[kX].find(15), key(15, mid, Easing::Bezier, custom));
  EXPECT_EQ(framesOf(clip, kX), (Frames{0, 10, 15, 20}));

  const Clip before = clip;
  // The clip lasts 30 frames, so 29 is the last allowed frame. Frame 10 is inside but already has
  // a key.
  for (qint64 refused : {qint64{30}, qint64{31}, qint64{-1}, qint64{10}})
    EXPECT_FALSE(addKeyframe(clip, {kX}, refused));
  EXPECT_EQ(clip, before);

  // A second track gets its own value; a key it already has at the frame is replaced.
  Clip pair = clipWith({{kX, {key(0, 1), key(20, 3)}}, {kY, {key(0, 5), key(10, 9), key(20, 5)}}});
  ASSERT_TRUE(addKeyframe(pair, {kX, kY}, 10));
  // kX runs from 1 to 3 over 20 frames, giving 2 at frame 10. That kY already has a key there does
  // not block the edit, and its value stays 9.
  EXPECT_EQ(pair.keyframes[kX].find(10)->value, 2.0);
  EXPECT_EQ(pair.keyframes[kY].find(10)->value, 9.0);
  EXPECT_EQ(pair.keyframes[kY].size(), 3u);
}

TEST(KeyframeEdits, RemovingKeysDropsTracksLeftEmpty) {
  Clip single = clipWith({{kX, {key(4, 1)}}});
  EXPECT_TRUE(removeKeyframeAt(single, {kX}, 4));
  EXPECT_FALSE(single.keyframes.count(kX));

  Clip pair = clipWith({{kX, {key(5, 1), key(9, 2)}}, {kY, {key(5, 1)}}});
  // The result counts frames, not keys: frame 5 takes a key from each track and counts once. That
  // empties and drops kY, so the curve is incomplete when frame 9 comes up and kX keeps that key.
  EXPECT_EQ(removeKeyframes(pair, {kX, kY}, {5, 9}), 1) << "after frame 5 the curve has no second track";
  EXPECT_EQ(framesOf(pair, kX), (Frames{9}));
  EXPECT_FALSE(pair.keyframes.count(kY));
  EXPECT_EQ(removeKeyframes(pair, {kX}, {}), 0);
}

TEST(KeyframeEdits, RetimingAKeyStaysBetweenItsNeighbours) {
  struct Case {
    Frames keys;
    qint64 frame;
    qint64 wanted;
    qint64 landed;
  };
  // The limits are one frame from each neighbour, or 0 and 29 where there is none. Between 0 and
  // 20 a key can land on 1 to 19, so 25 becomes 19 and -4 becomes 1; a lone key sent to 50 stops
  // at 29.
  const Case cases[] = {
      {{0, 10, 20}, 10, 25, 19}, {{0, 10, 20}, 10, -4, 1},  {{0, 10, 20}, 10, 12, 12}, {{0, 10, 20}, 0, 5, 5},
      {{0, 10, 20}, 0, -3, 0},   {{0, 10, 20}, 20, 40, 29}, {{7}, 7, 50, 29},
  };
  for (const Case& c : cases) {
    std::vector<Keyframe> keys;
    for (qint64 f : c.keys) keys.push_back(key(f, 1));
    Clip clip = clipWith({{kX, keys}, {kY, keys}});
    const std::optional<qint64> landed = setKeyframeValue(clip, {kX, kY}, c.frame, c.wanted, 7.5);
    ASSERT_TRUE(landed) << c.frame << " -> " << c.wanted;
    EXPECT_EQ(*landed, c.landed) << c.frame << " -> " << c.wanted;
    for (const QString& id : {kX, kY}) EXPECT_EQ(clip.keyframes[id].find(c.landed)->value, 7.5);
  }
  Clip clip = clipWith({{kX, {key(0, 1)}}});
  EXPECT_FALSE(setKeyframeValue(clip, {kX}, 3, 4, 1.0)) << "no key at frame 3";
}

TEST(KeyframeEdits, MovingSelectedKeysStopsBeforeTheirNeighbours) {
  // Each key's value equals its first frame, so a key can still be recognised after it has moved.
  auto keysAt = [](Frames frames) {
    std::vector<Keyframe> keys;
    for (qint64 f : frames) keys.push_back(key(f, static_cast<double>(f)));
    return keys;
  };
  struct Case {
    Frames selected;
    qint64 offset;
    qint64 applied;
    Frames after;
  };
  // The selection moves as one block with its spacing kept. For 10 and 11, the key at 20 lets 11
  // reach 19, an offset of 8, and the key at 0 lets 10 fall to 1, an offset of -9. With all keys
  // selected only the clip's end counts: 20 may go to 29, so 12 becomes 9.
  const Case cases[] = {
      {{10, 11}, 30, 8, {0, 18, 19, 20}},
      {{10, 11}, -30, -9, {0, 1, 2, 20}},
      {{0}, -5, 0, {0, 10, 11, 20}},
      {{20}, 30, 9, {0, 10, 11, 29}},
      {{0, 10, 11, 20}, 4, 4, {4, 14, 15, 24}},
      {{0, 10, 11, 20}, 12, 9, {9, 19, 20, 29}},
  };
  for (const Case& c : cases) {
    Clip clip = clipWith({{kX, keysAt({0, 10, 11, 20})}});
    const std::optional<qint64> applied = moveKeyframes(clip, {kX}, c.selected, c.offset, 0.0);
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, c.applied);
    EXPECT_EQ(framesOf(clip, kX), c.after);
  }

  // A frame offset bounded to 0 still moves the values; a second track's key at the new frame is replaced.
  Clip clip = clipWith({{kX, keysAt({0, 10, 11})}, {kY, keysAt({0, 5, 10})}});
  EXPECT_EQ(moveKeyframes(clip, {kX, kY}, {10}, 0, 2.0), 0);
  EXPECT_EQ(clip.keyframes[kX].find(10)->value, 12.0);
  // The limit comes from the first track, where the next key is at 10. The key at 5 in kY does not
  // shorten the move and is overwritten instead.
  EXPECT_EQ(moveKeyframes(clip, {kX, kY}, {0}, 5, 0.0), 5);
  EXPECT_EQ(framesOf(clip, kY), (Frames{5, 10}));
  EXPECT_EQ(clip.keyframes[kY].find(5)->value, 0.0) << "the moved key replaced the one at 5";
  EXPECT_FALSE(moveKeyframes(clip, {kX}, {3}, 1, 1.0)) << "no selected key";

  // A repeated id must not move the keys twice.
  Clip twice = clipWith({{kX, keysAt({0, 20})}});
  // Applying the move once per listed id would put the key at 6 with value 2.
  EXPECT_EQ(moveKeyframes(twice, {kX, kX}, {0}, 3, 1.0), 3);
  EXPECT_EQ(framesOf(twice, kX), (Frames{3, 20}));
  EXPECT_EQ(twice.keyframes[kX].keys[0].value, 1.0);
}

TEST(KeyframeEdits, EasingAndHandles) {
  const CubicBezier own{0.1, 0.2, 0.3, 0.4};
  Clip clip = clipWith({{kX, {key(0, 1, Easing::Hold, own), key(10, 2, Easing::Linear, own)}}});

  // The flag limits the change to the key at the given frame. Switching to Bezier without handles
  // takes those matching the previous easing, here Hold, and not the key's stored ones.
  ASSERT_TRUE(setKeyframeEasing(clip, {kX}, 0, true, Easing::Bezier));
  EXPECT_EQ(clip.keyframes[kX].keys[0].handles, defaultBezierHandles(Easing::Hold));
  EXPECT_EQ(clip.keyframes[kX].keys[1].easing, Easing::Linear) << "only this key";
  // Easing and handles already match, so nothing changes and the result is false.
  EXPECT_FALSE(setKeyframeEasing(clip, {kX}, 0, true, Easing::Bezier, defaultBezierHandles(Easing::Hold)));

  // A plain easing keeps each key's handles; given handles are clamped.
  ASSERT_TRUE(setKeyframeEasing(clip, {kX}, 0, false, Easing::EaseOut));
  EXPECT_EQ(clip.keyframes[kX].keys[1], key(10, 2, Easing::EaseOut, own));
  // Frame 99 has no key and is skipped without failing the call. The horizontal handle values are
  // limited to 0 to 1, the vertical ones to -1.5 to 2.5.
  ASSERT_TRUE(setEasingOfKeys(clip, {kX}, {10, 99}, Easing::Bezier, CubicBezier{-1, 9, 2, -9}));
  EXPECT_EQ(clip.keyframes[kX].keys[1].handles, (CubicBezier{0, 2.5, 1, -1.5}));
  EXPECT_EQ(clip.keyframes[kX].keys[0].easing, Easing::EaseOut);

  // Setting handles also turns the key from EaseOut into Bezier. Repeating the same handles, or
  // naming a frame without a key, gives false.
  ASSERT_TRUE(setKeyframeHandles(clip, {kX}, 0, CubicBezier{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(clip.keyframes[kX].keys[0], key(0, 1, Easing::Bezier, CubicBezier{0.5, 0.5, 0.5, 0.5}));
  EXPECT_FALSE(setKeyframeHandles(clip, {kX}, 0, CubicBezier{0.5, 0.5, 0.5, 0.5}));
  EXPECT_FALSE(setKeyframeHandles(clip, {kX}, 5, CubicBezier{0.5, 0.5, 0.5, 0.5}));
}

TEST(KeyframeEdits, EasingChoices) {
  const std::vector<EasingPreset>& table = easingNames();
  QStringList ids;
  for (const EasingPreset& row : table) ids << row.id;
  // The order matters as well as the names, since the checks below pick rows by position.
  EXPECT_EQ(ids, (QStringList{"linear", "easeIn", "easeOut", "smooth", "snappy", "anticipate", "overshoot",
                              "bounce", "hold"}));
  EXPECT_EQ(table[3].easing, Easing::EaseInOut);
  EXPECT_EQ(table[5].handles(), (CubicBezier{0.45, -0.45, 0.55, 1.0}));
  EXPECT_FALSE(table[8].handles());
  EXPECT_EQ(&easingNames(), &table) << "built once";
}

TEST(KeyframeEdits, WritingAKeyAtATimelineFrame) {
  struct Case {
    qint64 repeat;
    qint64 timeAtStart;
    qint64 timelineFrame;
    qint64 keyFrame;
  };
  // With a repeat of 24, timeline frame 130 is 30 frames into the clip; adding 4 gives 34, which
  // wraps to 10. Without a repeat the 4 is not added. Frames before the clip stay negative and are
  // not wrapped, so 90 gives -10.
  for (const Case& c :
       {Case{24, 4, 130, 10}, Case{0, 4, 130, 30}, Case{24, 0, 90, -10}, Case{0, 0, 99, -1}}) {
    Clip clip = clipWith({});
    clip.animationRepeat = c.repeat;
    clip.timeAtStart = c.timeAtStart;
    setKeyframe(clip, param::Opacity, c.timelineFrame, Easing::EaseIn, 0.5);
    EXPECT_EQ(framesOf(clip, param::Opacity), (Frames{c.keyFrame})) << c.timelineFrame;
  }
  const CubicBezier own{0.1, 0.2, 0.3, 0.4};
  Clip clip = clipWith({{param::Opacity, {key(30, 1, Easing::Bezier, own)}}});
  // Frame 130 maps to the existing key at 30, so that key is rewritten in place instead of gaining
  // a neighbour.
  setKeyframe(clip, param::Opacity, 130, Easing::Hold, 0.25);
  EXPECT_EQ(clip.keyframes[param::Opacity].keys[0], key(30, 0.25, Easing::Hold, own)) << "handles kept";
}

TEST(KeyframeEdits, ThroughTheDocument) {
  Clip clip = clipWith({{kX, {key(0, 1), key(20, 3)}}, {kY, {key(0, 1), key(20, 3)}}});
  ASSERT_TRUE(
      test::undoableEdit(test::projectOf(test::sequenceOf({{clip}})), [](Sequence& s, const Project&) {
        // The clip is looked up again by id because the edit works on the document's sequence, not
        // on the local clip. The move needs the key that the add has just made at frame 10.
        Clip* c = s.findClip(QStringLiteral("c"));
        return addKeyframe(*c, {kX, kY}, 10) && moveKeyframes(*c, {kX, kY}, {10}, 4, 0.5).has_value();
      }));
}

}  // namespace
}  // namespace kd
