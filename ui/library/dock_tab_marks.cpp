/*
 * Puts a small accent triangle on the tab bars that are direct children of a window and keeps it
 * at the current tab. The marker filters the window's events and, after a child is added or a new
 * layout is requested, gives a new bar its mark or places the existing one afresh. A mark then
 * follows its own bar by itself: a change of the current tab slides it, while resize, show and
 * layout events place it without starting a slide.
 */
#include "ui/library/dock_tab_marks.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QTimer>

#include "ui/kit/theme.h"

namespace kd {

namespace {

const QString kMarkName = QStringLiteral("dockTabMark");
constexpr int kMarkWidth = 12;
constexpr int kMarkHeight = 7;
constexpr int kMarkTop = 3;

}  // namespace

DockTabMark::DockTabMark(QTabBar* bar) : QWidget(bar), tabBar_(bar) {
  setObjectName(kMarkName);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(kMarkWidth, kMarkHeight);
  slide_.setDuration(kSlideMs);
  slide_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { move(value.toInt(), kMarkTop); });
  connect(bar, &QTabBar::currentChanged, this, [this](int) { slideToCurrent(); });
  bar->installEventFilter(this);
  place();
}

// Centres the mark in whole numbers: a tab from x 0 to 99 gives 49 - 6 = 43.
int DockTabMark::targetX() const {
  if (!tabBar_) return 0;
  const QRect tab = tabBar_->tabRect(tabBar_->currentIndex());
  return (tab.left() + tab.right()) / 2 - kMarkWidth / 2;
}

// False means there is no tab to point at. A lone tab hides the mark but still returns true, so
// the callers go on to update its position.
bool DockTabMark::updateVisibility() {
  if (!tabBar_ || tabBar_->currentIndex() < 0) {
    hide();
    return false;
  }
  setVisible(tabBar_->count() > 1);
  return true;
}

void DockTabMark::place() {
  if (!updateVisibility()) return;
  if (slide_.state() != QAbstractAnimation::Running) move(targetX(), kMarkTop);
  raise();
}

void DockTabMark::slideToCurrent() {
  if (!updateVisibility()) return;
  if (isVisible() && animationsEnabled()) {
    slide_.stop();
    // An interrupted slide goes on from where the mark stands now, so quick tab changes do not
    // make it jump back.
    slide_.setStartValue(x());
    slide_.setEndValue(targetX());
    slide_.start();
  } else if (slide_.state() != QAbstractAnimation::Running) {
    move(targetX(), kMarkTop);
  }
  raise();
}

bool DockTabMark::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the bar handles the event itself, so placing at once could read the old
  // tab rectangles.
  if (watched == tabBar_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
    QTimer::singleShot(0, this, &DockTabMark::place);

  return QWidget::eventFilter(watched, event);
}

void DockTabMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(kMarkWidth, 0);
  triangle.lineTo(kMarkWidth / 2.0, kMarkHeight);
  triangle.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.fillPath(triangle, theme()[ThemeRole::accent]);
}

DockTabMarker::DockTabMarker(QObject* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
  attachMarks();
}

void DockTabMarker::attachMarks() {
  for (QTabBar* bar : window_->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    // A bar that lost all but one tab keeps its size and sends its mark nothing: the window's
    // relayout places the marks already there again.
    if (auto* mark = dynamic_cast<DockTabMark*>(bar->findChild<QWidget*>(kMarkName, Qt::FindDirectChildrenOnly)))
      mark->place();
    else
      new DockTabMark(bar);
  }
}

bool DockTabMarker::eventFilter(QObject* watched, QEvent* event) {
  // ChildAdded can arrive while the child is still being constructed and cannot yet be recognised
  // as a tab bar, so the search waits for the event loop.
  if (watched == window_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest))
    QTimer::singleShot(0, this, &DockTabMarker::attachMarks);
  return QObject::eventFilter(watched, event);
}

}  // namespace kd
