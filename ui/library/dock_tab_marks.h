#pragma once

// The library's small playhead triangle under the current tab of every dock tab bar of a main window.
// The marker watches the window and gives each of its tab bars one mark, also to bars made later when
// docks are tabbed together; a mark slides to the new tab in 260 ms and shows only on bars with more
// than one tab.
//
// Thread: GUI thread.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QTabBar;

namespace kd {

class DockTabMark : public QWidget {
 public:
  // A child of the bar, named "dockTabMark".
  explicit DockTabMark(QTabBar* bar);

  static constexpr int kSlideMs = 260;

  // Shown or hidden for the bar's tabs, at the current tab unless sliding.
  void place();
  // As place, but slides to the current tab when motion is on.
  void slideToCurrent();
  // The x the mark takes under the current tab.
  int targetX() const;

  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool updateVisibility();

  QPointer<QTabBar> tabBar_;
  QVariantAnimation slide_;
};

class DockTabMarker : public QObject {
 public:
  // A child of the window; from then on it works by itself.
  explicit DockTabMarker(QObject* window);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attachMarks();

  QObject* window_;
};

}  // namespace kd
