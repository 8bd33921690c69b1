/*
 * Checks the tables that map each of 256 channel values to a new one, for brightness, contrast,
 * exposure, lift/gamma/gain, curves and white balance. One table-driven test lists settings with
 * the entries expected from them, either a few chosen ones or the full range built by small
 * helpers. Separate tests cover what single entries cannot show: rising order, equality of whole
 * tables and settings that are not finite numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "render/colour_tables.h"

namespace kd {
namespace {

struct Entry {
  int index;
  int value;
};

struct TableCase {
  std::string name;
  ChannelLut lut;
  std::vector<Entry> entries;
};

// Both ends are included, so a start of 4 fills 4..255 and can be joined to hand-written entries
// for 0..3.
std::vector<Entry> everyEntry(const std::function<int(int)>& fn, int from = 0, int to = 255) {
  std::vector<Entry> entries;
  for (int i = from; i <= to; ++i) entries.push_back({i, fn(i)});
  return entries;
}

std::vector<Entry> join(std::vector<Entry> a, const std::vector<Entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ColourTables, Entries) {
  const auto identity = everyEntry([](int i) { return i; });
  // Some values worked out: brightness +0.1 adds 25.5, so 100 gives 126 and 230 stops at 255.
  // Contrast +1 is four times as steep about 127.5, so 100 gives 127.5 - 110 = 17.5, rounded to
  // 18. Exposure works in linear light, where half of full white is 188. A composed table applies
  // its first argument first.
  const TableCase cases[] = {
      {"brightness +1", brightnessLut(1.0), everyEntry([](int) { return 255; })},
      {"brightness -1", brightnessLut(-1.0), everyEntry([](int) { return 0; })},
      {"brightness +0.1", brightnessLut(0.1), {{0, 26}, {100, 126}, {230, 255}, {255, 255}}},
      {"contrast -1", contrastLut(-1.0), everyEntry([](int) { return 128; })},
      {"contrast +1", contrastLut(1.0), {{100, 18}, {127, 126}, {128, 130}, {0, 0}, {200, 255}}},
      {"contrast 0", contrastLut(0.0), identity},
      {"exposure 0", exposureLut(0.0), identity},
      {"exposure +1", exposureLut(1.0), {{0, 0}, {1, 2}, {128, 176}, {200, 255}, {255, 255}}},
      {"exposure +10", exposureLut(10.0),
       join({{0, 0}, {1, 151}, {2, 207}, {3, 247}}, everyEntry([](int) { return 255; }, 4))},
      {"exposure -1", exposureLut(-1.0), {{0, 0}, {255, 188}}},
      {"lift gamma gain neutral", liftGammaGainLut(0.0, 1.0, 1.0), identity},
      {"gamma 0 uses exponent 20",
       liftGammaGainLut(0.0, 0.0, 1.0),
       {{0, 0}, {200, 2}, {250, 172}, {255, 255}}},
      {"gain 2 saturates", liftGammaGainLut(0.0, 1.0, 2.0), {{0, 0}, {64, 128}, {128, 255}, {255, 255}}},
      {"lift 0.5", liftGammaGainLut(0.5, 1.0, 1.0), {{0, 128}, {255, 255}}},
      {"negative gain", liftGammaGainLut(0.0, 1.0, -1.0), {{0, 0}, {128, 0}, {255, 0}}},
      {"curve identity", curveLut(0.0, 0.25, 0.5, 0.75, 1.0), identity},
      {"curve flat then rising", curveLut(0.0, 0.0, 0.0, 0.0, 1.0),
       join(everyEntry([](int) { return 0; }, 0, 193), {{194, 1}, {255, 255}})},
      {"curve inverted", curveLut(1.0, 0.75, 0.5, 0.25, 0.0), everyEntry([](int i) { return 255 - i; })},
      {"compose brightness then contrast", composeLuts(brightnessLut(-1.0), contrastLut(-1.0)),
       everyEntry([](int) { return 128; })},
      {"compose contrast then brightness", composeLuts(contrastLut(-1.0), brightnessLut(-1.0)),
       everyEntry([](int) { return 0; })},
  };
  for (const TableCase& c : cases) {
    for (const Entry& e : c.entries) {
      // The cast makes a failure print the entry as a number and not as a character.
      EXPECT_EQ(int(c.lut[e.index]), e.value) << c.name << ", entry " << e.index;
    }
  }
}

TEST(ColourTables, CurveStaysMonotoneWithoutOvershoot) {
  // Steep middle segment: an unlimited cubic would dip below 0 and rise above 255 between points.
  const ChannelLut lut = curveLut(0.0, 0.0, 0.05, 1.0, 1.0);
  // Equal neighbours are allowed, because the first and last segments of this curve are flat.
  for (int i = 1; i < 256; ++i) EXPECT_GE(lut[i], lut[i - 1]) << i;
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[255], 255);
}

TEST(ColourTables, WhiteBalance) {
  const ChannelLuts neutral = whiteBalanceLuts(0.0, 0.0);
  for (int i = 0; i < 256; ++i) {
    // ASSERT ends the test at the first wrong entry, which avoids hundreds of failures from one
    // faulty table.
    ASSERT_EQ(neutral.red[i], i);
    ASSERT_EQ(neutral.green[i], i);
    ASSERT_EQ(neutral.blue[i], i);
  }
  const ChannelLuts warm = whiteBalanceLuts(1.0, 0.0);
  EXPECT_GT(warm.red[128], 128);
  EXPECT_EQ(warm.green[128], 128);
  EXPECT_LT(warm.blue[128], 128);
  // Settings beyond -1..1 act like the ends of the range.
  const ChannelLuts beyond = whiteBalanceLuts(5.0, -7.0);
  const ChannelLuts ends = whiteBalanceLuts(1.0, -1.0);
  EXPECT_EQ(beyond.red, ends.red);
  EXPECT_EQ(beyond.green, ends.green);
  EXPECT_EQ(beyond.blue, ends.blue);
  // Tint +1: green loses 30 %, red and blue gain 15 % in linear light.
  const ChannelLuts magenta = whiteBalanceLuts(0.0, 1.0);
  EXPECT_LT(magenta.green[200], 200);
  EXPECT_GT(magenta.red[200], 200);
  EXPECT_EQ(magenta.red[200], magenta.blue[200]);
}

TEST(ColourTables, NanSettingsGiveDefinedTables) {
  // Whatever a damaged preset holds, every entry stays a byte and nothing is undefined.
  const ChannelLut a = brightnessLut(std::numeric_limits<double>::quiet_NaN());
  const ChannelLut b = exposureLut(std::numeric_limits<double>::infinity());
  EXPECT_EQ(a[100], 0);
  EXPECT_EQ(b[100], 255);
}

}  // namespace
}  // namespace kd
