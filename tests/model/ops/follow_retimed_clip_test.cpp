/*
 * Checks what happens around a clip when its speed or direction changes. The new length moves the
 * clips behind it, refits linked partners, limits fades and transitions and remaps keyframes. The
 * edit is refused when clips would collide or a partner would fall before frame 0. Nearly all
 * tests go through one helper that applies the speed change and compares the sequence with its
 * earlier state.
 */
#include <gtest/gtest.h>

#include "model/ops/clip_speed.h"
#include "model/ops/follow_retimed_clip.h"
#include "model/time_base.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::clipNamed;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

// Ten minutes of source for both media ids, far more than the clips of about three seconds use, so
// media length does not limit the retimed clips.
const MediaLengthLookup kLongMedia = test::lengthsOf({{"m", 600000000}, {"s", 600000000}});

// Runs setClipSpeed and checks what every edit must keep.
bool retimed(Sequence& seq, const QString& id, double speed, bool reverse, QString* error = nullptr) {
  const Sequence before = seq;
  const bool ok = ops::setClipSpeed(seq, id, speed, reverse, kLongMedia, error);
  // The outcome is handed over too, so refused edits are checked as well as accepted ones.
  EXPECT_TRUE(test::editLeftSound(before, seq, ok));
  return ok;
}

TEST(FollowRetimedClip, FollowingClipsMoveWithTheEndTogetherWithTheirPartners) {
  for (auto [speed, expected] :
       std::vector<std::pair<double, Spans>>{{0.5, {{0, 200}, {200, 250}}}, {2.0, {{0, 50}, {50, 100}}}}) {
    SCOPED_TRACE(speed);
    Sequence seq = sequenceOf({{clipAt("a", 0, 100), linkedClip("b", 100, 50, "B")}},
                              {{linkedClip("bs", 100, 50, "B", "s")}});
    ASSERT_TRUE(retimed(seq, "a", speed, false));
    EXPECT_EQ(spansOf(seq.videoTracks[0]), expected);
    EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{expected[1]})) << "the following clip's sound moved along";
  }
}

TEST(FollowRetimedClip, GroupOnALockedTrackStaysAndTheRetimedClipCannotRunIntoIt) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 100), linkedClip("b", 100, 50, "B")}},
                            {{linkedClip("bs", 100, 50, "B", "s")}});
  seq.audioTracks[0].locked = true;
  QString error;
  // The locked sound holds "b" at 100 through their link, while "a" would need [0, 200). The
  // message names V1, where the collision happens, and not the locked A1.
  EXPECT_FALSE(retimed(seq, "a", 0.5, false, &error));
  EXPECT_EQ(error, "At that speed, clips on track V1 would run into each other. Make room there first.");

  // Speeding up leaves room, so the group simply stays where it is.
  ASSERT_TRUE(retimed(seq, "a", 2.0, false));
  // "a" now ends at 50 and "b" remains at 100, so a gap of 50 frames is left open.
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 50}, {100, 150}}));
}

TEST(FollowRetimedClip, PartnerWithTheSameTimingTakesTheNewTiming) {
  Sequence seq = sequenceOf({{linkedClip("v", 0, 100, "L")}}, {{linkedClip("s", 0, 100, "L", "s")}});
  ASSERT_TRUE(retimed(seq, "v", 1.5, true));
  const Clip& v = clipNamed(seq, "v");
  const Clip& s = clipNamed(seq, "s");
  // The partner is compared with the retimed picture and not with fixed numbers, since 100 frames
  // at 1.5 times speed do not divide evenly.
  EXPECT_EQ(s.start, v.start);
  EXPECT_EQ(s.duration, v.duration);
  EXPECT_EQ(s.sourceInUs, v.sourceInUs);
  EXPECT_EQ(s.speed, 1.5);
  EXPECT_TRUE(s.reverse);
}

