/*
 * Drives the scopes panel through its real timing: frames go in with setFrame, results come out as
 * scopeImage, and the computations counter shows how often work was done. Hidden panels and frames
 * arriving mid-computation are the two cases checked.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "playback/video_scopes.h"
#include "playback/viewer/scopes_panel.h"

namespace kd::test {
namespace {

QImage solid(QColor colour) {
  QImage image(QSize(64, 36), QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

TEST(ScopesPanel, AHiddenPanelComputesNothingAndShowingComputesAtOnce) {
  ScopesPanel panel(nullptr);
  panel.resize(220, 180);
  panel.setFrame(solid(Qt::red));
  QTest::qWait(300);
  EXPECT_EQ(panel.computations(), 0);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.scopeImage().isNull(); }, 3000));
  // The scope is the panel less 16 across and 52 down: 220 - 16 = 204, 180 - 52 = 128.
  EXPECT_EQ(panel.scopeImage().size(), QSize(204, 128));
  const int done = panel.computations();
  QTest::qWait(300);
  EXPECT_EQ(panel.computations(), done);  // nothing new, nothing computed
}

TEST(ScopesPanel, AFrameArrivingDuringAComputationIsDoneNext) {
  ScopesPanel panel(nullptr);
  panel.resize(400, 300);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // A large frame keeps the first computation busy for a moment.
  QImage big(QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied);
  big.fill(Qt::white);
  panel.setFrame(big);
  panel.refresh();
  // Either outcome is accepted because a fast machine may finish the big frame before this line
  // runs.
  ASSERT_TRUE(panel.computing() || panel.computations() == 1);
  panel.setFrame(solid(Qt::black));  // arrives meanwhile
  panel.refresh();                   // refused while busy; the frame waits
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.computations() == 2 && !panel.computing(); }, 3000));
  QTest::qWait(50);
  const QImage expected = renderScope(solid(Qt::black), 0, QSize(400 - 16, 300 - 52));
  EXPECT_EQ(panel.scopeImage(), expected);
}

}  // namespace
}  // namespace kd::test
