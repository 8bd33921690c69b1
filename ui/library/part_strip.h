#pragma once

// The bar of the "Choose a Part" dialog: the whole file as a track, the chosen part as an accent band
// with a handle at each end, and the line (a playhead) with its marker. A press or a drag reports the
// source time under the pointer through moveLine. Times are source microseconds. The owner writes the
// three positions and calls update(); the strip neither checks nor clamps them. GUI thread.

#include <QWidget>
#include <functional>

namespace kd {

class PartStrip : public QWidget {
 public:
  // durationUs below 1 counts as 1.
  explicit PartStrip(qint64 durationUs, QWidget* parent = nullptr);
  ~PartStrip() override;

  std::function<void(qint64)> moveLine;  // set by the owner before the strip is shown
  qint64 durationUs = 1;
  qint64 lineUs = 0;
  qint64 inUs = 0;
  qint64 outUs = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void pointAt(QMouseEvent* event);
  double xOf(qint64 us) const;
};

}  // namespace kd
