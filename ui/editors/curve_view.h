#pragma once

// The keyframe curve graph of one clip: one current curve that is edited, the clip's other animated
// parameters drawn thin behind it. The owner (the Keyframe Curves window) pushes the clip id and the
// clip's curves after every change of the sequence and forwards the playhead; the view reports seeks,
// selection changes and view changes by signals and changes keys only through
// ProjectDocument::edit, one undo step per gesture. Keys on a locked track are never changed: such an
// edit is refused with "Track %1 is locked." (lastRefusal) and pushes nothing.
//
// Frames: key frames, the selection and the visible range are clip-local (0 = the clip's first frame);
// the playhead and seekRequested are timeline frames.
//
// Thread: GUI thread. Keys and values are always read from the document at the moment of use.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/easing.h"

namespace kd {

class ProjectDocument;
struct Clip;
struct KeyframeTrack;

// One curve the view can show (value type).
struct KeyframeCurve {
  QString name;              // listed by the window's parameter chooser (not translated)
  QStringList params;        // tracks edited together; the first is drawn and hit-tested
  double displayScale = 1;   // stored value x displayScale = shown value
  QString unit;              // appended to value labels without a space
  QColor color;
};

// The curves of a clip in display order: the fixed parameters that have keys (a joint "Scale" when
// both scale tracks are identical), then every other keyed track (effect and mask tracks named after
// their effect or mask), coloured from a palette of seven.
std::vector<KeyframeCurve> keyframeCurves(const Clip& clip);

// The grid of the view: the values of the value lines over [vmin, vmax], the seconds of the time
// ticks for frames first..last (total frames shown, at fps, over plotWidth pixels), and a label.
// Both lists are capped, so a step below the resolution of huge values still ends.
std::vector<double> curveGridValues(double vmin, double vmax);
std::vector<double> curveGridSeconds(double first, double last, double total, double fps, double plotWidth);
QString curveGridLabel(double value);

class CurveView : public QWidget {
  Q_OBJECT
 public:
  enum DragMode { none = 0, moveKeys = 1, outHandle = 2, inHandle = 3, scrub = 4, band = 5, pan = 6 };

  // document: not owned, outlives the view.
  CurveView(ProjectDocument* document, QWidget* parent);

  void setClip(const QString& clipId);
  void setCurves(std::vector<KeyframeCurve> curves, int currentIndex);
  void setPlayhead(qint64 timelineFrame);
  const QString& clipId() const { return clipId_; }
  const KeyframeCurve* currentCurve() const;
  int currentIndex() const { return currentIndex_; }
  const std::set<qint64>& selectedKeys() const { return selection_; }
  // The active key's frame and whether one is set.
  std::pair<qint64, bool> activeKey() const { return {activeKey_, hasActive_}; }
  void selectKey(qint64 frame, bool select);
  void zoomTime(bool anchored, double factor, double anchorFrame);
  void fitView();
  // A time range shorter than the whole clip is shown, or the values are zoomed.
  bool isZoomed() const;

  // Mapping (widget pixels, clip-local frames, stored values).
  QRectF plotRect() const;
  double frameToX(double frame) const;
  double xToFrame(double x) const;
  double valueToY(double value) const;
  double yToValue(double y) const;
  std::pair<double, double> visibleFrameRange() const;  // start and span
  std::pair<double, double> visibleValueRange() const;  // min and max
  std::pair<double, double> autoValueRange() const;
  void setViewRange(double start, double end);
  void zoomValue(double factor, double anchorValue);
  std::optional<QPointF> keyPoint(qint64 frame) const;
  std::optional<QPointF> handlePoint(int segment, bool first) const;
  int activeKeyIndex() const;
  void setSelection(std::set<qint64> keys, qint64 active, bool hasActive);
  void selectAllKeys();
  void selectKeys(const std::vector<qint64>& frames);
  DragMode dragMode() const { return dragMode_; }

  // The refusal of the last edit that could not be made ("Track %1 is locked."), else empty.
  const QString& lastRefusal() const { return lastRefusal_; }

 Q_SIGNALS:
  void seekRequested(qint64 timelineFrame);
  void selectionChanged();
  void viewChanged();

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  const Clip* clip() const;
  const KeyframeTrack* currentTrack() const;
  // The time range span limits: largest C and smallest m.
  std::pair<double, double> spanLimits() const;
  std::optional<CubicBezier> segmentHandles(int segment) const;
  bool runEdit(const QString& label, const std::function<bool(Clip&)>& change, const QString& mergeKey);
  bool moveSelectedKeys(qint64 frameOffset, const QString& mergeKey, double valueOffset);
  void deleteSelectedKeys();
  int hitKey(const QPointF& p) const;  // index in the current track, -1 for none
  void seekTo(double x);
  void dragKeys(const QPointF& p, Qt::KeyboardModifiers modifiers);
  void dragHandle(const QPointF& p);
  void paintGrid(class QPainter& painter, double vmin, double vmax) const;
  void paintCurve(class QPainter& painter, const KeyframeCurve& curve, double vmin, double vmax,
                  bool current) const;
  void paintKeys(class QPainter& painter) const;

  ProjectDocument* document_;
  QString clipId_;
  std::vector<KeyframeCurve> curves_;
  int currentIndex_ = -1;
  qint64 playhead_ = -1;
  qint64 activeKey_ = 0;
  bool hasActive_ = false;
  std::set<qint64> selection_;
  double viewStart_ = 0;
  double viewEnd_ = 0;
  double manualMin_ = 0, manualMax_ = 0;
  bool manualOn_ = false;
  DragMode dragMode_ = none;
  QPointF pressPos_, lastPos_;
  QRectF band_;
  bool bandAdditive_ = false;
  double frozenMin_ = 0, frozenMax_ = 0;
  bool frozenOn_ = false;
  QString dragMergeKey_;
  int dragCounter_ = 0;
  QString lastRefusal_;
  // The automatic value range of one paint or one gesture step; recomputing it for every key point
  // would cost keys x samples.
  mutable std::optional<std::pair<double, double>> autoRangeCache_;
  // The visible frame range of the same scope (it looks the clip up in the sequence).
  mutable std::optional<std::pair<double, double>> frameRangeCache_;
  // Fills and clears both caches around one paint or one hover.
  void beginMappingScope() const;
  void endMappingScope() const;
  // The diamond of an unselected key, drawn once per colour and pixel ratio and then copied: a long
  // track has thousands of keys.
  mutable QPixmap keySprite_;
  mutable QColor keySpriteColor_;
};

}  // namespace kd
