// Logical screen pixels against the root window's device pixels, over screen lists a test X server
// cannot make: screens side by side, at different pixel ratios.

#include <gtest/gtest.h>

#include "record/screen_geometry.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

TEST(ScreenGeometry, ASelectionMapsToDevicePixelsOfItsScreen) {
  struct Case {
    const char* name;
    QPoint from, to;
    ScreenArea screen;
    QRect expected;
  };
  const Case cases[] = {
      {"ratio 2 at the origin", {10, 10}, {109, 59}, {{0, 0, 1280, 360}, 2}, {20, 20, 200, 100}},
      {"the reverse drag", {109, 59}, {10, 10}, {{0, 0, 1280, 360}, 2}, {20, 20, 200, 100}},
      {"a second screen at 1920", {10, 10}, {109, 59}, {{1920, 0, 1280, 720}, 2}, {1940, 20, 200, 100}},
      {"ratio 1.25 truncates", {1, 1}, {10, 10}, {{0, 0, 1920, 1080}, 1.25}, {1, 1, 12, 12}},
      {"a click is one pixel", {5, 5}, {5, 5}, {{0, 0, 800, 600}, 1}, {5, 5, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(selectionToDevice(c.from, c.to, c.screen), c.expected) << c.name;
}

TEST(ScreenGeometry, AScreenRecordingGrabsOneScreenOnlyAmongSeveral) {
  const QList<ScreenArea> two = {{{0, 0, 1920, 1080}, 1}, {{1920, 0, 1280, 720}, 2}};
  EXPECT_EQ(screenCaptureRect(two, 1), QRect(1920, 0, 2560, 1440));
  EXPECT_EQ(screenCaptureRect(two, 0), QRect(0, 0, 1920, 1080));
  EXPECT_TRUE(screenCaptureRect(two, 2).isNull());
  EXPECT_TRUE(screenCaptureRect({{{0, 0, 1920, 1080}, 1.25}}, 0).isNull());
  EXPECT_EQ(screenDeviceRect({{0, 0, 1920, 1080}, 1.25}), QRect(0, 0, 2400, 1350));
}

TEST(ScreenGeometry, ARecordedRegionFramesInLogicalPixels) {
  const QRect region(QPoint(100, 50), QPoint(739, 409));
  EXPECT_EQ(deviceRegionToLogical({{{0, 0, 1280, 720}, 2}}, region), QRect(50, 25, 320, 180));
  EXPECT_EQ(deviceRegionToLogical({{{0, 0, 1280, 720}, 1}}, region), region);
  // The centre decides the screen: here the second one, whose origin stays as it is.
  const QList<ScreenArea> two = {{{0, 0, 1920, 1080}, 1}, {{1920, 0, 1280, 720}, 2}};
  EXPECT_EQ(deviceRegionToLogical(two, QRect(1940, 21, 201, 99)), QRect(1930, 11, 101, 50));
  // Outside every screen: unchanged.
  EXPECT_EQ(deviceRegionToLogical(two, QRect(-900, -900, 100, 100)), QRect(-900, -900, 100, 100));
}

}  // namespace
}  // namespace kd
