/*
 * Checks the mapping between timeline frames and source microseconds under speed, reverse and
 * speed ramps, in both directions. The clips come from mediaClip and the rate is 30 frames per
 * second, so 30 frames at speed 1 are one second of source. Ramp offsets are counted in source
 * frames and become microseconds only in the clip's own methods.
 */
#include <gtest/gtest.h>

#include "model/clip.h"
#include "model/time_base.h"

namespace kd {
namespace {

constexpr FrameRate k30{30, 1};

Clip mediaClip(qint64 start, qint64 duration, qint64 sourceInUs, double speed = 1.0, bool reverse = false) {
  Clip c;
  c.id = "c";
  c.start = start;
  c.duration = duration;
  c.sourceInUs = sourceInUs;
  c.speed = speed;
  c.reverse = reverse;
  return c;
}

TEST(ClipTime, SourceTimeUnderSpeedAndReverse) {
  // The in-point is 1000000 and the clip starts at 100. Frame 101 at half speed in reverse gives
  // 1000000 - 0.5 * 33333.3, rounded to 983333.
  struct Case {
    double speed;
    bool reverse;
    qint64 frame;
    qint64 expected;
  } cases[] = {
      {1.0, false, 100, 1000000}, {1.0, false, 130, 2000000}, {2.0, false, 130, 3000000},
      {1.0, true, 130, 0},        {0.5, true, 101, 983333},   {0.0, false, 190, 1000000},  // freeze frame
  };
  for (const Case& k : cases) {
    const Clip c = mediaClip(100, 100, 1000000, k.speed, k.reverse);
    EXPECT_EQ(c.sourceTimeAt(k.frame, k30), k.expected) << k.speed << " " << k.reverse << " " << k.frame;
  }
  const Clip c = mediaClip(100, 100, 1000000, 2.0);
  EXPECT_DOUBLE_EQ(c.sourceTimeAtExact(100.5, k30), 1000000 + 0.5 * 2 * 1000000.0 / 30);
  EXPECT_DOUBLE_EQ(c.frameAtSourceTime(k30, c.sourceTimeAtExact(137.25, k30)), 137.25);
  EXPECT_DOUBLE_EQ(c.sourceOffsetUs(k30, 3), 200000);
  const Clip r = mediaClip(100, 100, 1000000, 2.0, true);
  EXPECT_DOUBLE_EQ(r.sourceOffsetUs(k30, 3), -200000);
  EXPECT_DOUBLE_EQ(r.frameAtSourceTime(k30, 800000), 103);
}

TEST(ClipTime, SourceRange) {
  // A reversed clip's span begins at the source time of its last frame, 29 frames or 966667 us
  // before the in-point, and not 30.
  EXPECT_EQ(mediaClip(0, 30, 2000000, 1.0, true).sourceRange(k30), (SourceSpan{2000000 - 966667, 1000000}));
  EXPECT_EQ(mediaClip(0, 30, 2000000, 2.0).sourceRange(k30), (SourceSpan{2000000, 2000000}));

  Clip ramped = mediaClip(0, 100, 0);
  ramped.speedRamp = {{0, 1}, {100, 3}};
  // The ramp from 1 to 3 averages 2, so 100 timeline frames use up 200 source frames.
  EXPECT_EQ(ramped.sourceRange(k30).length, qint64(200.0 * 1000000 / 30 + 0.5));
}

TEST(ClipTime, TrimStartBy) {
  Clip c = mediaClip(100, 100, 1000000, 2.0);
  c.keyframes["p"].setKey(0, 1.0);
  c.trimStartBy(15, k30);
  EXPECT_EQ(c.start, 115);
  EXPECT_EQ(c.duration, 85);
  // 15 frames at double speed are one second of source, so the in-point moves from 1000000 to
  // 2000000.
  EXPECT_EQ(c.sourceInUs, 2000000);
  EXPECT_EQ(c.keyframes["p"].keys[0].frame, -15);  // the key stays on its content

  Clip reversed = mediaClip(100, 100, 1000000, 1.0, true);
  reversed.trimStartBy(15, k30);
  EXPECT_EQ(reversed.sourceInUs, 500000);

  Clip head = mediaClip(100, 100, 0);
  // Extending by 10 frames would put the in-point below 0. It stops at 0, while start and duration
  // still change in full.
  head.trimStartBy(-10, k30);
  EXPECT_EQ(head.sourceInUs, 0);
  EXPECT_EQ(head.start, 90);
  EXPECT_EQ(head.duration, 110);
}

TEST(SpeedRamp, RatesOffsetsAndInverse) {
  Clip none = mediaClip(0, 100, 0);
  EXPECT_EQ(rampSpeedAt(none, 42), 1.0);
  EXPECT_EQ(rampSourceOffset(none, 42.5), 42.5);
  EXPECT_EQ(rampPositionForSource(none, 7.0), 7.0);

  Clip single = mediaClip(0, 100, 0);
  // A single point means a constant rate over the whole clip. Offsets count from the clip's start
  // and not from the point at 10, so 30 maps to 60.
  single.speedRamp = {{10, 2.0}};
  EXPECT_EQ(rampSpeedAt(single, 500), 2.0);
  EXPECT_DOUBLE_EQ(rampSourceOffset(single, 30), 60);
  EXPECT_DOUBLE_EQ(rampSourceOffset(single, -5), -10);

  Clip c = mediaClip(0, 100, 0);
  c.speedRamp = {{0, 1}, {100, 3}};
  EXPECT_DOUBLE_EQ(rampSpeedAt(c, 50), 2.0);
  // The curve between points is a smoothstep: a quarter of the way it reaches 0.15625, giving 1 +
  // 2 * 0.15625 = 1.3125, where a straight line would give 1.5.
  EXPECT_DOUBLE_EQ(rampSpeedAt(c, 25), 1.3125);
  EXPECT_DOUBLE_EQ(rampSourceOffset(c, 100), 200);
  // Past the last point its rate holds: 200 + 50 * 3 = 350.
  EXPECT_DOUBLE_EQ(rampSourceOffset(c, 150), 350);
  EXPECT_NEAR(rampPositionForSource(c, 200), 100, 1e-9);
  EXPECT_NEAR(rampPositionForSource(c, -30), -30, 1e-9);  // rate 1 before the first point
  for (double x : {3.0, 47.5, 99.0, 140.0})
    EXPECT_NEAR(rampPositionForSource(c, rampSourceOffset(c, x)), x, 1e-9);

  Clip same = mediaClip(0, 100, 0);
  // Two points on the same frame make a jump from 1 to 4 with no length between them.
  same.speedRamp = {{0, 1}, {0, 4}, {10, 4}};
  EXPECT_EQ(rampSpeedAt(same, -1), 1.0);
  EXPECT_EQ(rampSpeedAt(same, 5), 4.0);

  // Ramp speeds multiply the clip speed; a reversed ramped clip runs backwards from sourceInUs.
  Clip mapped = mediaClip(0, 100, 10000000, 1.0, true);
  mapped.speedRamp = {{0, 1}, {100, 3}};
  EXPECT_EQ(mapped.sourceTimeAt(100, k30), 10000000 - qint64(200.0 * 1000000 / 30 + 0.5));
  // sourceTimeAt rounds to whole microseconds, so the way back is compared with a wider tolerance
  // than the pure ramp functions.
  EXPECT_NEAR(mapped.frameAtSourceTime(k30, double(mapped.sourceTimeAt(60, k30))), 60, 1e-4);
}

TEST(SpeedRamp, ShiftKeepsOnePointOutsideEachEnd) {
  auto frames = [](const Clip& c) {
    std::vector<double> f;
    for (const SpeedRampPoint& p : c.speedRamp) f.push_back(p.frame);
    return f;
  };
  Clip c = mediaClip(0, 40, 0);
  c.speedRamp = {{0, 1}, {50, 2}, {100, 1}};
  // The points move to -60, -10 and 40. Only the nearest one before the start is needed for the
  // curve inside the clip, so -60 goes; 40 sits at the end and stays.
  c.shiftSpeedRamp(60);
  EXPECT_EQ(frames(c), (std::vector<double>{-10, 40}));

  c.speedRamp = {{0, 1}, {50, 2}, {100, 1}};
  c.duration = 100;
  c.shiftSpeedRamp(30);
  EXPECT_EQ(frames(c), (std::vector<double>{-30, 20, 70}));

  c.speedRamp = {{0, 1}, {50, 2}, {100, 1}};
  c.duration = 30;
  // Even a shift of 0 prunes: with 30 frames left, 50 is the one point kept beyond the end and 100
  // is dropped.
  c.shiftSpeedRamp(0);
  EXPECT_EQ(frames(c), (std::vector<double>{0, 50}));
}

}  // namespace
}  // namespace kd
