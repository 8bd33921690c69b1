#pragma once

// The graph in which a clip's speed curve is drawn: speed 0.1x..10x on a logarithmic vertical axis
// against the place along the clip (0 start, 1 end). It holds a short list of shape points, draws
// the curve as playback follows it, and lets the user add (click), drag and remove (right or double
// click) points. It knows nothing of clips or undo: the speed ramp panel loads shapes and applies
// the edits it reports.
//
// Thread: GUI thread (the free functions: any thread).

#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <vector>

#include "model/ops/speed_ramp_presets.h"

namespace kd {

// The speed axis: 0.1x at 0, 1x at 0.5, 10x at 1 (clamped). axisToSpeed snaps within 4 % to 0.25,
// 0.5, 1, 2 and 5 and otherwise rounds to hundredths.
double speedToAxis(double speed);
double axisToSpeed(double axis);
// The curve of a shape inside a rectangle, sampled as playback interpolates it.
QPainterPath speedCurvePath(const std::vector<ops::RampShapePoint>& points, const QRectF& rect);
// A small icon of the shape (an empty shape draws the flat 1x line).
QIcon speedCurveIcon(const std::vector<ops::RampShapePoint>& points, QSize size);

class SpeedRampEditor : public QWidget {
  Q_OBJECT
 public:
  explicit SpeedRampEditor(QWidget* parent = nullptr);

  // Loads a curve (ignored while a point is dragged); fewer than two points give the flat 1x line.
  void setShape(const std::vector<ops::RampShapePoint>& points);
  const std::vector<ops::RampShapePoint>& shape() const { return points_; }
  // The playhead as a fraction of the clip; the marker shows only within 0..1.
  void setPlayhead(double fraction);
  QSize sizeHint() const override;

 Q_SIGNALS:
  void editStarted();
  void shapeEdited(std::vector<kd::ops::RampShapePoint> points);
  void editFinished();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF plotRect() const;
  QPointF pointToPixel(const ops::RampShapePoint& p) const;
  ops::RampShapePoint pixelToPoint(const QPointF& pixel) const;
  int pointAt(const QPointF& pixel) const;
  void removePoint(int index);

  std::vector<ops::RampShapePoint> points_{{0, 1}, {1, 1}};
  int dragIndex_ = -1;
  int hoverIndex_ = -1;
  double playhead_ = -1;
};

}  // namespace kd
