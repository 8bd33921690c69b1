#pragma once

// The frameless main window's own title bar behaviour, and the wheel guard of scrolled panels.
//
// WindowChrome makes its window frameless and gives back what the system title bar did: minimize,
// maximize/restore and close buttons (the strip goes at the right end of the drag area's row), moving
// by dragging the drag area, maximize/restore by a double click on it, and resizing by a 5 px band at
// the window's edges with the matching cursor. The dynamic property "framed" tells the style sheet to
// draw a thin border while the window is neither maximized nor full screen.
//
// WheelGuard, installed on the application, keeps the wheel from changing spin boxes, sliders and
// combo boxes inside scrolled panels: the panel scrolls instead.
//
// Thread: GUI thread.

#include <QObject>
#include <QPoint>
#include <functional>

class QToolButton;
class QWidget;
class QWindow;

namespace kd {

// The program entry's first call, before the application object exists. It does nothing today; it is
// the one place for settings that must precede the application object.
void earlyInit();

class WindowChrome : public QObject {
  Q_OBJECT
 public:
  // Asks the window system to move (no edges) or resize (the edges) the window under a pressed button.
  using SystemGesture = std::function<void(QWindow* window, Qt::Edges edges)>;

  WindowChrome(QWidget* window, QWidget* dragArea);

  // The row with the three window buttons, a child of the drag area.
  QWidget* buttons() const { return buttonStrip; }
  QToolButton* maximizeButtonWidget() const { return maximizeButton; }

  void toggleMaximized();
  bool isDragArea(QWidget* widget) const;
  // The window edges within 5 px of point (window coordinates); none while maximized or full screen.
  Qt::Edges edgesAt(const QPoint& point) const;
  void updateFrameState();
  // Filters the object and every widget inside it.
  void watch(QObject* object);

  // Replaces QWindow::startSystemMove / startSystemResize (tests see the request without a window
  // manager).
  void setSystemGesture(SystemGesture gesture) { systemGesture = std::move(gesture); }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void clearResizeCursor();

  QWidget* window;
  QWidget* dragArea;
  QWidget* buttonStrip;
  QToolButton* maximizeButton;
  bool resizeCursorShown = false;
  SystemGesture systemGesture;
};

class WheelGuard : public QObject {
  Q_OBJECT
 public:
  explicit WheelGuard(QObject* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kd
