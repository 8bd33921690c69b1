// Runs with QT_SCALE_FACTOR=2 (set by the test's environment): device pixels are twice the widget's.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "playback/viewer/viewer_canvas.h"

namespace kd::test {
namespace {

TEST(ViewerCanvasHiDpi, ReportsTheViewportInDevicePixels) {
  ViewerCanvas canvas;
  QSignalSpy viewport(&canvas, &ViewerCanvas::viewportResized);
  canvas.resize(656, 376);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  ASSERT_EQ(canvas.devicePixelRatio(), 2.0);
  EXPECT_EQ(canvas.frameRect().size(), QSize(640, 360));
  ASSERT_FALSE(viewport.isEmpty());
  EXPECT_EQ(viewport.last()[0].toSize(), QSize(1280, 720));
}

}  // namespace
}  // namespace kd::test