TEST(FollowRetimedClip, PartnerInSyncIsFittedOverItsOwnSource) {
  // The sound starts 5 frames into the picture and shows the same moments.
  Clip s = linkedClip("s", 5, 95, "L", "s");
  s.sourceInUs = framesToMicroseconds(FrameRate{30, 1}, 5);
  Sequence seq = sequenceOf({{linkedClip("v", 0, 100, "L")}}, {{s}});
  ASSERT_TRUE(retimed(seq, "v", 2.0, false));
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 50}}));
  const Clip& fitted = clipNamed(seq, "s");
  // Source frame 5 would now fall on frame 2.5, so the sound starts at 3. At double speed frame 3
  // shows source frame 6, which at 30 frames per second is 200000 microseconds.
  EXPECT_EQ(fitted.start, 3);
  EXPECT_EQ(fitted.end(), 50);
  EXPECT_EQ(fitted.sourceInUs, 200000) << "6 frames of source, the first moment it still covers";
  const Clip& v = clipNamed(seq, "v");
  // Equal source times at a frame inside both clips show that they are still in sync; one
  // microsecond is allowed for rounding.
  EXPECT_NEAR(static_cast<double>(fitted.sourceTimeAt(20, seq.frameRate)),
              static_cast<double>(v.sourceTimeAt(20, seq.frameRate)), 1.0);
}

TEST(FollowRetimedClip, PartnersAreTrimmedAtFrameZeroOrRefusedBeforeIt) {
  // The sound begins two frames before the picture; slowing down would start it before frame 0.
  Clip v = linkedClip("v", 2, 98, "L");
  v.sourceInUs = framesToMicroseconds(FrameRate{30, 1}, 2);
  Sequence seq = sequenceOf({{v}}, {{linkedClip("s", 0, 100, "L", "s")}});
  // The picture stays at frame 2 and shows source frame 2 there. At half speed source frame 0
  // would fall on 2 - 2 / 0.5 = -2, so the sound is trimmed to start at 0, where source frame 1 is
  // due.
  ASSERT_TRUE(retimed(seq, "v", 0.5, false));
  const Clip& s = clipNamed(seq, "s");
  EXPECT_EQ(s.start, 0);
  EXPECT_NEAR(static_cast<double>(s.sourceInUs),
              static_cast<double>(clipNamed(seq, "v").sourceTimeAt(0, seq.frameRate)), 1.0);

  // A sound wholly before the picture would end before frame 0 at a tenth of the speed.
  Clip late = linkedClip("v", 20, 100, "L");
  late.sourceInUs = framesToMicroseconds(FrameRate{30, 1}, 20);
  Sequence early = sequenceOf({{late}}, {{linkedClip("s", 0, 10, "L", "s")}});
  QString error;
  // The sound ends at source frame 10, which would fall on 20 - 10 / 0.1 = -80. Nothing of it
  // would remain from frame 0 on, so trimming cannot help.
  EXPECT_FALSE(retimed(early, "v", 0.1, false, &error));
  EXPECT_EQ(error, "At that speed, clips on track A1 would run into each other. Make room there first.");
}

TEST(FollowRetimedClip, FadesAndTransitionsAreLimitedToTheNewLength) {
  Clip a = clipAt("a", 0, 80);
  a.audio.fadeIn = 60;
  a.audio.fadeOut = 10;
  Sequence seq = sequenceOf({{a, clipAt("b", 80, 50), clipAt("c", 130, 50)}});
  seq.videoTracks[0].transitions = {test::transitionOf("ab", "a", "b", 30),
                                    test::transitionOf("bc", "b", "c", 0)};
  ASSERT_TRUE(retimed(seq, "a", 4.0, false));
  EXPECT_EQ(clipNamed(seq, "a").duration, 20);
  // Fades are capped, not scaled: 60 is cut to the new length of 20, while 10 still fits and
  // stays.
  EXPECT_EQ(clipNamed(seq, "a").audio.fadeIn, 20);
  EXPECT_EQ(clipNamed(seq, "a").audio.fadeOut, 10);
  EXPECT_EQ(seq.videoTracks[0].transitions[0].duration, 20);
  EXPECT_EQ(seq.videoTracks[0].transitions[1].duration, 0) << "b was not retimed";

  Sequence stored = sequenceOf({{clipAt("a", 0, 80), clipAt("b", 80, 50)}});
  stored.videoTracks[0].transitions = {test::transitionOf("ab", "a", "b", 0)};
  ASSERT_TRUE(retimed(stored, "a", 2.0, false));
  // A stored length of 0 on a transition of the retimed clip is raised to 1. The 0 between "b" and
  // "c" above stays, because neither of those clips was retimed.
  EXPECT_EQ(stored.videoTracks[0].transitions[0].duration, 1);
}

