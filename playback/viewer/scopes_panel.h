#pragma once

// The scopes dock's panel: a waveform, RGB parade, vectorscope or histogram of the picture the
// viewer shows. It keeps the last frame the playback controller emitted and, while visible,
// computes the chosen scope on the global thread pool, one computation at a time and at most every
// 120 ms; frames arriving in between only replace the kept one.
//
// Thread: GUI thread; the scope images are made by the pure renderers of video_scopes.h.

#include <QFutureWatcher>
#include <QImage>
#include <QTimer>
#include <QWidget>

class QComboBox;

namespace kd {

class PlaybackController;

class ScopesPanel : public QWidget {
  Q_OBJECT
 public:
  ScopesPanel(PlaybackController* controller, QWidget* parent = nullptr);
  // Waits for a running computation.
  ~ScopesPanel() override;

  // Starts a computation when one is due (visible, a new image wanted, a frame, none running).
  void refresh();

  int kind() const { return kind_; }
  const QImage& scopeImage() const { return scopeImage_; }
  // Computations started so far (tests).
  int computations() const { return computations_; }
  bool computing() const { return scopeWatcher_.isRunning(); }
  // Takes a frame as the controller's frameReady does.
  void setFrame(const QImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* kindBox_ = nullptr;
  int kind_ = 0;
  QImage frame_;
  bool dirty_ = false;
  QImage scopeImage_;
  QTimer refreshTimer_;
  QFutureWatcher<QImage> scopeWatcher_;
  int computations_ = 0;
};

}  // namespace kd
