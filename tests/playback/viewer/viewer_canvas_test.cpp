/*
 * Feeds synthetic mouse and key events to a canvas and checks the coordinate mapping, the viewport
 * signal and the two drawing modes. Drawing starts with a callback, the events build up the shape
 * in widget pixels, and the callback receives it in frame pixels, or empty when it is cancelled or
 * too small. Most numbers follow from the 8 pixel margin and the factor of six set up by the small
 * fixture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "playback/viewer/viewer_canvas.h"

namespace kd::test {
namespace {

// A canvas of 336 x 196 showing a 1920 x 1080 frame: the frame rectangle is 320 x 180 at (8, 8), so
// one widget pixel is six frame pixels.
struct Canvas {
  Canvas() {
    canvas.resize(336, 196);
    canvas.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  }
  ViewerCanvas canvas;
};

TEST(ViewerCanvas, FitsTheFrameWithAMarginAndMapsBothWays) {
  Canvas c;
  EXPECT_EQ(c.canvas.frameRect(), QRect(8, 8, 320, 180));
  EXPECT_EQ(c.canvas.mapToFrame(QPointF(8, 8)), QPointF(0, 0));
  // (168 - 8) * 6 = 960 and (98 - 8) * 6 = 540, the middle of the frame.
  EXPECT_EQ(c.canvas.mapToFrame(QPointF(168, 98)), QPointF(960, 540));
  EXPECT_EQ(c.canvas.mapFromFrame(QPointF(1920, 1080)), QPointF(328, 188));

  // An odd width leaves the rectangle one pixel right of the exact centre.
  c.canvas.resize(337, 196);
  EXPECT_EQ(c.canvas.frameRect(), QRect(9, 8, 320, 180));
}

TEST(ViewerCanvas, ReportsTheViewportOnlyForRealSizeChanges) {
  Canvas c;
  QSignalSpy viewport(&c.canvas, &ViewerCanvas::viewportResized);
  // A size with a zero side must not disturb the viewport, and returning to 1920 x 1080, the size
  // already in effect, is no change either.
  c.canvas.setFrameSize(QSize(0, 1080));
  c.canvas.setFrameSize(QSize(1920, 1080));
  EXPECT_EQ(viewport.count(), 0);
  c.canvas.setFrameSize(QSize(1080, 1920));
  ASSERT_EQ(viewport.count(), 1);
  // Height now limits the fit: 180 * 1080 / 1920 = 101.25, reported as 101. After the resize
  // below, 360 gives 202.5, reported as 202.
  EXPECT_EQ(viewport[0][0].toSize(), QSize(101, 180));
  c.canvas.resize(656, 376);
  ASSERT_EQ(viewport.count(), 2);
  EXPECT_EQ(viewport[1][0].toSize(), QSize(202, 360));
}

TEST(ViewerCanvas, BoxPickReportsTheBoxOrNothing) {
  Canvas c;
  struct Case {
    const char* what;
    QPoint from, to;
    bool escape;
    QRectF expected;
  };
  // Corners are in widget pixels, results in frame pixels: (20 - 8) * 6 = 72, and the 50 x 30 drag
  // becomes 300 x 180.
  const Case cases[] = {
      {"a real box", QPoint(20, 20), QPoint(70, 50), false, QRectF(72, 72, 300, 180)},
      {"10 x 5 is too small", QPoint(20, 20), QPoint(30, 25), false, QRectF()},
      {"escape", QPoint(20, 20), QPoint(70, 50), true, QRectF()},
  };
  for (const Case& k : cases) {
    bool called = false;
    // Starts non-empty so that an empty result can come only from the callback.
    QRectF result(1, 1, 1, 1);
    c.canvas.startBoxPick(QStringLiteral("Drag a box"), [&](const QRectF& box) {
      called = true;
      result = box;
    });
    EXPECT_TRUE(c.canvas.isDrawing());
    QTest::mousePress(&c.canvas, Qt::LeftButton, {}, k.from);
    // Built by hand so that it carries the left button as held, which is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(k.to), c.canvas.mapToGlobal(QPointF(k.to)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&c.canvas, &move);
    if (k.escape) {
      QTest::keyClick(&c.canvas, Qt::Key_Escape);
    } else {
      QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, k.to);
    }
    EXPECT_TRUE(called) << k.what;
    EXPECT_EQ(result, k.expected) << k.what;
    EXPECT_FALSE(c.canvas.isDrawing()) << k.what;
  }
}

TEST(ViewerCanvas, ClickedPolygonNeedsThreePoints) {
  Canvas c;
  for (int clicks : {2, 3}) {
    // The marker point tells an empty answer from a callback that never ran.
    std::vector<QPointF> result{QPointF(-1, -1)};
    c.canvas.startMaskDrawing(false, [&](const std::vector<QPointF>& points) { result = points; });
    const QPoint at[] = {QPoint(18, 18), QPoint(58, 18), QPoint(58, 48)};
    for (int i = 0; i < clicks; ++i) QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, at[i]);
    QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, QPoint(120, 150));
    QTest::keyClick(&c.canvas, Qt::Key_Backspace);  // takes the stray point away again
    QTest::keyClick(&c.canvas, Qt::Key_Return);
    // After Backspace the polygon holds just the first `clicks` points, so two are rejected and
    // three are delivered, for instance (58 - 8) * 6 = 300.
    if (clicks == 2) {
      EXPECT_TRUE(result.empty());
    } else {
      const std::vector<QPointF> expected{QPointF(60, 60), QPointF(300, 60), QPointF(300, 240)};
      EXPECT_EQ(result, expected);
    }
  }
}

TEST(ViewerCanvas, EscapeWhileDrawingReachesTheCanvasNotTheWindowShortcut) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* canvas = new ViewerCanvas(&window);
  layout->addWidget(canvas);
  auto* action = new QAction(&window);
  action->setShortcut(Qt::Key_Escape);
  window.addAction(action);
  QSignalSpy fired(action, &QAction::triggered);
  window.resize(400, 300);
  window.show();
  // Whether a window becomes active depends on the platform, so being exposed is enough.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window) || QTest::qWaitForWindowExposed(&window));
  bool cancelled = false;
  canvas->startMaskDrawing(true, [&](const std::vector<QPointF>& points) { cancelled = points.empty(); });
  // Qt offers a key to the focused widget as a shortcut override before it triggers shortcuts, so
  // the canvas can claim Escape while it draws.
  QTest::keyClick(canvas, Qt::Key_Escape);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(fired.count(), 0);
  QTest::keyClick(canvas, Qt::Key_Escape);  // not drawing any more: the window's shortcut fires
  EXPECT_EQ(fired.count(), 1);
}

}  // namespace
}  // namespace kd::test
