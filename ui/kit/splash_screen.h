#pragma once

// The start-up splash: a frameless, translucent, always-on-top window with the program's name, its
// version, the current step and a progress bar. It deletes itself when closed (also when the user
// closes it early), so callers hold it through a QPointer and test it before every use.
//
// Thread: GUI thread.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace kd {

class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  SplashScreen(const QString& versionText, QWidget* parent = nullptr);
  ~SplashScreen() override;

  // Shows the window and starts the display clock.
  void present();

  // Shows the step text and the progress fraction (clamped to 0..1), then processes pending events
  // except user input, so the splash paints before the caller goes on.
  void setProgress(const QString& stepText, double fraction);

  // Shows the steps in turn while the progress moves evenly to 1.0, spreading what is left of minimumMs
  // since present() evenly over them (waits exclude user input). With no time left the steps are shown
  // without waiting; with no steps the bar shows 1.0 and the rest of the time is waited out. Returns
  // early if the splash was closed meanwhile (the object is then gone).
  void playFinalSteps(int minimumMs, const QStringList& stepTexts);

  // Logs the longest pause between two painted frames, fades out over 480 ms and closes (and so
  // deletes) the window.
  void finish();

  QString stepText() const { return step_; }
  double progress() const { return progress_; }
  qint64 longestFramePauseMs() const { return longestPauseMs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Returns false when the splash was closed (and deleted) during the wait.
  bool waitWithoutInput(int milliseconds);

  QString version_;
  QString step_;
  double progress_ = 0.0;
  double opacity_ = 1.0;  // lowered by the fade-out
  QTimer frameTimer_;
  QElapsedTimer shownClock_;
  QElapsedTimer frameClock_;
  qint64 longestPauseMs_ = 0;
  bool finishing_ = false;
};

}  // namespace kd
