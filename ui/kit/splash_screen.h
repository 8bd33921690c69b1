#pragma once

// The start-up splash: a frameless, translucent, always-on-top 720 x 420 window with an animated title
// card (logo, name, tagline, sparks), the current step, the version and a progress bar. It animates on
// its own 16 ms timer and also on every start-up phase mark (markStartupPhase repaints it at once,
// because the GUI thread is busy while the program starts). It deletes itself when closed, so callers
// hold it through a QPointer and test it before every use.
//
// Thread: GUI thread.

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QScreen;

namespace kd {

class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  // Builds the window centred on the screen where the main window will open, fading in over 260 ms,
  // with the animation running. Not shown yet.
  explicit SplashScreen(const QString& version, QWidget* parent = nullptr);
  ~SplashScreen() override;

  void present();

  // Reports a step: a new text crossfades in; the progress target only ever rises (fraction clamped
  // to 0..1). Then processes pending events except user input, so the splash paints.
  void setProgress(const QString& stepText, double fraction);

  // Shows the steps in turn, spread evenly over what is left until untilMs after construction (at once
  // when that time has passed), the last one reaching 1.0. No steps: 1.0 and the rest of the time
  // waited out. Waits exclude user input; returns early if the splash is closed meanwhile.
  void playFinalSteps(int untilMs, const QStringList& steps);

  // Logs the longest pause between two animation ticks and fades out over 480 ms; the window then
  // closes and deletes itself.
  void finish();

  // One animation tick: eases the shown progress towards the target and schedules a repaint.
  void advanceAnimation();

  // One frame of the card at t seconds since construction with that progress, at the device pixel
  // ratio (clamped to 1..4): an image of 720 x 420 times the ratio.
  QImage renderFrame(double seconds, double progress, double devicePixelRatio) const;

  // The screen under the saved main-window geometry, else under the mouse, else the primary screen.
  static QScreen* chooseScreen();

  QString stepText() const { return currentStep; }
  QString previousStep() const { return previousStepText; }
  double stepChangedSeconds() const { return stepChangedAt; }
  double target() const { return targetProgress; }
  double shown() const { return shownProgress; }
  double lastTickSeconds() const { return lastTick; }
  double longestPauseSeconds() const { return longestPause; }
  double seconds() const { return clock.elapsed() / 1000.0; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The steps of renderFrame that use the cached layers or the texts.
  QImage startFrame(double ratio, bool still) const;
  void prepareLayers(double ratio, bool still) const;
  // The layers over the card's ground up to the sparks, then the cleared corners, the mark and
  // everything over it.
  void paintGround(QPainter& painter, double t, bool still) const;
  void paintFront(QPainter& painter, double t, double progress) const;
  void paintFilmStrip(QPainter& painter, double t, bool still) const;
  void paintSparks(QPainter& painter, double t) const;
  void paintName(QPainter& painter, double t) const;
  void paintStepAndVersion(QPainter& painter, double t, double j) const;
  // Returns false when the splash was closed (and deleted) during the wait.
  bool waitWithoutInput(int milliseconds);

  QFont font;
  QString version;
  QString currentStep;
  QString previousStepText;
  double stepChangedAt = 0;
  double targetProgress = 0;
  double shownProgress = 0;
  double fade = 0;
  double lastTick = 0;
  double longestPause = 0;
  QTimer frameTimer;
  QElapsedTimer clock;
  bool finishing = false;
  // Layers that do not change from frame to frame, painted once per device pixel ratio: the card, the
  // film strip's perforations (moved along the strip), the name, and the glow and core of a spark.
  mutable QImage cardLayer;
  mutable QImage perforations;
  mutable QImage nameLayer;
  mutable QImage sparkGlows[3];
  mutable QImage sparkCore;
};

// Runs an animation tick of the current splash and repaints it at once, when one is shown.
void tickSplashScreen();

}  // namespace kd
