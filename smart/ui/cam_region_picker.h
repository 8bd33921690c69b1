#pragma once

// One frame of a recording with a box to drag around its facecam: a press inside the box moves it
// (it never leaves the picture, its size stays), a press outside draws a new one (a box under 3 % of
// the picture either way is not taken). The box is held in fractions of the picture, so it does not
// depend on the size the frame was decoded at. Outside the box the picture is darkened.
//
// GUI thread. No signals: the dialog reads region() once it is accepted.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace kd {

class CamRegionPicker : public QWidget {
 public:
  CamRegionPicker(const QImage& picture, const QRectF& startBox, QWidget* parent = nullptr);

  QRectF region() const { return region_; }
  // The position as fractions of the widget, each clamped to 0..1.
  QPointF unitPoint(const QPoint& position) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QRectF region_;
  QRectF dragStartBox_;
  QPointF pressPoint_;
  bool moving_ = false;
  bool drawing_ = false;
};

}  // namespace kd
