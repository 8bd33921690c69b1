#pragma once

// The animated film-strip progress of every long job: FilmProgress, a widget told a fraction (the
// export run window, the export queue rows), and FilmProgressBar, a QProgressBar drawing the strip from
// its own range and value, which useFilmProgressBar puts into any QProgressDialog. Both ease the drawn
// fraction towards the reported one every 16 ms, so coarse steps slide, and sweep a highlight while
// no fraction is known. The drawing itself is paintFilmProgress (ui/kit/brand_art.h).
//
// Thread: GUI thread only.

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <functional>

class QProgressDialog;

namespace kd {

// Seconds since some fixed start; the animation's time base. Tests give a clock of their own.
using FilmClock = std::function<double()>;

// The eased step shared by both widgets: the share of the remaining distance one tick covers after dt
// seconds (0 for a clock that went back, 0.6 after a stall of more than 0.1 s, else 6 dt capped at 1).
double filmEaseFactor(double dtSeconds);

class FilmProgress : public QWidget {
  Q_OBJECT
 public:
  // A fixed height; the width comes from the layout. Starts busy (sweeping highlight) and animating.
  FilmProgress(int height, QWidget* parent = nullptr);
  ~FilmProgress() override;

  // The target becomes the fraction clamped to 0..1 and the strip determinate; the next tick moves.
  void setProgress(double fraction);
  // Draws the target at once and stops the animation for good.
  void finish();

  double shown() const { return shown_; }
  double target() const { return target_; }
  bool isDeterminate() const { return determinate_; }
  bool isAnimating() const { return timer_.isActive(); }

  // One animation step (the timer's); public for tests that drive the clock.
  void tick();
  // Replaces the clock (tests); the last tick is read from the new clock.
  void setClock(FilmClock clock);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double now() const;

  QTimer timer_;
  QElapsedTimer elapsed_;
  FilmClock clock_;
  double lastTick_ = 0.0;
  double shown_ = 0.0;
  double target_ = 0.0;
  bool determinate_ = false;
};

class FilmProgressBar : public QProgressBar {
 public:
  explicit FilmProgressBar(QWidget* parent = nullptr);
  ~FilmProgressBar() override;

  double shown() const { return shown_; }
  void tick();
  void setClock(FilmClock clock);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double now() const;
  double barTarget() const;

  QTimer timer_;
  QElapsedTimer elapsed_;
  FilmClock clock_;
  double lastTick_ = 0.0;
  double shown_ = 0.0;
};

// Gives the dialog a FilmProgressBar (height 28, no text), a minimum width of 460 and, when it has a
// layout, the margins 22, 18, 22, 16. The caller drives the dialog as before; range 0..0 shows the
// busy strip. Returns the bar (owned by the dialog).
FilmProgressBar* useFilmProgressBar(QProgressDialog* dialog);

}  // namespace kd
