#pragma once

// The widget in the middle of the viewer that shows the current frame: the sequence's picture fitted
// into it with an 8-pixel margin, aspect kept, with mappings between widget and frame coordinates
// (pixels of the sequence picture). Over the frame it draws the guides (TV safe areas or the zones
// social apps cover), the transform tool's overlay, a job's progress, and the state of two modal
// interactions other features start on it: drawing a mask (clicked polygon or freehand stroke) and
// dragging a box round something. It reports, in device pixels, how big the frame is drawn so that
// previews render at that size.
//
// Thread: GUI thread only; the callbacks are called from the mouse or key handler that finishes.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace kd {

// 0 no guides, 1 TV action and title safe, 2 social apps.
using GuideMode = int;

class ViewerCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit ViewerCanvas(QWidget* parent = nullptr);

  // The shown picture, until the next call; repaints.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  // Ignored for a non-positive or unchanged size; otherwise emits viewportResized and repaints.
  void setFrameSize(QSize size);
  QSize frameSize() const { return frameSize_; }
  void setGuideMode(int mode);
  GuideMode guideMode() const { return guideMode_; }
  // The integer rectangle of the fitted frame.
  QRect frameRect() const;
  QPointF mapToFrame(const QPointF& widgetPoint) const;
  QPointF mapFromFrame(const QPointF& framePoint) const;
  // An empty text hides the progress box; the same text and fraction again do nothing.
  void setJobProgress(const QString& text, double fraction);
  const QString& jobProgressText() const { return progressText_; }
  // Starts drawing a mask; the callback hears the points in frame coordinates, or an empty list
  // when cancelled or too few (fewer than 3). Replaces an earlier callback without calling it.
  void startMaskDrawing(bool freehand, std::function<void(const std::vector<QPointF>&)> done);
  // Starts a box pick; the callback hears the box in frame coordinates, or a rectangle without area
  // when cancelled or too small.
  void startBoxPick(const QString& hint, std::function<void(const QRectF&)> done);
  bool isDrawing() const { return drawing_; }
  void setOverlayPainter(std::function<void(QPainter*)> painter);
  // Repaints so far (tests).
  int paintCount() const { return paintCount_; }

 Q_SIGNALS:
  // The size of the frame rectangle in device pixels.
  void viewportResized(QSize devicePixels);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void emitViewportSize();
  void finishDrawing(bool accepted);
  void paintGuides(QPainter& painter, const QRect& r);
  void paintProgress(QPainter& painter, const QRect& r);
  void paintBoxPick(QPainter& painter, const QRect& r);
  void paintMaskDrawing(QPainter& painter, const QRect& r);

  GuideMode guideMode_ = 0;
  std::function<void(QPainter*)> overlayPainter_;
  bool drawing_ = false;
  bool freehand_ = false;
  bool boxPick_ = false;
  QString hint_;
  QString progressText_;
  double progressFraction_ = 0;
  std::function<void(const QRectF&)> boxDone_;
  bool pressed_ = false;
  std::vector<QPointF> points_;
  std::function<void(const std::vector<QPointF>&)> maskDone_;
  QImage image_;
  QSize frameSize_{1920, 1080};
  bool tvSafe_ = false;
  int paintCount_ = 0;
};

}  // namespace kd
