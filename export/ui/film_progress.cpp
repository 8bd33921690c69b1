/*
 * Draws an animated progress strip whose fraction glides towards its target. Timer ticks move
 * shown_ and ask for a repaint, and paintEvent only draws what the last tick left. FilmProgress
 * has its target set from outside, while FilmProgressBar works it out anew from range and value on
 * each tick. Both take time from now(), so a clock passed to setClock drives easing and highlight
 * alike.
 */
#include "export/ui/film_progress.h"

#include <QLayout>
#include <QPainter>
#include <QProgressDialog>

#include <algorithm>

#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr int kTickMs = 16;

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

double filmEaseFactor(double dtSeconds) {
  if (dtSeconds < 0.0) return 0.0;
  if (dtSeconds > 0.1) return 0.6;
  // A normal 16 ms tick covers 6 * 0.016 = 0.096 of what is left. At 0.1 s the product is 0.6, so
  // the stall branch above joins on without a jump.
  return std::min(1.0, 6.0 * dtSeconds);
}

FilmProgress::FilmProgress(int height, QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  elapsed_.start();
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &FilmProgress::tick);
  timer_.start();
}

FilmProgress::~FilmProgress() = default;

double FilmProgress::now() const {
  return clock_ ? clock_() : static_cast<double>(elapsed_.elapsed()) / 1000.0;
}

void FilmProgress::setClock(FilmClock clock) {
  clock_ = std::move(clock);
  // The two clocks may count from different starts; without this the next tick would take their
  // difference for elapsed time.
  lastTick_ = now();
}

void FilmProgress::setProgress(double fraction) {
  determinate_ = true;
  target_ = fraction < 0.0 ? 0.0 : std::min(fraction, 1.0);
}

void FilmProgress::finish() {
  // Skips the easing, because the stopped timer sends no more ticks. It also ends the sweep in
  // paintEvent, even if no fraction ever came.
  shown_ = target_;
  timer_.stop();
  update();
}

void FilmProgress::tick() {
  const double t = now();
  const double dt = t - lastTick_;
  lastTick_ = t;
  shown_ += (target_ - shown_) * filmEaseFactor(dt);
  update();
}

void FilmProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const bool moving = timer_.isActive() && animationsEnabled();
  paintFilmProgress(painter, QRectF(0, 0, width(), height()), moving && !determinate_, shown_,
                    moving ? now() : 0.0);
}

FilmProgressBar::FilmProgressBar(QWidget* parent) : QProgressBar(parent) {
  elapsed_.start();
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, [this]() { tick(); });
  timer_.start();
}

FilmProgressBar::~FilmProgressBar() = default;

double FilmProgressBar::now() const {
  return clock_ ? clock_() : static_cast<double>(elapsed_.elapsed()) / 1000.0;
}

void FilmProgressBar::setClock(FilmClock clock) {
  clock_ = std::move(clock);
  lastTick_ = now();
}

double FilmProgressBar::barTarget() const {
  // An empty range means busy; leaving here also avoids a division by zero.
  if (minimum() >= maximum()) return 0.0;
  // A reset bar holds minimum - 1: value -1 in 0..100 gives -0.01, which the clamp turns into 0.
  return clamp01(static_cast<double>(value() - minimum()) / static_cast<double>(maximum() - minimum()));
}

void FilmProgressBar::tick() {
  const double t = now();
  const double dt = t - lastTick_;
  lastTick_ = t;
  shown_ += (barTarget() - shown_) * filmEaseFactor(dt);
  update();
}

void FilmProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const bool moving = animationsEnabled();
  paintFilmProgress(painter, QRectF(0, 0, width(), height()), moving && minimum() >= maximum(), shown_,
                    moving ? now() : 0.0);
}

FilmProgressBar* useFilmProgressBar(QProgressDialog* dialog) {
  if (!dialog) return nullptr;
  // The new bar starts at 0..100: the dialog's own range and value go over to it, or a value
  // beyond 100 would be ignored and the strip would never move.
  const int minimum = dialog->minimum();
  const int maximum = dialog->maximum();
  const int value = dialog->value();
  auto* bar = new FilmProgressBar(dialog);
  bar->setFixedHeight(28);
  bar->setTextVisible(false);
  bar->setRange(minimum, maximum);
  // A dialog not yet started reports a value below its minimum; the bar then keeps its reset
  // state.
  if (value >= minimum) bar->setValue(value);
  dialog->setBar(bar);
  dialog->setMinimumWidth(460);
  if (QLayout* layout = dialog->layout()) layout->setContentsMargins(22, 18, 22, 16);
  return bar;
}

}  // namespace kd

#include "moc_film_progress.cpp"
