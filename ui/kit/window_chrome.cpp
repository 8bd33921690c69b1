/*
 * Stands in for the title bar of a frameless window and redirects wheel turns from input controls
 * to the panel around them, both through event filters. One handler serves the window and the drag
 * area: on the window it turns positions near the border into edges, then into a cursor or a
 * resize request; on the drag area it turns presses into move requests and double clicks into
 * maximize or restore. A state change of the window comes back as an event that refreshes margins,
 * icon and style. The wheel filter keeps no state and decides from the receiving widget and its
 * parents.
 */
#include "ui/kit/window_chrome.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/vector_icons.h"

namespace kd {

void earlyInit() {}

namespace {

// Also the window's contents margin, so that its layout leaves the band free and the window itself
// gets the mouse there.
constexpr int kResizeBand = 5;

// Rounds before the band test: x = 4.4 becomes 4 and lies in the left band, 4.6 becomes 5 and does
// not.
QPoint roundedPosition(const QMouseEvent* event) {
  const QPointF position = event->position();
  return QPoint(static_cast<int>(std::round(position.x())), static_cast<int>(std::round(position.y())));
}

// The strip must already have its layout, since the button is appended to it; the order of calls
// is the order in the row.
QToolButton* makeWindowButton(QWidget* strip, const char* name, IconId glyph, const char* tip) {
  auto* button = new QToolButton(strip);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(icon(glyph));
  button->setIconSize(QSize(16, 16));
  button->setToolTip(QString::fromLatin1(tip));
  button->setAccessibleName(QString::fromLatin1(tip));
  button->setProperty("role", QStringLiteral("windowButton"));
  button->setFixedSize(42, 30);
  button->setFocusPolicy(Qt::NoFocus);
  strip->layout()->addWidget(button);
  return button;
}

}  // namespace

WindowChrome::WindowChrome(QWidget* targetWindow, QWidget* area)
    : QObject(targetWindow), window(targetWindow), dragArea(area) {
  systemGesture = [](QWindow* handle, Qt::Edges edges) {
    if (edges)
      handle->startSystemResize(edges);
    else
      handle->startSystemMove();
  };
  // Changing a window flag hides a widget that is already shown, so the chrome is best built
  // before the first show.
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setAttribute(Qt::WA_MouseTracking);
  window->installEventFilter(this);
  // The cursor reset needs Enter and Leave of widgets outside the drag area too. Application
  // filters run before those on single objects, so an event that is not consumed can pass
  // eventFilter twice, and its handling must bear repetition.
  qApp->installEventFilter(this);

  buttonStrip = new QWidget(dragArea);
  auto* layout = new QHBoxLayout(buttonStrip);
  layout->setContentsMargins(6, 0, 0, 0);
  layout->setSpacing(0);
  QToolButton* minimize = makeWindowButton(buttonStrip, "windowMinimize", IconId::Minimize, "Minimize");
  maximizeButton = makeWindowButton(buttonStrip, "windowMaximize", IconId::Maximize, "Maximize");
  QToolButton* closeButton = makeWindowButton(buttonStrip, "windowClose", IconId::Close, "Close");
  connect(minimize, &QToolButton::clicked, window, &QWidget::showMinimized);
  connect(maximizeButton, &QToolButton::clicked, this, &WindowChrome::toggleMaximized);
  connect(closeButton, &QToolButton::clicked, window, &QWidget::close);

  watch(dragArea);
  updateFrameState();
}

// Leaves icon and margins alone: the change returns as WindowStateChange, where eventFilter calls
// updateFrameState.
void WindowChrome::toggleMaximized() {
  if (window->isMaximized())
    window->showNormal();
  else
    window->showMaximized();
}

// Labels and plain containers inside the area count as draggable. A new kind of input control must
// be excluded here, or eventFilter takes its left presses to move the window.
bool WindowChrome::isDragArea(QWidget* widget) const {
  if (!widget || !dragArea) return false;
  if (widget != dragArea && !dragArea->isAncestorOf(widget)) return false;
  return !qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QMenuBar*>(widget) &&
         !qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget) &&
         !qobject_cast<QAbstractSpinBox*>(widget);
}

// Edges combine at corners: in a window 800 wide, x from 0 to 4 is left and from 795 is right, so
// (2, 3) gives left and top.
Qt::Edges WindowChrome::edgesAt(const QPoint& point) const {
  Qt::Edges edges;
  if (window->isMaximized() || window->isFullScreen()) return edges;
  if (point.x() < kResizeBand) edges |= Qt::LeftEdge;
  if (point.y() < kResizeBand) edges |= Qt::TopEdge;
  if (point.x() >= window->width() - kResizeBand) edges |= Qt::RightEdge;
  if (point.y() >= window->height() - kResizeBand) edges |= Qt::BottomEdge;
  return edges;
}

