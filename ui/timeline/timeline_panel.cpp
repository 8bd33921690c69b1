/*
 * Stacks a tool row, a breadcrumb bar that starts hidden and the timeline view in one column, and
 * leaves filling the row to the caller. Buttons and separators go in by position, counted in
 * toolCount, while addZoomControls() appends behind the stretch. After that call, slider moves
 * reach the view as zoom requests, and the view's zoomChanged signal brings the resulting scale
 * back to the slider.
 */
#include "ui/timeline/timeline_panel.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "ui/timeline/timeline_geometry.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

TimelinePanel::TimelinePanel(TimelineView* timelineView, QWidget* parent) : QWidget(parent), view(timelineView) {
  setObjectName(QStringLiteral("timelinePanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* tools = new QFrame(this);
  tools->setObjectName(QStringLiteral("timelineTools"));
  toolLayout = new QHBoxLayout(tools);
  toolLayout->setContentsMargins(8, 4, 8, 4);
  toolLayout->setSpacing(2);
  // The stretch splits the row: items inserted by index stay left of it, appended ones land on its
  // right.
  toolLayout->addStretch(1);
  column->addWidget(tools);

  crumbBar = new QFrame(this);
  crumbBar->setObjectName(QStringLiteral("timelineCrumbs"));
  auto* crumbs = new QHBoxLayout(crumbBar);
  crumbs->setContentsMargins(8, 2, 8, 2);
  crumbs->setSpacing(8);
  backButton = new QToolButton(crumbBar);
  backButton->setText(kd::tr("◀ Back"));
  backButton->setAutoRaise(true);
  backButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  crumbs->addWidget(backButton, 0);
  crumbLabel = new QLabel(crumbBar);
  crumbLabel->setObjectName(QStringLiteral("timelineCrumbPath"));
  crumbLabel->setTextFormat(Qt::PlainText);
  crumbs->addWidget(crumbLabel, 1);
  crumbBar->setStyleSheet(
      QStringLiteral("#timelineCrumbs { background: #2b3350; } #timelineCrumbs QLabel { color: #dfe5ff; }"));
  crumbBar->hide();
  column->addWidget(crumbBar);

  if (view) {
    view->setParent(this);
    column->addWidget(view, 1);
  }
}

QToolButton* TimelinePanel::makeToolButton(QAction* action) {
  auto* button = new QToolButton(this);
  if (action) button->setDefaultAction(action);
  button->setIconSize(QSize(18, 18));
  button->setAutoRaise(true);
  button->setProperty("role", QStringLiteral("tool"));
  return button;
}

QToolButton* TimelinePanel::addToolButton(QAction* action) {
  QToolButton* button = makeToolButton(action);
  // toolCount is the layout index of the next left-hand item, which is also the index of the
  // stretch, so inserting there pushes the stretch along.
  toolLayout->insertWidget(toolCount++, button);
  return button;
}

void TimelinePanel::addToolSeparator() {
  // A spacing takes a layout index just like a widget, so a separator advances toolCount by three;
  // counting only the line would misplace later buttons.
  toolLayout->insertSpacing(toolCount++, 6);
  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("toolSeparator"));
  line->setFixedSize(1, 18);
  toolLayout->insertWidget(toolCount++, line);
  toolLayout->insertSpacing(toolCount++, 6);
}

void TimelinePanel::addZoomControls(QAction* zoomOut, QAction* zoomIn, QAction* zoomFit) {
  toolLayout->addWidget(makeToolButton(zoomOut));
  zoomSlider = new QSlider(Qt::Horizontal, this);
  zoomSlider->setObjectName(QStringLiteral("timelineZoom"));
  zoomSlider->setRange(0, 1000);
  zoomSlider->setFixedWidth(120);
  zoomSlider->setAccessibleName(kd::tr("Timeline zoom"));
  zoomSlider->setToolTip(kd::tr("Timeline zoom"));
  // Set before the connections below exist, so showing the current zoom does not send a zoom
  // request to the view.
  if (view) zoomSlider->setValue(zoomSliderValue(view->pixelsPerFrame()));
  toolLayout->addWidget(zoomSlider);
  toolLayout->addWidget(makeToolButton(zoomIn));
  toolLayout->addWidget(makeToolButton(zoomFit));
  if (!view) return;
  connect(zoomSlider, &QSlider::valueChanged, view,
          [this](int v) { view->setZoomAroundPlayhead(zoomForSliderValue(v)); });
  connect(view, &TimelineView::zoomChanged, zoomSlider, [this](double pixelsPerFrame) {
    // The slider has whole steps only. Without the blocker, the rounded value would go back
    // through setZoomAroundPlayhead() and shift the zoom the view has just reported.
    const QSignalBlocker blocker(zoomSlider);
    zoomSlider->setValue(zoomSliderValue(pixelsPerFrame));
  });
}

void TimelinePanel::setBackAction(QAction* action) {
  backButton->setDefaultAction(action);
  // setDefaultAction() takes over the action's text, so the label has to be set again after it.
  backButton->setText(kd::tr("◀ Back"));
  backButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // A default action's text changes would overwrite ours; keep the button's own text.
  if (action)
    connect(action, &QAction::changed, backButton, [this] { backButton->setText(kd::tr("◀ Back")); });
}

void TimelinePanel::setBreadcrumbs(const QStringList& names) {
  crumbLabel->setText(names.join(kd::tr("  ›  ")));
  // A single name is the outermost level, with nothing to go back to.
  crumbBar->setVisible(names.size() >= 2);
}

}  // namespace kd

#include "moc_timeline_panel.cpp"
