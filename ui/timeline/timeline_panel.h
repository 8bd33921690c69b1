#pragma once

// The body of the timeline dock: a row of tool buttons with the zoom controls at its right end, the
// breadcrumb bar shown while a compound clip is open, and the timeline view below them. The panel
// holds no project state; it shows the main window's actions and keeps the zoom slider and the
// view's zoom in step both ways. Thread: GUI thread.

#include <QStringList>
#include <QWidget>

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QSlider;
class QToolButton;

namespace kd {

class TimelineView;

class TimelinePanel : public QWidget {
  Q_OBJECT
 public:
  // Takes the view as its child.
  explicit TimelinePanel(TimelineView* view, QWidget* parent = nullptr);

  TimelineView* timelineView() const { return view; }
  // A tool button for the action, gathered at the left of the tool row.
  QToolButton* addToolButton(QAction* action);
  // 6 px, a 1 x 18 px line, 6 px.
  void addToolSeparator();
  // Zoom out, the zoom slider, zoom in and fit, at the right end of the tool row.
  void addZoomControls(QAction* zoomOut, QAction* zoomIn, QAction* zoomFit);
  // The action behind the breadcrumb bar's back button (which keeps its own text).
  void setBackAction(QAction* action);
  // Names of the open timeline levels, outermost first; the bar shows while there are two or more.
  void setBreadcrumbs(const QStringList& names);

  QSlider* zoomSliderWidget() const { return zoomSlider; }
  QFrame* breadcrumbBar() const { return crumbBar; }
  QToolButton* breadcrumbBackButton() const { return backButton; }
  QLabel* breadcrumbLabel() const { return crumbLabel; }

 private:
  QToolButton* makeToolButton(QAction* action);

  TimelineView* view = nullptr;
  QHBoxLayout* toolLayout = nullptr;
  QSlider* zoomSlider = nullptr;
  QFrame* crumbBar = nullptr;
  QToolButton* backButton = nullptr;
  QLabel* crumbLabel = nullptr;
  int toolCount = 0;
};

}  // namespace kd