void WindowChrome::updateFrameState() {
  const bool whole = window->isMaximized() || window->isFullScreen();
  const int margin = whole ? 0 : kResizeBand;
  window->setContentsMargins(margin, margin, margin, margin);
  window->setProperty("framed", !whole);
  maximizeButton->setIcon(icon(whole ? IconId::Restore : IconId::Maximize));
  maximizeButton->setToolTip(whole ? kd::tr("Restore") : kd::tr("Maximize"));
  // A style sheet rule on a dynamic property is not evaluated again when the property changes;
  // polishing anew applies "framed".
  window->style()->unpolish(window);
  window->style()->polish(window);
}

// Installing the same filter on an object again only moves it to the front, so watching a widget
// twice does no harm.
void WindowChrome::watch(QObject* object) {
  if (!object) return;
  object->installEventFilter(this);
  for (QObject* child : object->children())
    if (child->isWidgetType()) watch(child);
}

void WindowChrome::clearResizeCursor() {
  window->unsetCursor();
  resizeCursorShown = false;
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Moving from the band onto a child brings the window no Leave, and a child without a cursor of
  // its own would go on showing the resize cursor.
  if (resizeCursorShown && watched != window && (type == QEvent::Enter || type == QEvent::Leave))
    clearResizeCursor();

  if (watched == window) {
    switch (type) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(roundedPosition(mouse));
        if (mouse->button() == Qt::LeftButton && edges && window->windowHandle()) {
          systemGesture(window->windowHandle(), edges);
          return true;
        }
        return false;
      }
      case QEvent::MouseMove: {
        const Qt::Edges edges = edgesAt(roundedPosition(static_cast<QMouseEvent*>(event)));
        const bool topLeft = (edges & Qt::TopEdge) && (edges & Qt::LeftEdge);
        const bool bottomRight = (edges & Qt::BottomEdge) && (edges & Qt::RightEdge);
        const bool topRight = (edges & Qt::TopEdge) && (edges & Qt::RightEdge);
        const bool bottomLeft = (edges & Qt::BottomEdge) && (edges & Qt::LeftEdge);
        if (!edges) {
          clearResizeCursor();
          return false;
        }
        // Corners come first, because their edges would also satisfy the horizontal test below.
        if (topLeft || bottomRight)
          window->setCursor(Qt::SizeFDiagCursor);
        else if (topRight || bottomLeft)
          window->setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
          window->setCursor(Qt::SizeHorCursor);
        else
          window->setCursor(Qt::SizeVerCursor);
        resizeCursorShown = true;
        return false;
      }
      case QEvent::WindowStateChange:
        updateFrameState();
        clearResizeCursor();
        return false;
      case QEvent::Leave:
        clearResizeCursor();
        return false;
      default:
        return false;
    }
  }

  // The application filter brings every kind of event through here, so the cheap test on the type
  // precedes the walk up the parents.
  if (type != QEvent::ChildAdded && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
    return false;
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!dragArea || (widget != dragArea && !dragArea->isAncestorOf(widget))) return false;
  if (type == QEvent::ChildAdded) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    // Covers widgets added later together with what they already contain.
    if (child->isWidgetType()) watch(child);
    return false;
  }
  if (!isDragArea(widget)) return false;
  if (type == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && window->windowHandle()) {
      // Empty edges mean a move. The press is consumed, so the widget under the mouse does not see
      // it.
      systemGesture(window->windowHandle(), Qt::Edges());
      return true;
    }
    return false;
  }
  if (type == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    toggleMaximized();
    return true;
  }
  return false;
}

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {}

// Scroll bars are left out of the sliders: they must keep their wheel, and the event sent to one
// below passes this filter again.
bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Polish && type != QEvent::Wheel) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  const bool field = qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget);
  const bool slider = qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget);
  if (!field && !slider) return false;
  if (type == QEvent::Polish) {
    // Keeps click and Tab focus but stops the wheel from giving focus to the control.
    if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  QAbstractScrollArea* area = nullptr;
  for (QWidget* up = widget->parentWidget(); up && !area; up = up->parentWidget())
    area = qobject_cast<QAbstractScrollArea*>(up);
  // With no scroll area around it, a spin box or combo box still loses the wheel, while a slider
  // keeps it.
  if (!area) return field;
  auto* wheel = static_cast<QWheelEvent*>(event);
  const QPoint delta = wheel->angleDelta();
  // The larger component picks the bar: (120, -40) goes to the horizontal one, (0, 120) and ties
  // to the vertical one.
  QScrollBar* bar = std::abs(delta.x()) > std::abs(delta.y()) ? area->horizontalScrollBar()
                                                               : area->verticalScrollBar();
  if (bar) QApplication::sendEvent(bar, wheel);
  return true;
}

}  // namespace kd

#include "moc_window_chrome.cpp"
