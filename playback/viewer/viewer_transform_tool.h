#pragma once

// Moving and resizing a clip right on the viewer canvas. It draws the outline of the selected clip
// under the playhead with four corner handles; dragging inside a clip moves it (its centre snaps to
// the picture's centre lines within 8 widget pixels, Shift locks the axis), dragging a corner scales
// it uniformly about its centre (at least 0.02). Each drag is one undo step, "Move in Preview" or
// "Resize in Preview". A press on an unselected clip selects it and its linked clips first. A clip
// that follows a tracked object keeps following it: moving it shifts its whole path.
//
// The tool owns no widget: it is the canvas's event filter and overlay painter, and its QObject
// parent is the canvas. Thread: GUI thread only; every change goes through ProjectDocument::edit.

#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QString>

namespace kd {

class PlaybackController;
class ProjectDocument;
class ViewerCanvas;

class ViewerTransformTool : public QObject {
  Q_OBJECT
 public:
  enum DragMode : int { Idle = 0, Move = 1, Resize = 2 };

  ViewerTransformTool(ProjectDocument* document, PlaybackController* controller, ViewerCanvas* canvas);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintOverlay(QPainter* painter);

  DragMode mode() const { return mode_; }
  bool snappedX() const { return snappedX_; }
  bool snappedY() const { return snappedY_; }

 private:
  qint64 playhead() const;
  QString selectedClipAtPlayhead() const;
  QPolygonF selectedOutline() const;
  QString clipAtPoint(const QPointF& framePoint) const;
  int handleAt(const QPointF& widgetPoint) const;
  bool press(const QPointF& widgetPoint);
  void drag(const QPointF& widgetPoint, bool shift);
  void applyTransform(bool resize, double x, double y, double scale);

  ProjectDocument* document_;
  PlaybackController* controller_;
  ViewerCanvas* canvas_;
  DragMode mode_ = Idle;
  QString clipId_;
  QPointF pressPoint_;
  QPointF startPosition_;
  double startScale_ = 1.0;
  double startDistance_ = 1.0;
  QPointF centre_;
  bool snappedX_ = false;
  bool snappedY_ = false;
};

}  // namespace kd