TEST(FollowRetimedClip, MaskKeysStayOnTheirPicturesWhileOtherKeysStretch) {
  Clip a = clipAt("a", 0, 100);
  a.keyframes[QStringLiteral("mask.m1.x")].keys = {{10, 0.1}, {20, 0.2}};
  a.keyframes[QStringLiteral("transform.positionX")].keys = {{99, 5.0}};
  Sequence seq = sequenceOf({{a}});
  ASSERT_TRUE(retimed(seq, "a", 0.5, false));
  const KeyframeMap& keys = clipNamed(seq, "a").keyframes;
  // Mask keys follow the source: the picture of frame 10 is shown at frame 20 at half speed. The
  // position key follows the clip's length instead, so it goes from the last frame, 99, to the
  // last frame, 199.
  EXPECT_EQ(keys.at(QStringLiteral("mask.m1.x")).keys.at(0).frame, 20);
  EXPECT_EQ(keys.at(QStringLiteral("mask.m1.x")).keys.at(1).frame, 40);
  EXPECT_EQ(keys.at(QStringLiteral("transform.positionX")).keys.at(0).frame, 199);

  // Reversed, the picture of clip frame 10 is now near the end.
  ASSERT_TRUE(retimed(seq, "a", 0.5, true));
  const KeyframeTrack& reversed = clipNamed(seq, "a").keyframes.at(QStringLiteral("mask.m1.x"));
  // The clip keeps its 200 frames, so a key at frame f moves to 199 - f: 40 becomes 159 and 20
  // becomes 179. That swaps their order, and the value 0.2 now comes first.
  EXPECT_EQ(reversed.keys.at(0).frame, 159);
  EXPECT_EQ(reversed.keys.at(0).value, 0.2);
  EXPECT_EQ(reversed.keys.at(1).frame, 179);
}

TEST(FollowRetimedClip, RepeatingAnimationKeepsTheRescaledMaskKeys) {
  Clip a = clipAt("a", 0, 100);
  a.animationRepeat = 50;
  a.keyframes[QStringLiteral("mask.m1.x")].keys = {{0, 0.0}, {99, 1.0}};
  Sequence seq = sequenceOf({{a}});
  ASSERT_TRUE(retimed(seq, "a", 0.5, false));
  const Clip& c = clipNamed(seq, "a");
  // The key at 99 lies beyond the 50-frame repeat and must still survive, moved to the new last
  // frame. The repeat itself doubles with the clip's length.
  EXPECT_EQ(c.keyframes.at(QStringLiteral("mask.m1.x")).keys.at(1).frame, 199);
  EXPECT_EQ(c.animationRepeat, 100);
}

TEST(FollowRetimedClip, LockTestNamesTheFirstLockedTrack) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 10)}, {clipAt("b", 0, 10)}}, {{clipAt("c", 0, 10)}});
  seq.videoTracks[1].locked = true;
  seq.audioTracks[0].locked = true;
  QString error;
  EXPECT_FALSE(ops::anyClipOnLockedTrack(seq, {}, &error));
  EXPECT_FALSE(ops::anyClipOnLockedTrack(seq, {"a"}, &error));
  // Calls that find no locked clip leave the message untouched.
  EXPECT_TRUE(error.isEmpty());
  // "c" on A1 and "b" on V2 are both locked. V2 is reported because video tracks come before audio
  // tracks, whatever the order of the ids.
  EXPECT_TRUE(ops::anyClipOnLockedTrack(seq, {"c", "b"}, &error));
  EXPECT_EQ(error, "Track V2 is locked.");
}

}  // namespace
}  // namespace kd
