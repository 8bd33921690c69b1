/*
 * Checks converting a sequence to another frame rate. Positions counted in frames are rescaled so
 * that they keep their time, while source times in microseconds stay, except where a reversed clip
 * needs a new in-point. Lower rates force rounding, and the tests pin down how clips, keys and
 * subtitles stay valid then. Successful changes go through one helper, and refused ones are
 * compared with a copy.
 */
#include <gtest/gtest.h>

#include "model/ops/frame_rate_change.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::sequenceOf;
using test::spansOf;

// Takes the sequence by value and returns the converted copy, so a test can still compare the
// result with its unchanged original.
Sequence changed(Sequence seq, FrameRate rate) {
  EXPECT_TRUE(changeFrameRate(seq, rate));
  EXPECT_TRUE(test::invariantsHold(seq));
  EXPECT_TRUE(sameRate(seq.frameRate, rate));
  return seq;
}

TEST(FrameRateChange, DoublingTheRateDoublesEveryPosition) {
  Clip a = clipAt("a", 15, 30);
  a.keyframes[QStringLiteral("transform.opacity")].setKey(10, 0.5);
  a.audio.fadeIn = 4;
  a.audio.fadeOut = 3;
  a.animationRepeat = 7;
  a.timeAtStart = 2;
  a.effects.push_back(EffectInstance{});
  a.effects[0].timeAtStart = 5;
  a.audioEffects.push_back(EffectInstance{});
  a.audioEffects[0].timeAtStart = 5;
  a.sourceInUs = 123456;
  a.speedRamp = {{0, 1}, {15, 2}};
  Sequence seq = sequenceOf({{a, clipAt("b", 45, 10)}});
  seq.videoTracks[0].transitions = {test::transitionOf("t", "a", "b", 9)};
  seq.markers.push_back(Marker{"m", 40, "", "", "#fff"});
  // -1 has to survive as it is; scaled like a frame number it would become -2.
  seq.inPoint = -1;
  seq.outPoint = 300;

  const Sequence out = changed(seq, {60, 1});
  const Clip& c = out.videoTracks[0].clips[0];
  // Start and end both double: [15, 45) becomes [30, 90), and "b" still begins exactly where "a"
  // ends.
  EXPECT_EQ(spansOf(out.videoTracks[0]), (std::vector<std::pair<qint64, qint64>>{{30, 90}, {90, 110}}));
  EXPECT_EQ(c.keyframes.at(QStringLiteral("transform.opacity")).keys.at(0).frame, 20);
  EXPECT_EQ(c.audio.fadeIn, 8);
  EXPECT_EQ(c.audio.fadeOut, 6);
  EXPECT_EQ(c.animationRepeat, 14);
  EXPECT_EQ(c.timeAtStart, 4);
  EXPECT_EQ(c.effects[0].timeAtStart, 10);
  EXPECT_EQ(c.audioEffects[0].timeAtStart, 5) << "audio effects keep their offset";
  EXPECT_EQ(c.sourceInUs, 123456) << "a forward clip keeps its in-point";
  // Only the frame of a ramp point is scaled, from 15 to 30; its speed of 2 stays.
  EXPECT_EQ(c.speedRamp, (std::vector<SpeedRampPoint>{{0, 1}, {30, 2}}));
  EXPECT_EQ(c.speed, 1.0);
  EXPECT_EQ(out.videoTracks[0].transitions[0].duration, 18);
  EXPECT_EQ(out.markers[0].frame, 80);
  EXPECT_EQ(out.inPoint, -1);
  EXPECT_EQ(out.outPoint, 600);
  EXPECT_EQ(out.width, seq.width);
  EXPECT_EQ(out.sampleRate, seq.sampleRate);
}

TEST(FrameRateChange, RefusedRatesChangeNothing) {
  struct Case {
    FrameRate from, to;
  };
  // The first pair is the same rate written with other numbers, so there is nothing to change. The
  // others have a zero, negative or far too high value in the new rate, or an unusable rate to
  // start from.
  for (const Case& c : std::vector<Case>{{{30000, 1001}, {60000, 2002}},
                                         {{30, 1}, {30, 0}},
                                         {{30, 1}, {0, 1}},
                                         {{30, 1}, {-30, 1}},
                                         {{30, 1}, {500000, 1}},
                                         {{0, 1}, {30, 1}},
                                         {{30, 0}, {25, 1}}}) {
    SCOPED_TRACE(testing::Message() << c.from.num << "/" << c.from.den << " -> " << c.to.num << "/"
                                    << c.to.den);
    Sequence seq = sequenceOf({{clipAt("a", 10, 20)}});
    // Set after building, so that a sequence can also start with a rate such as 30/0.
    seq.frameRate = c.from;
    const Sequence before = seq;
    EXPECT_FALSE(changeFrameRate(seq, c.to));
    EXPECT_TRUE(seq == before);
    EXPECT_EQ(seq.frameRate, c.from);
  }
}

