#pragma once

// The small top-level windows of a screen recording: the dimmed layer on which an area is dragged,
// the floating bar with the time, sound toggles, Pause and Stop, and the red frame round a recorded
// region that lets every click through. Painted in code with the theme's colours; the recording
// window connects the bar's buttons itself.
//
// Thread: GUI thread.

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScreen;

namespace kd {

class RegionSelector : public QWidget {
 public:
  explicit RegionSelector(QScreen* screen);
  // Called at most once: the area in root-window device pixels, or a null rectangle when cancelled.
  std::function<void(const QRect&)> onSelected;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void finish(const QRect& result);

  QScreen* screen_;
  QPoint start_;
  QPoint current_;
};

class RecordingControlBar : public QWidget {
 public:
  RecordingControlBar();
  void setPaused(bool paused);
  bool isPaused() const { return paused_; }
  // Bottom right of the screen's available area, 24 pixels in; then shown.
  void showOnScreen(QScreen* screen);
  // "Stop (<key>, from any program)" when the stop key works, else "Stop".
  void setStopKeyText(const QString& keyText);

  QLabel* timeLabel;
  QPushButton* microphoneButton;
  QPushButton* systemSoundButton;
  QPushButton* pauseButton;
  QPushButton* stopButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool paused_ = false;
  QPoint dragOffset_;
};

class RegionFrame : public QWidget {
 public:
  RegionFrame();
  // Three pixels round the rectangle (logical pixels), so the line never covers what is recorded.
  void showAround(const QRect& rect);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kd
