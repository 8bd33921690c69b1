/*
 * Lets the user move and resize a clip directly on the canvas by filtering the canvas's events and
 * painting over its picture. A press picks a corner handle or a clip and records the clip's
 * position, scale and centre. Each later mouse move works out the whole change since that press
 * and writes it through the document's edit call, so the release only has to reset the state. Hit
 * tests on handles and the drawing use widget pixels, while clip outlines and positions use frame
 * coordinates, and the canvas converts between the two.
 */
#include "playback/viewer/viewer_transform_tool.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "model/ops/keyframe_edits.h"
#include "model/ops/linked_clips.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "render/clip_geometry.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

// Measured in widget pixels, so a corner is equally easy to grab at any zoom. The grab area
// reaches past the drawn square, whose half side is 4.5.
constexpr double kHandleRadiusPx = 9.0;
constexpr double kSnapPx = 8.0;
// Also applied to the starting scale: a resize multiplies it, and a start of zero could never grow
// again.
constexpr double kMinScale = 0.02;

// Number of the current drag, shared by all tools in the process. It ends up in the key passed
// with each edit, so the edits of one drag share a key and the next drag gets another.
int& dragSerial() {
  static int serial = 0;
  return serial;
}

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Sets the parameter's key at the frame when it is keyframed, else the static value.
void setValue(Clip& clip, const QString& paramId, qint64 frame, double value, double& staticValue) {
  if (hasKeyframes(clip.keyframes, paramId)) {
    setKeyframe(clip, paramId, frame, Easing(0), value);
  } else {
    staticValue = value;
  }
}

}  // namespace

ViewerTransformTool::ViewerTransformTool(ProjectDocument* document, PlaybackController* controller,
                                         ViewerCanvas* canvas)
    : QObject(canvas), document_(document), controller_(controller), canvas_(canvas) {
  canvas_->installEventFilter(this);
  // Without tracking, move events arrive only while a button is held, and the hover cursors in
  // eventFilter would not work.
  canvas_->setAttribute(Qt::WA_MouseTracking);
  canvas_->setOverlayPainter([this](QPainter* painter) { paintOverlay(painter); });
  const auto repaint = [this] { canvas_->update(); };
  // The overlay is computed afresh on each paint, so a repaint is all that is needed when the
  // clips, the selection or the playhead change.
  connect(document_, &ProjectDocument::sequenceChanged, this, repaint);
  connect(document_, &ProjectDocument::selectionChanged, this, repaint);
  connect(controller_, &PlaybackController::positionChanged, this, repaint);
}

qint64 ViewerTransformTool::playhead() const { return controller_->currentFrame; }

// Walks the video tracks from last to first, so when several selected clips lie under the
// playhead, the one on the latest track gets the handles. Clips on hidden or locked tracks are
// passed over. Returns an empty id when nothing qualifies.
QString ViewerTransformTool::selectedClipAtPlayhead() const {
  const Sequence& sequence = document_->sequence();
  const QSet<QString>& selection = document_->selection();
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend(); ++track) {
    if (track->hidden || track->locked) continue;
    const Clip* clip = track->clipAt(playhead());
    if (clip && selection.contains(clip->id)) return clip->id;
  }
  return {};
}

QPolygonF ViewerTransformTool::selectedOutline() const {
  const QString id = selectedClipAtPlayhead();
  if (id.isEmpty()) return {};
  const Clip* clip = document_->sequence().findClip(id);
  if (!clip) return {};
  return clipOutline(document_->project(), *clip, playhead());
}

// Uses the same track order as selectedClipAtPlayhead, but ignores the selection, skips disabled
// clips and requires the point, in frame coordinates, to lie inside the clip's outline.
QString ViewerTransformTool::clipAtPoint(const QPointF& framePoint) const {
  const Sequence& sequence = document_->sequence();
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend(); ++track) {
    if (track->hidden || track->locked) continue;
    const Clip* clip = track->clipAt(playhead());
    if (!clip || !clip->enabled) continue;
    if (clipOutline(document_->project(), *clip, playhead()).containsPoint(framePoint, Qt::OddEvenFill)) {
      return clip->id;
    }
  }
  return {};
}