TEST(FrameRateChange, LoweringTheRateKeepsEveryClipAndTransitionUsable) {
  Sequence seq = sequenceOf(
      {{clipAt("a", 0, 1), clipAt("b", 1, 1), clipAt("c", 2, 1), clipAt("d", 3, 30), clipAt("e", 33, 30)}});
  seq.videoTracks[0].transitions = {test::transitionOf("t", "d", "e", 3)};
  Clip keyed = clipAt("k", 0, 30);
  keyed.keyframes[QStringLiteral("transform.rotation")].keys = {{0, 1.0}, {1, 2.0}};
  seq.videoTracks.push_back(Track(0, 1));
  seq.videoTracks[1].clips = {keyed};
  SubtitleTrack subs;
  SubtitleItem first;
  first.id = "s1";
  first.start = 0;
  first.end = 2;
  SubtitleItem second = first;
  second.id = "s2";
  second.start = 2;
  second.end = 4;
  second.words = {0, 1};
  subs.items = {first, second};
  seq.subtitleTracks = {subs};

  const Sequence out = changed(seq, {10, 1});
  // At a third of the rate, [0, 1) would round to nothing, so the three short clips keep one frame
  // apiece and fill 0 to 3. The fourth would start at 1 but is pushed to 3, and the fifth follows
  // it at 13.
  EXPECT_EQ(spansOf(out.videoTracks[0]),
            (std::vector<std::pair<qint64, qint64>>{{0, 1}, {1, 2}, {2, 3}, {3, 13}, {13, 23}}));
  // Plain scaling would turn 3 frames into 1; the transition is kept at 2.
  EXPECT_EQ(out.videoTracks[0].transitions[0].duration, 2);
  const KeyframeTrack& keys = out.videoTracks[1].clips[0].keyframes.at(QStringLiteral("transform.rotation"));
  // Frames 0 and 1 both round to 0, and a track cannot keep two keys on the same frame.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.keys[0].frame, 0);
  EXPECT_EQ(keys.keys[0].value, 2.0) << "the later key wins";
  const auto& items = out.subtitleTracks[0].items;
  EXPECT_EQ(items[0].start, 0);
  EXPECT_EQ(items[0].end, 1);
  EXPECT_EQ(items[1].start, 1);
  // Frames 2 and 4 scale to 0.67 and 1.33 and both round to 1, so the end is moved to 2 to leave
  // the subtitle one frame.
  EXPECT_EQ(items[1].end, 2);
  EXPECT_EQ(items[1].words, (std::vector<qint64>{0, 0}));
}

TEST(FrameRateChange, ReversedClipKeepsTheSourceOfItsLastFrame) {
  for (double speed : {1.0, 0.5, 2.5}) {
    SCOPED_TRACE(speed);
    Clip r = clipAt("r", 7, 45);
    r.reverse = true;
    r.speed = speed;
    r.sourceInUs = 9000000;
    Sequence seq = sequenceOf({{r}});
    seq.frameRate = {30000, 1001};
    // Read at the old rate before the change. The 45 frames become about 37.5 at the new rate, so
    // the length is rounded, and an unchanged in-point could not keep the last picture in place.
    const qint64 lastBefore = r.sourceTimeAt(r.start + r.duration - 1, seq.frameRate);
    const Sequence out = changed(seq, {25, 1});
    const Clip& c = out.videoTracks[0].clips[0];
    EXPECT_NEAR(static_cast<double>(c.sourceTimeAt(c.start + c.duration - 1, out.frameRate)),
                static_cast<double>(lastBefore), 1.0);
  }
}

TEST(FrameRateChange, NestedSequencesFollow) {
  Sequence inner = sequenceOf({{clipAt("n", 30, 30)}});
  inner.id = "inner";
  Sequence already = sequenceOf({{clipAt("q", 30, 30)}});
  already.id = "already";
  already.frameRate = {60, 1};
  Sequence seq = sequenceOf({{clipAt("a", 0, 30)}});
  seq.compounds = {inner, already};
  const Sequence out = changed(seq, {60, 1});
  EXPECT_TRUE(sameRate(out.compounds[0].frameRate, {60, 1}));
  EXPECT_EQ(out.compounds[0].videoTracks[0].clips[0].start, 60);
  // A nested sequence that already has the new rate must stay untouched; scaling it again would
  // move its clip from 30 to 60.
  EXPECT_TRUE(out.compounds[1] == already);
}

}  // namespace
}  // namespace kd
