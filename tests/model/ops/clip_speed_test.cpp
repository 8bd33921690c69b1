/*
 * Changes the speed of clips on small sequences: constant speed, reverse, speed ramps, pitch
 * keeping and slow motion. The recurring rule is that a clip goes on showing the same source while
 * its length on the timeline changes, so 100 frames at 2x take 50. speedEdit and rampEdit wrap the
 * operations and compare the sequence with a copy from before, so an edit made through them is
 * checked as a whole, whether it succeeds or is refused. Linked partners change along with the
 * clip, and a locked partner track blocks a speed change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/ops/clip_speed.h"
#include "model/time_base.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::clipNamed;
using test::linkedClip;
using test::sequenceOf;

// "m" and "s" last ten hours; "short" five seconds.
const MediaLengthLookup kMedia =
    test::lengthsOf({{"m", 36000000000}, {"s", 36000000000}, {"short", 5000000}});

// The result of the operation is handed to the check as well, so a refused edit is examined just
// like one that worked. The caller still has to assert the returned value.
bool speedEdit(Sequence& seq, const QString& id, double speed, bool reverse, QString* error = nullptr,
               const MediaLengthLookup& lookup = kMedia) {
  const Sequence before = seq;
  const bool ok = ops::setClipSpeed(seq, id, speed, reverse, lookup, error);
  EXPECT_TRUE(test::editLeftSound(before, seq, ok));
  return ok;
}

bool rampEdit(Sequence& seq, const QString& id, const std::vector<ops::RampShapePoint>& shape,
              QString* error = nullptr, const SourceSpan* keep = nullptr) {
  const Sequence before = seq;
  const bool ok = ops::applySpeedRamp(seq, id, shape, kMedia, error, keep);
  EXPECT_TRUE(test::editLeftSound(before, seq, ok));
  return ok;
}

TEST(ClipSpeed, ConstantSpeedKeepsTheSourceSpan) {
  struct Case {
    double requested;
    double stored;
    qint64 duration;
  };
  // Speeds are held between 0.1 and 16, so 0.05 is stored as 0.1 and 40 as 16. The length follows
  // the stored speed: 100 / 16 = 6.25 gives 6 frames.
  for (const Case& c : std::vector<Case>{{0.5, 0.5, 200}, {2.0, 2.0, 50}, {0.05, 0.1, 1000}, {40, 16, 6}}) {
    SCOPED_TRACE(c.requested);
    Clip a = clipAt("a", 0, 100);
    // A source start other than 0, so that an edit which resets it is noticed.
    a.sourceInUs = 2000000;
    Sequence seq = sequenceOf({{a}});
    // At 16x the 6 frames show 96 source frames, 4 fewer than the 100 here. That is about 133333
    // microseconds, within the 266673 allowed for that speed.
    const SourceSpan before = a.sourceRange(seq.frameRate);
    ASSERT_TRUE(speedEdit(seq, "a", c.requested, false));
    const Clip& out = clipNamed(seq, "a");
    EXPECT_EQ(out.speed, c.stored);
    EXPECT_EQ(out.duration, c.duration);
    EXPECT_EQ(out.sourceInUs, before.start);
    // Within the frame that rounding the length may add or drop.
    EXPECT_NEAR(static_cast<double>(out.sourceRange(seq.frameRate).length),
                static_cast<double>(before.length), 33334.0 * c.stored / 2 + 1);
  }
}

TEST(ClipSpeed, RefusalsCarryTheirMessageAndChangeNothing) {
  // Three ways to have no speed: a text clip, a clip whose media "pic" has no entry in the lookup,
  // and a clip with an empty media id.
  Clip title = clipAt("title", 0, 30, "");
  title.kind = ClipKind::Text;
  Clip freeze = clipAt("freeze", 30, 30);
  // Speed 0 marks a freeze frame.
  freeze.speed = 0;
  Sequence seq = sequenceOf({{title, freeze, clipAt("still", 60, 30, "pic"), clipAt("none", 90, 30, ""),
                              clipAt("a", 120, 30), linkedClip("v", 150, 30, "L")}},
                            {{linkedClip("s", 150, 30, "L", "s")}});
  // The clip "v" itself is on an unlocked track. Its linked partner "s" is on this one, and that
  // is enough to refuse the edit for both.
  seq.audioTracks[0].locked = true;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* id;
    double speed;
    const char* message;
  };
  // Infinite speeds are refused and not brought to the nearest limit, as the finite 40 is in the
  // test above.
  for (const Case& c :
       std::vector<Case>{{"gone", 2, "The clip no longer exists."},
                         {"title", 2, "Titles and still images have no speed."},
                         {"still", 2, "Titles and still images have no speed."},
                         {"none", 2, "Titles and still images have no speed."},
                         {"freeze", 2, "A freeze frame has no speed; change its length instead."},
                         {"a", nan, "Invalid speed."},
                         {"a", inf, "Invalid speed."},
                         {"a", -inf, "Invalid speed."},
                         {"v", 2, "Track A1 is locked."},
                         {"a", 1, "The clip already plays at that speed."}}) {
    SCOPED_TRACE(c.id);
    QString error;
    // All cases share one sequence, which works only because a refusal leaves it as it was.
    EXPECT_FALSE(speedEdit(seq, c.id, c.speed, false, &error));
    EXPECT_EQ(error, c.message);
  }
  // The two functions return the very words that the operations put into the error text.
  EXPECT_EQ(alreadyAtSpeedText(), "The clip already plays at that speed.");
  EXPECT_EQ(sameSpeedCurveText(), "The clip already has that speed curve.");
}

TEST(ClipSpeed, ConstantSpeedRemovesARamp) {
  Clip a = clipAt("a", 0, 100);
  // This ramp plays at 1x throughout, the same as no ramp. Asking for speed 1 is still accepted,
  // because removing the ramp is a change, and the length stays at 100.
  a.speedRamp = {{0, 1}, {100, 1}};
  Sequence seq = sequenceOf({{a}});
  ASSERT_TRUE(speedEdit(seq, "a", 1.0, false));
  EXPECT_TRUE(clipNamed(seq, "a").speedRamp.empty());
  EXPECT_EQ(clipNamed(seq, "a").duration, 100);
}

TEST(ClipSpeed, SlowingDownStopsAtTheEndOfTheMedia) {
  // The media is 5 s long; the clip starts 3 s in, so only 2 s of source are left to show.
  Clip a = clipAt("a", 0, 100, "short");
  // At half speed 100 frames would become 200, but the 2 s left are 60 source frames, which fill
  // only 120.
  a.sourceInUs = 3000000;
  Sequence seq = sequenceOf({{a}});
  ASSERT_TRUE(speedEdit(seq, "a", 0.5, false));
  EXPECT_EQ(clipNamed(seq, "a").duration, 120);
}

TEST(ClipSpeed, ReversingShowsTheLastSourceFrameFirst) {
  Clip a = clipAt("a", 0, 100);
  a.sourceInUs = 1000000;
  Sequence seq = sequenceOf({{a}});
  ASSERT_TRUE(speedEdit(seq, "a", 1.0, true));
  const Clip& r = clipNamed(seq, "a");
  EXPECT_EQ(r.duration, 100);
  // A reversed clip stores the time of the frame it shows first, here frame 99 of the old order.
  // At 30 frames a second that is 1000000 + 3300000, and its own last frame is back at 1000000.
  EXPECT_EQ(r.sourceInUs, 1000000 + framesToMicroseconds(seq.frameRate, 99));
  EXPECT_EQ(r.sourceTimeAt(99, seq.frameRate), 1000000);
  ASSERT_TRUE(speedEdit(seq, "a", 1.0, false));
  EXPECT_EQ(clipNamed(seq, "a"), a) << "reversing twice gives the clip back";
}

// Lengths used to be derived from the length rounded to whole frames and divided by the rounded
// frame length, so every reverse of a long clip added a frame.
TEST(ClipSpeed, ReverseAndSpeedChangesKeepLongClipsAtTheirLength) {
  struct Case {
    FrameRate rate;
    qint64 duration;
    std::vector<double> speeds;  // applied in turn; the clip ends at speed 1 again
  };
  // Each list ends at speed 1, so the length has to come back exactly. For example, 50000 frames
  // become 200000 at 0.25, 12500 at 4 and 50000 again at 1.
  for (const Case& c : std::vector<Case>{{{30, 1}, 50000, {1.0}},
                                         {{30, 1}, 50000, {2.0, 1.0}},
                                         {{30, 1}, 50001, {0.5, 1.0}},
                                         {{30, 1}, 50000, {0.25, 4.0, 1.0}},
                                         {{30000, 1001}, 123457, {0.1, 1.0}},
                                         {{24000, 1001}, 86400, {3.0, 1.0}},
                                         {{60, 1}, 7, {1.0}}}) {
    SCOPED_TRACE(testing::Message() << c.rate.num << "/" << c.rate.den << " " << c.duration);
    Sequence seq = sequenceOf({{clipAt("a", 0, c.duration)}});
    seq.frameRate = c.rate;
    bool reverse = false;
    for (double speed : c.speeds) {
      // The direction turns at every step, which also makes a step to the current speed a real
      // change; a list with only 1.0 would otherwise be refused.
      reverse = !reverse;
      ASSERT_TRUE(speedEdit(seq, "a", speed, reverse));
    }
    // After an odd number of steps the clip still plays backwards and its source start is the last
    // frame, so it is turned once more before being compared with 0.
    if (reverse) {
      ASSERT_TRUE(speedEdit(seq, "a", 1.0, false));
    }
    EXPECT_EQ(clipNamed(seq, "a").duration, c.duration);
    EXPECT_EQ(clipNamed(seq, "a").sourceInUs, 0);
  }
}

TEST(ClipSpeed, BadgeTexts) {
  struct Case {
    double speed;
    bool reverse;
    bool ramp;
    const char* label;
  };
  // A speed of 0 or less reads "Freeze" whatever the other flags say. Otherwise "Reverse" comes
  // first, then "Ramp" in place of a number, or the speed with up to three decimals. Speed 1 shows
  // no number, so a plain clip has an empty badge.
  for (const Case& c : std::vector<Case>{{0.5, false, false, "0.5x"},
                                         {2, true, false, "Reverse 2x"},
                                         {1.0 / 3.0, false, false, "0.333x"},
                                         {1, true, false, "Reverse"},
                                         {1, false, false, ""},
                                         {0, false, false, "Freeze"},
                                         {-1, true, true, "Freeze"},
                                         {1, true, true, "Reverse Ramp"},
                                         {1, false, true, "Ramp"}}) {
    Clip clip = clipAt("a", 0, 10);
    clip.speed = c.speed;
    clip.reverse = c.reverse;
    if (c.ramp) clip.speedRamp = {{0, 1}, {10, 2}};
    EXPECT_EQ(speedBadgeText(clip), c.label);
  }
}

TEST(ClipSpeed, KeepPitchAndSlowMotionFollowPartnersOnUnlockedTracks) {
  Sequence seq = sequenceOf({{linkedClip("v", 0, 30, "L")}}, {{linkedClip("s", 0, 30, "L", "s")}});
  // Unlike a speed change, this setting is not refused when the partner's track is locked: the
  // partner is skipped and the clip itself still changes.
  seq.audioTracks[0].locked = true;
  EXPECT_TRUE(ops::setKeepPitch(seq, {"v"}, true));
  EXPECT_TRUE(clipNamed(seq, "v").keepPitch);
  EXPECT_FALSE(clipNamed(seq, "s").keepPitch);
  // The result tells whether anything changed. The clip has the setting already and its partner is
  // locked, so nothing does.
  EXPECT_FALSE(ops::setKeepPitch(seq, {"v"}, true));
  seq.audioTracks[0].locked = false;
  EXPECT_TRUE(ops::setKeepPitch(seq, {"v"}, true)) << "the partner now changes";
  EXPECT_TRUE(clipNamed(seq, "s").keepPitch);

  // An unknown id is skipped, and the change made through "s" reaches its partner "v".
  EXPECT_TRUE(ops::setSlowMotionMode(seq, {"s", "gone"}, 1));
  EXPECT_EQ(clipNamed(seq, "v").slowMotion, SlowMotion::Blend);
  // Modes outside the range go to the nearest end: 99 gives NewFrames and -4 gives Off. Asking for
  // 0 afterwards is therefore no change.
  EXPECT_TRUE(ops::setSlowMotionMode(seq, {"v"}, 99));
  EXPECT_EQ(clipNamed(seq, "v").slowMotion, SlowMotion::NewFrames);
  EXPECT_TRUE(ops::setSlowMotionMode(seq, {"v"}, -4));
  EXPECT_EQ(clipNamed(seq, "v").slowMotion, SlowMotion::Off);
  EXPECT_FALSE(ops::setSlowMotionMode(seq, {"v"}, 0));
}

TEST(SpeedRamp, PresetOverTheSameSourceWithPartnersAndFollowingClips) {
  // Speed Up on a clip showing 300 frames of source: mean rate 2, so 150 frames.
  Sequence seq = sequenceOf({{linkedClip("v", 0, 300, "L"), clipAt("b", 300, 30)}},
                            {{linkedClip("s", 0, 300, "L", "s")}});
  ASSERT_TRUE(rampEdit(seq, "v", speedRampPresetShape(6)));
  const Clip& v = clipNamed(seq, "v");
  EXPECT_EQ(v.duration, 150);
  EXPECT_EQ(v.speed, 1.0);
  // Ramp points are in frames of the clip's new length. The rate goes evenly from 1 to 3, while
  // the clip's plain speed stays at 1.
  EXPECT_EQ(v.speedRamp, (std::vector<SpeedRampPoint>{{0, 1}, {150, 3}}));
  // The next clip moves up by the 150 frames that the ramp saved, so no gap is left.
  EXPECT_EQ(clipNamed(seq, "b").start, 150);
  EXPECT_EQ(clipNamed(seq, "s").speedRamp, v.speedRamp);
  EXPECT_EQ(clipNamed(seq, "s").duration, 150);

  QString error;
  EXPECT_FALSE(rampEdit(seq, "v", speedRampPresetShape(6), &error));
  EXPECT_EQ(error, "The clip already has that speed curve.");
}

TEST(SpeedRamp, EveryPresetCoversTheSameSource) {
  for (int preset : speedRampPresetIds()) {
    SCOPED_TRACE(preset);
    // The sound starts 6 frames into the picture and shows the same moments.
    Clip sound = linkedClip("s", 6, 234, "L", "s");
    // The source start is 6 frames in as well, so picture and sound show the same moment at the
    // same timeline frame before the edit.
    sound.sourceInUs = framesToMicroseconds(FrameRate{30, 1}, 6);
    Sequence seq = sequenceOf({{linkedClip("v", 0, 240, "L"), clipAt("b", 240, 30)}}, {{sound}});
    const SourceSpan before = clipNamed(seq, "v").sourceRange(seq.frameRate);
    ASSERT_TRUE(rampEdit(seq, "v", speedRampPresetShape(preset)));
    const Clip& v = clipNamed(seq, "v");
    const SourceSpan after = v.sourceRange(seq.frameRate);
    EXPECT_EQ(after.start, before.start);
    // The new length is a whole number of frames, so the source shown may differ a little: at most
    // half a frame more, 16667 microseconds at 30 frames a second, or up to ten frames less.
    EXPECT_LE(after.length, before.length + 16667);
    EXPECT_GE(after.length, before.length - 33334.0 * 10);
    EXPECT_EQ(clipNamed(seq, "b").start, v.end());
    const Clip& s = clipNamed(seq, "s");
    // The sound shows all of its own source, which may reach one frame past the picture's rounded end.
    EXPECT_LE(std::abs(s.end() - v.end()), 1);
    // The sound must keep its later start and not be pulled to the start of the picture.
    EXPECT_GT(s.start, 0);
    // Every seventh frame is sampled, and both clips must show the same source time within 2
    // microseconds. A sound that took over the ramp points unchanged would drift, as it enters the
    // curve 6 frames later.
    for (qint64 f = s.start; f < s.end(); f += 7) {
      EXPECT_NEAR(static_cast<double>(s.sourceTimeAt(f, seq.frameRate)),
                  static_cast<double>(v.sourceTimeAt(f, seq.frameRate)), 2.0)
          << "frame " << f;
    }
  }
}

TEST(SpeedRamp, ShapesAreCleanedAndAnEmptyShapePlaysAtNormalSpeed) {
  Clip a = clipAt("a", 0, 100);
  // At 2x these 100 frames show 200 frames of source, which is what the ramp has to cover.
  a.speed = 2.0;
  Sequence seq = sequenceOf({{a}});
  ASSERT_TRUE(rampEdit(seq, "a", {}));
  EXPECT_EQ(clipNamed(seq, "a").duration, 200) << "the 200 frames of source at 1x";
  EXPECT_TRUE(clipNamed(seq, "a").speedRamp.empty());
  EXPECT_EQ(clipNamed(seq, "a").speed, 1.0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Positions in a shape run from 0 to 1 and ramp speeds stop at 10, lower than the 16 for a
  // constant speed. The point at 1.7 with speed 40 ends up at the clip's last edge with speed 10.
  // Not-a-number values must not reach the ramp, whose start is frame 0 at speed 1.
  ASSERT_TRUE(rampEdit(seq, "a", {{1.7, 40}, {nan, nan}}));
  const std::vector<SpeedRampPoint>& ramp = clipNamed(seq, "a").speedRamp;
  ASSERT_EQ(ramp.size(), 2u);
  EXPECT_EQ(ramp[0].frame, 0.0);
  EXPECT_EQ(ramp[0].speed, 1.0);
  EXPECT_EQ(ramp[1].speed, 10.0);
  EXPECT_EQ(ramp[1].frame, static_cast<double>(clipNamed(seq, "a").duration));
}

TEST(SpeedRamp, DragStepsStartFromTheKeptSpan) {
  Sequence start = sequenceOf({{clipAt("a", 0, 120)}});
  // The span is taken once, before any step, and handed to both edits. The 120 source frames then
  // give 30 frames at 4x and 240 at 0.5x, and neither result depends on the other.
  const SourceSpan kept = clipNamed(start, "a").sourceRange(start.frameRate);
  Sequence first = start;
  ASSERT_TRUE(rampEdit(first, "a", {{0, 4}}, nullptr, &kept));
  Sequence second = start;
  ASSERT_TRUE(rampEdit(second, "a", {{0, 0.5}}, nullptr, &kept));
  EXPECT_EQ(clipNamed(first, "a").duration, 30);
  EXPECT_EQ(clipNamed(second, "a").duration, 240);
}

TEST(SpeedRamp, RefusalsAndReversedRamps) {
  Clip freeze = clipAt("freeze", 0, 30);
  freeze.speed = 0;
  Sequence seq = sequenceOf({{freeze, clipAt("still", 30, 30, "pic"), clipAt("a", 60, 90)}});
  // The freeze message is shorter than the one for a constant speed change, which goes on to
  // suggest changing the length.
  for (auto [id, message] :
       std::vector<std::pair<QString, QString>>{{"gone", "The clip no longer exists."},
                                                {"still", "Titles and still images have no speed."},
                                                {"freeze", "A freeze frame has no speed."}}) {
    QString error;
    EXPECT_FALSE(rampEdit(seq, id, speedRampPresetShape(0), &error));
    EXPECT_EQ(error, message);
  }

  QString error;
  const Sequence plain = seq;
  // setReverse turns only clips with a ramp. A clip without one is refused even though the
  // direction asked for is new; such a clip is reversed through setClipSpeed.
  EXPECT_FALSE(ops::setReverse(seq, "a", true, &error));
  EXPECT_EQ(error, "The clip already plays that way.") << "no ramp";
  EXPECT_TRUE(seq == plain);

  ASSERT_TRUE(rampEdit(seq, "a", speedRampPresetShape(7)));
  // A copy and not a reference, since the edits below change the clip in the sequence.
  const Clip ramped = clipNamed(seq, "a");
  EXPECT_FALSE(ops::setReverse(seq, "a", false, &error));
  EXPECT_EQ(error, "The clip already plays that way.");

  const Sequence before = seq;
  ASSERT_TRUE(ops::setReverse(seq, "a", true, &error));
  EXPECT_TRUE(test::editLeftSound(before, seq, true));
  const Clip& reversed = clipNamed(seq, "a");
  // The length and the ramp points stay as they are: the curve keeps its course along the
  // timeline, and only the direction through the source turns.
  EXPECT_EQ(reversed.duration, ramped.duration);
  EXPECT_EQ(reversed.speedRamp, ramped.speedRamp);
  // The start of the source range is the earliest time shown in either direction, so it stays put.
  // The source start of the clip is the frame shown first, and after the turn that time appears on
  // the last frame.
  EXPECT_NEAR(static_cast<double>(reversed.sourceRange(seq.frameRate).start),
              static_cast<double>(ramped.sourceRange(seq.frameRate).start), 1.0);
  EXPECT_NEAR(static_cast<double>(reversed.sourceTimeAt(reversed.end() - 1, seq.frameRate)),
              static_cast<double>(ramped.sourceInUs), 1.0);
  // Turning back restores the first frame shown, within a microsecond of rounding.
  ASSERT_TRUE(ops::setReverse(seq, "a", false, &error));
  EXPECT_NEAR(static_cast<double>(clipNamed(seq, "a").sourceInUs), static_cast<double>(ramped.sourceInUs),
              1.0);
}

}  // namespace
}  // namespace kd
