// The timeline panel: tool buttons and separators, the zoom slider kept in step with the view, and
// the breadcrumb bar with its back button.

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "tests/ui/timeline/timeline_fixture.h"
#include "ui/timeline/timeline_panel.h"

namespace kd {
namespace {

// Each test builds its own shown panel around a real view, drives it through the slider, actions
// or setters, then reads back widget values and geometry. The zoom actions are wired to the view
// here, so a trigger reaches the view first and the slider has to follow. Showing the panel
// matters, because visibility and geometry are read from the live widgets.
struct PanelHost {
  ProjectDocument document;
  ManualTransport transport;
  FixedMediaSource pictures;
  // The three members above come first because the view takes their addresses. Destruction runs in
  // reverse, so the panel goes before them.
  TimelineView* view = new TimelineView(&document, &transport, &pictures);
  TimelinePanel panel{view};
  QAction zoomOut{QStringLiteral("Zoom Out")};
  QAction zoomIn{QStringLiteral("Zoom In")};
  QAction zoomFit{QStringLiteral("Fit")};

  PanelHost() {
    QObject::connect(&zoomIn, &QAction::triggered, view, &TimelineView::zoomIn);
    QObject::connect(&zoomOut, &QAction::triggered, view, &TimelineView::zoomOut);
    panel.addZoomControls(&zoomOut, &zoomIn, &zoomFit);
    panel.resize(1200, 400);
    panel.show();
    QApplication::processEvents();
  }
};

TEST(TimelinePanel, SliderAndViewZoomStayInStep) {
  PanelHost host;
  QSlider* slider = host.panel.zoomSliderWidget();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->objectName(), QStringLiteral("timelineZoom"));
  EXPECT_EQ(slider->value(), zoomSliderValue(host.view->pixelsPerFrame()));
  slider->setValue(0);
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 0.01);
  EXPECT_TRUE(host.view->zoomedByUser());
  slider->setValue(1000);
  EXPECT_NEAR(host.view->pixelsPerFrame(), 40.0, 1e-9);
  host.view->setZoomAroundPlayhead(2.0);
  // The steps are logarithmic between 0.01 and 40: ln(2.0 / 0.01) / ln(40 / 0.01) is 0.6388, which
  // rounds to 639 of 1000.
  EXPECT_EQ(slider->value(), 639);
  // A zoom from the buttons moves the slider and does not zoom a second time.
  host.zoomIn.trigger();
  // Exact equality matters: 3.0 falls at step 687.7, so a slider writing its rounded 688 back
  // would leave the view near 3.0075.
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 3.0);
  EXPECT_EQ(slider->value(), zoomSliderValue(3.0));
}

TEST(TimelinePanel, ToolButtonsGatherLeftWithSeparators) {
  PanelHost host;
  QAction split(QStringLiteral("Split"));
  QToolButton* button = host.panel.addToolButton(&split);
  host.panel.addToolSeparator();
  QAction del(QStringLiteral("Delete"));
  QToolButton* second = host.panel.addToolButton(&del);
  EXPECT_EQ(button->defaultAction(), &split);
  EXPECT_EQ(button->property("role").toString(), QStringLiteral("tool"));
  EXPECT_EQ(button->iconSize(), QSize(18, 18));
  // The buttons were added after the panel was shown, so the layout must run again before their
  // geometry is read.
  QApplication::processEvents();
  auto* line = host.panel.findChild<QFrame*>(QStringLiteral("toolSeparator"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->size(), QSize(1, 18));
  EXPECT_LT(button->geometry().right(), line->geometry().left());
  // QRect::right() is the last pixel inside, hence the extra 1: a line at x 100 and a button at
  // 109 leave 8 px free.
  EXPECT_EQ(second->geometry().left() - line->geometry().right() - 1, 6 + 2);  // 6 px spacing plus layout spacing
  EXPECT_LT(second->geometry().right(), host.panel.zoomSliderWidget()->geometry().left() - 100);
}

TEST(TimelinePanel, BreadcrumbsShowOnlyInsideACompound) {
  PanelHost host;
  bool back = false;
  QAction closeCompound(QStringLiteral("Close Compound Clip"));
  QObject::connect(&closeCompound, &QAction::triggered, [&] { back = true; });
  host.panel.setBackAction(&closeCompound);
  host.panel.setBreadcrumbs({QStringLiteral("Sequence 1")});
  EXPECT_FALSE(host.panel.breadcrumbBar()->isVisible());
  host.panel.setBreadcrumbs({QStringLiteral("Sequence 1"), QStringLiteral("Compound Clip 1")});
  EXPECT_TRUE(host.panel.breadcrumbBar()->isVisible());
  EXPECT_EQ(host.panel.breadcrumbLabel()->text(), QStringLiteral("Sequence 1  ›  Compound Clip 1"));
  EXPECT_EQ(host.panel.breadcrumbBackButton()->text(), QStringLiteral("◀ Back"));
  // A QToolButton copies its default action's text on every change, so renaming the action shows
  // that the back label stays fixed.
  closeCompound.setText(QStringLiteral("Something else"));
  EXPECT_EQ(host.panel.breadcrumbBackButton()->text(), QStringLiteral("◀ Back"));
  // The click has to go through the action, since only its triggered signal sets the flag.
  host.panel.breadcrumbBackButton()->click();
  EXPECT_TRUE(back);
  host.panel.setBreadcrumbs({QStringLiteral("Sequence 1")});
  EXPECT_FALSE(host.panel.breadcrumbBar()->isVisible());
}

}  // namespace
}  // namespace kd
