#pragma once

// The two painted widgets of the report dialog: the five stars of a feedback message and the check
// mark that draws itself on the thank-you page.
//
// Thread: GUI thread.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kd {

// Five stars of 34 x 34 pixels. A press asks for that star's rating (a press on the current rating
// asks for none); the owner decides and sets it back with setRating.
class ReportStars : public QWidget {
  Q_OBJECT
 public:
  ReportStars(std::function<void(int)> chosen, QWidget* parent);
  ~ReportStars() override;

  void setRating(int rating);
  int rating() const { return rating_; }
  // The star (1..5) under x.
  static int starAt(double x);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(int)> chosen_;
  int rating_ = 0;
  int hovered_ = 0;
};

// A circle that closes and a check mark drawn after it, over 0.6 seconds from when it is shown.
class ReportDoneMark : public QWidget {
  Q_OBJECT
 public:
  explicit ReportDoneMark(QWidget* parent);
  ~ReportDoneMark() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QElapsedTimer elapsed_;
  QTimer timer_;
};

}  // namespace kd