// Returns the index of the corner, or -1. Corners are converted to widget pixels before measuring,
// and an outline with fewer than four points is handled by testing only those it has.
int ViewerTransformTool::handleAt(const QPointF& widgetPoint) const {
  const QPolygonF outline = selectedOutline();
  const int corners = std::min<int>(4, int(outline.size()));
  for (int i = 0; i < corners; ++i) {
    if (distance(canvas_->mapFromFrame(outline[i]), widgetPoint) <= kHandleRadiusPx) return i;
  }
  return -1;
}

void ViewerTransformTool::paintOverlay(QPainter* painter) {
  const QPolygonF outline = selectedOutline();
  if (outline.size() < 4) return;
  QPolygonF corners;
  for (int i = 0; i < 4; ++i) corners << canvas_->mapFromFrame(outline[i]);
  const QColor accent = theme()[AccentColor];
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(QPen(accent, 1.5));
  painter->setBrush(Qt::NoBrush);
  painter->drawPolygon(corners);
  painter->setBrush(Qt::white);
  for (const QPointF& corner : corners) painter->drawRect(QRectF(corner.x() - 4.5, corner.y() - 4.5, 9, 9));
  // The guides appear only during a move that is snapped at this moment; drag() updates both flags
  // on each mouse move.
  if (mode_ == Move && (snappedX_ || snappedY_)) {
    const QRect r = canvas_->frameRect();
    painter->setPen(QPen(QColor(255, 80, 180), 1, Qt::DashLine));
    if (snappedX_) {
      // QRect::right() is the last pixel inside the rectangle, and the half puts the line on a
      // pixel's middle: left 0 and width 101 give right 100 and x = 50.5.
      const double x = (r.left() + r.right()) / 2 + 0.5;
      painter->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    if (snappedY_) {
      const double y = (r.top() + r.bottom()) / 2 + 0.5;
      painter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
  }
}

bool ViewerTransformTool::eventFilter(QObject* watched, QEvent* event) {
  // While the canvas is in its own drawing mode, its mouse events pass through untouched.
  if (watched != canvas_ || canvas_->isDrawing()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      return press(mouse->position());
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mode_ != Idle) {
        // The button is no longer down although no release was seen, so the drag is dropped
        // instead of following a free pointer.
        if (!(mouse->buttons() & Qt::LeftButton)) {
          mode_ = Idle;
          return false;
        }
        drag(mouse->position(), mouse->modifiers() & Qt::ShiftModifier);
        return true;
      }
      if (handleAt(mouse->position()) >= 0) {
        canvas_->setCursor(Qt::SizeFDiagCursor);
      } else if (!clipAtPoint(canvas_->mapToFrame(mouse->position())).isEmpty()) {
        canvas_->setCursor(Qt::SizeAllCursor);
      } else {
        canvas_->unsetCursor();
      }
      // Hovering changes only the cursor; the canvas still receives the event.
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (mode_ == Idle) return false;
      mode_ = Idle;
      snappedX_ = snappedY_ = false;
      canvas_->update();
      return true;
    default:
      return false;
  }
}

// Chooses the target in order: a corner handle of the selected clip, then the inside of that clip,
// then whichever clip lies under the point. A selected clip can therefore be dragged even where
// another covers it. Returns false when nothing is hit, which leaves the press to the canvas.
bool ViewerTransformTool::press(const QPointF& widgetPoint) {
  const QPointF p = canvas_->mapToFrame(widgetPoint);
  const int handle = handleAt(widgetPoint);
  QString id;
  if (handle >= 0) id = selectedClipAtPlayhead();
  if (handle < 0 || id.isEmpty()) {
    const QPolygonF outline = selectedOutline();
    if (!outline.isEmpty() && outline.containsPoint(p, Qt::OddEvenFill)) {
      id = selectedClipAtPlayhead();
    } else {
      id = clipAtPoint(p);
    }
  }
  if (id.isEmpty()) return false;
  if (!document_->selection().contains(id)) {
    document_->setSelection(ops::clipsWithIds(document_->sequence(), {id}));
  }
  const Track* track = nullptr;
  const Clip* clip = document_->sequence().findClipAndTrack(id, &track);
  // The clip is looked up again after the selection change. If it cannot be edited, the press is
  // still consumed but no drag starts.
  if (!clip || !track || track->locked) return true;
  const Transform transform = clip->transformAt(double(playhead()));
  clipId_ = id;
  pressPoint_ = p;
  startPosition_ = QPointF(transform.positionX, transform.positionY);
  startScale_ = std::max(transform.scaleX, kMinScale);
  const QPolygonF outline = clipOutline(document_->project(), *clip, playhead());
  const Sequence& sequence = document_->sequence();
  // The midpoint of two opposite corners is the centre even for a rotated clip. Without a full
  // outline, the middle of the picture stands in.
  centre_ = outline.size() >= 4 ? (outline[0] + outline[2]) / 2.0
                                : QPointF(sequence.width / 2.0, sequence.height / 2.0);
  // This is the divisor in drag(), so it is kept at 1 or more for a press right on the centre.
  startDistance_ = std::max(distance(centre_, p), 1.0);
  ++dragSerial();
  mode_ = handle >= 0 ? Resize : Move;
  return true;
}

// Offsets are measured from the press point and added to the starting position, not to the last
// one, so snapping in one event leaves no error in the next.
void ViewerTransformTool::drag(const QPointF& widgetPoint, bool shift) {
  const QPointF p = canvas_->mapToFrame(widgetPoint);
  const Sequence& sequence = document_->sequence();
  if (mode_ == Move) {
    double dx = p.x() - pressPoint_.x();
    double dy = p.y() - pressPoint_.y();
    if (shift) {
      if (std::abs(dx) > std::abs(dy)) {
        dy = 0;
      } else {
        dx = 0;
      }
    }
    const int frameWidth = canvas_->frameRect().width();
    // Converts the snap distance to frame units, so it feels the same at any zoom: a sequence 1920
    // wide shown 960 pixels wide gives 8 * 1920 / 960 = 16. The same threshold serves both axes.
    const double threshold = kSnapPx * sequence.width / (frameWidth > 0 ? frameWidth : 1);
    const double cx = centre_.x() + dx;
    snappedX_ = threshold > std::abs(cx - sequence.width / 2.0);
    // Adds what is missing to the middle: with the centre at 950 and the middle at 960, dx grows
    // by 10.
    if (snappedX_) dx += sequence.width / 2.0 - cx;
    const double cy = centre_.y() + dy;
    snappedY_ = threshold > std::abs(cy - sequence.height / 2.0);
    if (snappedY_) dy += sequence.height / 2.0 - cy;
    applyTransform(false, startPosition_.x() + dx, startPosition_.y() + dy, 0);
  } else {
    // The scale follows the ratio of distances to the centre: starting at 0.5 and 200 away, a
    // pointer now 300 away gives 300 / 200 * 0.5 = 0.75.
    const double scale = std::max(kMinScale, distance(centre_, p) / startDistance_ * startScale_);
    applyTransform(true, 0, 0, scale);
  }
}

void ViewerTransformTool::applyTransform(bool resize, double x, double y, double scale) {
  const QString id = clipId_;
  const qint64 frame = playhead();
  // A move that lands where the clip already is makes no step; nothing to report.
  static_cast<void>(document_->edit(
      resize ? tr("Resize in Preview") : tr("Move in Preview"),
      [id, frame, resize, x, y, scale](Sequence& sequence) {
        Clip* clip = sequence.findClip(id);
        if (!clip) return false;
        // Keeps the keyframe inside the clip even if the playhead has left it during the drag: a
        // clip starting at 100 with duration 50 accepts 100 to 149. A duration below 1 counts as
        // 1.
        const qint64 f = std::clamp(frame, clip->start, clip->start + std::max<qint64>(clip->duration, 1) - 1);
        if (resize) {
          setValue(*clip, QStringLiteral("transform.scaleX"), f, scale, clip->transform.scaleX);
          setValue(*clip, QStringLiteral("transform.scaleY"), f, scale, clip->transform.scaleY);
        } else if (clip->followsObject) {
          // The path is shifted by a difference while x and y are absolute targets, so the current
          // position is subtracted: target 130 with the clip now at 120 shifts the path by 10.
          const double currentX =
              clip->paramValueAt(QStringLiteral("transform.positionX"), f, clip->transform.positionX);
          const double currentY =
              clip->paramValueAt(QStringLiteral("transform.positionY"), f, clip->transform.positionY);
          clip->shiftPath(x - currentX, y - currentY);
        } else {
          setValue(*clip, QStringLiteral("transform.positionX"), f, x, clip->transform.positionX);
          setValue(*clip, QStringLiteral("transform.positionY"), f, y, clip->transform.positionY);
        }
        return true;
      },
      QStringLiteral("viewer-transform:%1").arg(dragSerial())));
}

}  // namespace kd

#include "moc_viewer_transform_tool.cpp"
