#pragma once

// The corner picker of Pin to a Moving Surface: the frame under the playhead on a canvas where the
// user drags four corners onto a flat surface (or all four at once from inside), with a magnifier
// under a dragged corner, and a check that the corners run clockwise round a convex quad. GUI thread.

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <functional>

#include "smart/motion/surface_types.h"

class QLabel;
class QPushButton;

namespace kd {

class SurfacePickView : public QWidget {
 public:
  SurfacePickView(const QImage& frame, const Quad& corners, QWidget* parent = nullptr);

  const Quad& cornersNow() const { return corners; }
  // The corner within 16 px of a canvas point (the earlier on a tie); -1 for none.
  int hitCorner(const QPointF& point) const;

  std::function<void()> onChanged;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPolygonF polygon() const;

  QImage frame;
  Quad corners;
  Quad pressCorners;
  QPointF pressPoint;
  int dragIndex = -1;
  int hoverIndex = -1;
  bool movingAll = false;
};

class SurfacePickDialog : public QDialog {
  Q_OBJECT
 public:
  SurfacePickDialog(const QImage& frame, const Quad& start, const QString& clipName, QWidget* parent = nullptr);

  Quad corners() const;
  // Enables "Follow the Surface" only for clockwise convex corners, and says why not.
  void checkCorners();

 private:
  SurfacePickView* view_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* follow_ = nullptr;
};

}  // namespace kd
