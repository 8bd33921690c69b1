/*
 * Pins the conversions between frame numbers and microseconds, and the rates, timecodes and
 * duration texts that go with them, mostly as exact pairs of input and result. A rate is a
 * fraction num/den, so frame f starts at f x den / num seconds, rounded to whole microseconds. The
 * way back has to undo that rounding, which is checked on both sides of zero and at very large
 * positions.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "model/time_base.h"

namespace kd {
namespace {

constexpr FrameRate kNtsc{30000, 1001};
constexpr FrameRate k30{30, 1};

TEST(TimeBase, FramesToMicrosecondsRoundsHalfUp) {
  // One frame lasts 1001/30000 s = 33366.67 µs, which rounds up; three frames are exactly 100100
  // µs.
  EXPECT_EQ(framesToMicroseconds(kNtsc, 1), 33367);
  EXPECT_EQ(framesToMicroseconds(kNtsc, 3), 100100);
  EXPECT_EQ(framesToMicroseconds(k30, 1), 33333);
  EXPECT_EQ(framesToMicroseconds(k30, 0), 0);
  // 1/2 µs exactly: halves go up, also below zero (floor of -0.5 + 0.5 = 0).
  EXPECT_EQ(framesToMicroseconds(FrameRate{2000000, 1}, 1), 1);
  EXPECT_EQ(framesToMicroseconds(FrameRate{2000000, 1}, -1), 0);
  EXPECT_EQ(framesToMicroseconds(k30, -1), -33333);
}

TEST(TimeBase, ConversionsAreInverseForEveryFrame) {
  const FrameRate rates[] = {{24000, 1001}, {30000, 1001}, {60000, 1001}, {25, 1}, {7, 3}, {120000, 1001}};
  for (const FrameRate& rate : rates) {
    // The shortest frame here lasts about 8342 µs, so rounding by half a microsecond must never
    // land in a neighbouring frame.
    for (qint64 f = -5000; f <= 5000; ++f) {
      ASSERT_EQ(frameAtMicroseconds(rate, framesToMicroseconds(rate, f)), f) << rate.num << "/" << rate.den;
    }
  }
}

// frame x den x 2e6 passes 64 bits at rates the reader accepts (den up to 100000) with positions up
// to 1e9 frames; the values below were worked out with exact rationals.
TEST(TimeBase, LargeRatesAndPositionsDoNotOverflow) {
  const FrameRate fine{2997000, 100000};  // 29.97 fps written with the largest denominator
  EXPECT_EQ(framesToMicroseconds(fine, 1000000000), 33366700033367);
  EXPECT_EQ(framesToMicroseconds(fine, -1000000000), -33366700033367);
  EXPECT_EQ(frameAtMicroseconds(fine, 33366700033367), 1000000000);
  // 10^13 µs are 10^7 s, and 10^7 x 29.97 = 299700000 frames exactly, so both conversions must
  // agree.
  EXPECT_EQ(frameAtMicroseconds(fine, 10000000000000), 299700000);
  EXPECT_EQ(microsecondsToFrames(fine, 10000000000000), 299700000);
  const FrameRate fastest{100000000, 100000};  // 1000 fps
  EXPECT_EQ(framesToMicroseconds(fastest, 1000000000), 1000000000000);
  EXPECT_EQ(frameAtMicroseconds(fastest, 10000000000000), 10000000000);
  EXPECT_EQ(framesToMicroseconds(kNtsc, 1000000000), 33366666666667);
  for (qint64 f : {qint64(999999999), qint64(1000000000), qint64(-1000000000)}) {
    EXPECT_EQ(frameAtMicroseconds(fine, framesToMicroseconds(fine, f)), f);
  }
}

TEST(TimeBase, MicrosecondsToFramesRoundsHalfAwayFromZero) {
  // 50000 µs at 30 fps are 1.5 frames, which go to 2, or to -2 below zero; 49999 µs fall just
  // short of the half.
  EXPECT_EQ(microsecondsToFrames(k30, 50000), 2);
  EXPECT_EQ(microsecondsToFrames(k30, -50000), -2);
  EXPECT_EQ(microsecondsToFrames(k30, 49999), 1);
  EXPECT_EQ(microsecondsToFrames(kNtsc, 1000000), 30);  // 29.97 frames
}

TEST(TimeBase, RoundedFps) {
  EXPECT_EQ(roundedFps(kNtsc), 30);
  EXPECT_EQ(roundedFps(FrameRate{24000, 1001}), 24);
  EXPECT_EQ(roundedFps(FrameRate{60000, 1001}), 60);
  EXPECT_EQ(roundedFps(FrameRate{120000, 1001}), 120);
  // A third of a frame per second would round to 0, but the result stays at 1.
  EXPECT_EQ(roundedFps(FrameRate{1, 3}), 1);
}

TEST(TimeBase, FrameRateFromFps) {
  // 29.97 and 29.971 both snap to 30000/1001 (about 29.97003), while 29.96 is too far off and is
  // written in thousandths. 30.004 snaps to the whole rate. Zero, negative and NaN input give 0/0.
  struct Case {
    double fps;
    int num;
    int den;
  } cases[] = {
      {29.97, 30000, 1001},
      {29.971, 30000, 1001},
      {29.96, 29960, 1000},
      {30.004, 30, 1},
      {-1, 0, 0},
      {0, 0, 0},
      {25.0, 25, 1},
      {12.5, 12500, 1000},
      {23.976, 24000, 1001},
      {59.94, 60000, 1001},
      {119.88, 120000, 1001},
      {std::nan(""), 0, 0},
  };
  for (const Case& c : cases) {
    const FrameRate r = frameRateFromFps(c.fps);
    EXPECT_EQ(r.num, c.num) << c.fps;
    EXPECT_EQ(r.den, c.den) << c.fps;
  }
}

TEST(TimeBase, FrameRateTexts) {
  EXPECT_EQ(frameRateText(k30), "30");
  EXPECT_EQ(frameRateText(kNtsc), "29.97");
  EXPECT_EQ(frameRateText(FrameRate{24000, 1001}), "23.976");
  EXPECT_EQ(frameRateText(FrameRate{25000, 1000}), "25");
  EXPECT_EQ(frameRateText(FrameRate{50, 2}), "25");
  EXPECT_EQ(frameRateText(FrameRate{60000, 1001}), "59.94");

  // The default locale is shared by the whole process, so it is kept here and put back at the end;
  // later tests would otherwise run under English.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(frameRateLabel(kNtsc), "29,97");
  QLocale::setDefault(QLocale(QLocale::English));
  EXPECT_EQ(frameRateLabel(FrameRate{24000, 1001}), "23.976");
  EXPECT_EQ(frameRateLabel(k30), "30");
  QLocale::setDefault(saved);
}

TEST(TimeBase, FormatTimecode) {
  // Timecode counts at the nominal rate of 30 and skips no numbers: 1800 frames read as one
  // minute, though they last 60.06 s.
  EXPECT_EQ(formatTimecode(1800, kNtsc), "00:01:00:00");
  EXPECT_EQ(formatTimecode(-45, k30), "-00:00:01:15");
  // At a nominal 120 the frame field needs three digits.
  EXPECT_EQ(formatTimecode(5, FrameRate{120000, 1001}), "00:00:00:005");
  EXPECT_EQ(formatTimecode(0, k30), "00:00:00:00");
  EXPECT_EQ(formatTimecode(30 * 3600 * 30 + 29, k30), "30:00:00:29");  // hours are not wrapped
}

TEST(TimeBase, FormatDurations) {
  EXPECT_EQ(formatDuration(3600000000), "1:00:00");
  EXPECT_EQ(formatDuration(-5), "0:00.00");
  // Hundredths are cut off, not rounded, so 59.999999 s does not become a minute.
  EXPECT_EQ(formatDuration(59999999), "0:59.99");
  EXPECT_EQ(formatDuration(754321000), "12:34.32");

  EXPECT_EQ(formatDurationSeconds(1), "0:01");
  EXPECT_EQ(formatDurationSeconds(0), "0:00");
  EXPECT_EQ(formatDurationSeconds(-5000000), "0:00");
  EXPECT_EQ(formatDurationSeconds(3600000000), "1:00:00");
  // Here a begun second counts in full: 3599.000001 s goes up to 3600 s.
  EXPECT_EQ(formatDurationSeconds(3599000001), "1:00:00");
  EXPECT_EQ(formatDurationSeconds(61000000), "1:01");
}

TEST(TimeBase, ParseTimecode) {
  // -1 marks refused text. The separators ':', ';' and '.' can be mixed, and fields count from the
  // right as frames, seconds, minutes, hours. 33333334 s x 30 = 1000000020 frames, just over the
  // limit.
  struct Case {
    const char* text;
    qint64 frames;
  } cases[] = {
      {"01:00", 30},
      {"1:30", -1},  // frames must stay below the nominal rate
      {"90", 90},    // a plain frame count is not limited
      {"1;2.3:4", 4 + 30 * (3 + 60 * 2 + 3600 * 1)},
      {"1:2:3:4:5", -1},
      {"", -1},
      {"1::2", -1},
      {"a:10", -1},
      {"-1:00", -1},
      {"0:99:00", 99 * 30},  // seconds are not limited to 59
      {"1000000000", 1000000000},
      {"1000000001", -1},
      {"0:33333334:00", -1},  // the total passes 1e9 frames
  };
  for (const Case& c : cases) EXPECT_EQ(parseTimecode(QString::fromUtf8(c.text), k30), c.frames) << c.text;
  EXPECT_EQ(parseTimecode("  00:00:10:00 ", FrameRate{25, 1}), 250);
}

}  // namespace
}  // namespace kd
