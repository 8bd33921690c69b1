// The keyframe curve view's gestures: selecting, dragging keys and handles, band selection, panning,
// scrubbing, zooming, key navigation and the easing menu. Every change of keys is one undo step; one
// drag shares one merge key.

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "app/core/translation.h"
#include "model/clip.h"
#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "model/ops/keyframe_edits.h"
#include "ui/editors/curve_view.h"
#include "ui/editors/editor_parts.h"

namespace kd {

namespace {

// Turns mouse, wheel, keyboard and context-menu input into seeks, selection changes, view changes
// and key edits. A press picks one drag mode, each move acts according to that mode, and the
// release applies a band and resets the state, so press, move and release share the mode, the
// press position and the merge key. Key drags read the active key again on every move, since the
// previous move may already have shifted it. Hit tests compare widget pixels, while edits use
// clip-local frames and stored values obtained through the view's mapping.
double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

// The loop doesn't stop at the first match, so where the 11 pixel circles of several keys overlap,
// the one latest in the track is returned.
int CurveView::hitKey(const QPointF& p) const {
  const KeyframeTrack* track = currentTrack();
  if (!track) return -1;
  int hit = -1;
  for (std::size_t i = 0; i < track->size(); ++i) {
    const Keyframe& key = track->keys[i];
    if (distance(QPointF(frameToX(static_cast<double>(key.frame)), valueToY(key.value)), p) <= 11)
      hit = static_cast<int>(i);
  }
  return hit;
}

void CurveView::seekTo(double x) {
  const Clip* c = clip();
  if (!c) return;
  // The inner max keeps the upper bound at 0 for a clip of zero duration, because std::clamp needs
  // low <= high. With a clip starting at 100 and lasting 50 frames, an x at local frame 60 is held
  // to 49 and seeks to timeline frame 149.
  const qint64 local = std::clamp<qint64>(std::lround(xToFrame(x)), 0, std::max<qint64>(c->duration - 1, 0));
  Q_EMIT seekRequested(c->start + local);
}

bool CurveView::event(QEvent* e) {
  // Qt asks with ShortcutOverride before it triggers a shortcut. Accepting it here makes the key
  // arrive in keyPressEvent instead, so a key newly handled there also needs an entry in this list
  // if a shortcut elsewhere may use it.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const int k = key->key();
    if (k == Qt::Key_Backspace || k == Qt::Key_Delete || k == Qt::Key_Home || k == Qt::Key_Left ||
        k == Qt::Key_Right || (k == Qt::Key_F && !ctrl) || (k == Qt::Key_A && ctrl)) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void CurveView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::OtherFocusReason);
  const QPointF p = event->position();
  pressPos_ = lastPos_ = p;
  if (!clip() || !currentTrack()) return QWidget::mousePressEvent(event);
  if (event->button() == Qt::MiddleButton) {
    dragMode_ = pan;
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // A new number for each left press keeps the edits of two separate drags from sharing a merge
  // key.
  dragMergeKey_ = QStringLiteral("curve-drag-%1").arg(++dragCounter_);
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // The out handle belongs to the segment that starts at the active key, the in handle to the
  // segment before it. Without an active key the index is negative, hence the a >= 0 tests below.
  // Handles are tested before keys, so a handle lying over a key can still be grabbed.
  const int a = activeKeyIndex();
  const std::optional<QPointF> out = handlePoint(a, true);
  const std::optional<QPointF> in = handlePoint(a - 1, false);
  if (a >= 0 && out && distance(*out, p) <= 10) {
    dragMode_ = outHandle;
  } else if (a >= 0 && in && distance(*in, p) <= 10) {
    dragMode_ = inHandle;
  } else if (const int hit = hitKey(p); hit >= 0) {
    const qint64 frame = currentTrack()->keys[hit].frame;
    if (ctrl) {
      // Ctrl toggles the key under the pointer. An added key becomes the active one; removing a
      // key passes the old active key on. The return leaves the drag mode at none, so a Ctrl press
      // never starts moving keys.
      std::set<qint64> copy = selection_;
      if (!copy.erase(frame)) copy.insert(frame);
      setSelection(copy, copy.count(frame) ? frame : activeKey_, copy.count(frame) ? true : hasActive_);
      return;
    }
    // Pressing a key that is already selected keeps the whole selection and changes only the
    // active key, so that a group can be dragged by any of its members.
    if (selection_.count(frame))
      setSelection(selection_, frame, true);
    else
      selectKey(frame, true);
    dragMode_ = moveKeys;
  } else {
    // The bottom 26 pixels scrub, the rest starts a band. Both also seek at once, so a plain click
    // moves the playhead.
    if (p.y() > height() - 26) {
      dragMode_ = scrub;
    } else {
      if (!ctrl) selectKey(0, false);
      dragMode_ = band;
      bandAdditive_ = ctrl;
      band_ = QRectF(p, QSizeF(0, 0));
    }
    seekTo(p.x());
    return;
  }
  // Only handle and key drags get here. The value range in force at the press is recorded before
  // any key changes, because the automatic range depends on the values being dragged.
  if (!frozenOn_) {
    const auto [lo, hi] = manualOn_ ? std::pair{manualMin_, manualMax_} : autoValueRange();
    frozenMin_ = lo;
    frozenMax_ = hi;
    frozenOn_ = true;
  }
}

void CurveView::dragKeys(const QPointF& p, Qt::KeyboardModifiers modifiers) {
  const KeyframeTrack* track = currentTrack();
  const Keyframe* key = hasActive_ && track ? track->find(activeKey_) : nullptr;
  if (!key) return;
  // Copied before the edit, which changes the track that the pointer refers to.
  const qint64 keyFrame = key->frame;
  const double keyValue = key->value;
  const double dx = p.x() - pressPos_.x();
  const double dy = p.y() - pressPos_.y();
  qint64 frame = std::lround(xToFrame(p.x()));
  double value = yToValue(p.y());
  // Shift holds one axis, chosen by the larger pixel distance since the press: 12 across and 30
  // down keeps the frame and changes the value. A tie holds the value.
  if (modifiers & Qt::ShiftModifier) {
    if (std::abs(dy) > std::abs(dx))
      frame = keyFrame;
    else
      value = keyValue;
  }
  // The offsets are measured from the active key's present position, not from the press, so each
  // move passes on only the distance still to go.
  if (selection_.size() > 1) {
    moveSelectedKeys(frame - keyFrame, dragMergeKey_, value - keyValue);
    return;
  }
  const QStringList params = currentCurve()->params;
  std::optional<qint64> reached;
  const bool pushed = runEdit(
      kd::tr("Move Keyframe"),
      [&](Clip& c) {
        // The frame reached can differ from the one asked for. Selection and active key are stored
        // as frame numbers, so they must follow it, or the next move would no longer find the key.
        reached = setKeyframeValue(c, params, keyFrame, frame, value);
        if (!reached) return false;
        selection_ = {*reached};
        activeKey_ = *reached;
        hasActive_ = true;
        return true;
      },
      dragMergeKey_);
  if (pushed && reached && *reached != keyFrame) Q_EMIT selectionChanged();
  update();
}

void CurveView::dragHandle(const QPointF& p) {
  // A segment's handles are stored on its left key, so dragging the in handle of key 3 edits key
  // 2.
  const int s = dragMode_ == outHandle ? activeKeyIndex() : activeKeyIndex() - 1;
  const KeyframeTrack* track = currentTrack();
  if (!track || s < 0 || s + 1 >= static_cast<int>(track->size())) return;
  const Keyframe& a = track->keys[s];
  const Keyframe& b = track->keys[s + 1];
  // A segment with a preset easing starts from that easing's default handles, so the handle that
  // isn't dragged has a sensible position.
  CubicBezier h = a.easing == Easing::Bezier ? a.handles : defaultBezierHandles(a.easing);
  const double span = static_cast<double>(b.frame - a.frame);
  // Handles are fractions of the segment. Between frames 10 and 30, a pointer at frame 15 gives u
  // = 0.25; between values 2 and 6, a pointer at 3 gives w = 0.25.
  const double u = span > 1 ? (xToFrame(p.x()) - a.frame) / span : xToFrame(p.x()) - a.frame;
  const double w = (yToValue(p.y()) - a.value) / (b.value - a.value);
  if (dragMode_ == outHandle) {
    h.x1 = u;
    h.y1 = w;
  } else {
    h.x2 = u;
    h.y2 = w;
  }
  // Two keys of equal value make the division for w yield infinity or NaN; such a move is dropped
  // before it reaches the document.
  if (!std::isfinite(h.x1) || !std::isfinite(h.y1) || !std::isfinite(h.x2) || !std::isfinite(h.y2)) return;
  const QStringList params = currentCurve()->params;
  const qint64 frame = a.frame;
  const CubicBezier clamped = clampBezierHandles(h);
  (void)runEdit(kd::tr("Shape Curve"), [&](Clip& c) { return setKeyframeHandles(c, params, frame, clamped); },
                dragMergeKey_);
  update();
}

void CurveView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (dragMode_ != none && clip() && currentCurve()) {
    const QRectF plot = plotRect();
    switch (dragMode_) {
      case scrub: seekTo(p.x()); break;
      case band:
        band_.setSize(QSizeF(p.x() - band_.x(), p.y() - band_.y()));
        update();
        break;
      case pan: {
        const double dx = p.x() - lastPos_.x();
        const double dy = p.y() - lastPos_.y();
        lastPos_ = p;
        // Time pans only while a partial range is set. Dragging 50 pixels left on a 500 pixel plot
        // showing 100 frames moves the range 10 frames later.
        if (viewEnd_ > viewStart_) {
          const auto [f0, span] = visibleFrameRange();
          const double shift = plot.width() > 1 ? -dx / plot.width() * span : -dx * span;
          setViewRange(f0 + shift, f0 + shift + span);
        }
        // Values pan only with a manual range. For 0 to 10 on a plot 200 pixels high, dragging 20
        // pixels down gives 1 to 11, so the curve follows the pointer.
        if (manualOn_) {
          const double shift = plot.height() > 1 ? (manualMax_ - manualMin_) * dy / plot.height()
                                                 : (manualMax_ - manualMin_) * dy;
          manualMin_ += shift;
          manualMax_ += shift;
        }
        update();
        break;
      }
      case moveKeys: dragKeys(p, event->modifiers()); break;
      case outHandle:
      case inHandle: dragHandle(p); break;
      case none: break;
    }
    return;
  }
  // Hover: one look-up of the ranges for all the hit tests of this move.
  beginMappingScope();
  bool over = hitKey(p) >= 0;
  const int a = activeKeyIndex();
  for (const auto& handle : {handlePoint(a, true), handlePoint(a - 1, false)})
    if (a >= 0 && handle && distance(*handle, p) <= 10) over = true;
  endMappingScope();
  setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CurveView::mouseReleaseEvent(QMouseEvent* event) {
  if (dragMode_ == band) {
    const QRectF r = band_.normalized();
    // A band of at most 4 pixels each way counts as a click and selects nothing.
    if (r.width() > 4 || r.height() > 4) {
      std::set<qint64> chosen = bandAdditive_ ? selection_ : std::set<qint64>();
      if (const KeyframeTrack* track = currentTrack())
        for (const Keyframe& key : *track)
          if (r.contains(QPointF(frameToX(static_cast<double>(key.frame)), valueToY(key.value))))
            chosen.insert(key.frame);
      setSelection(chosen, activeKey_, hasActive_);
    }
  }
  if (dragMode_ == pan) setCursor(Qt::ArrowCursor);
  dragMode_ = none;
  band_ = QRectF();
  frozenOn_ = false;
  update();
  QWidget::mouseReleaseEvent(event);
}

void CurveView::mouseDoubleClickEvent(QMouseEvent* event) {
  const Clip* c = clip();
  const KeyframeTrack* track = currentTrack();
  if (!c || !track || event->button() != Qt::LeftButton) return;
  const qint64 frame =
      std::clamp<qint64>(std::lround(xToFrame(event->position().x())), 0, std::max<qint64>(c->duration - 1, 0));
  // A frame that already has a key is left alone.
  if (track->find(frame)) return;
  const QStringList params = currentCurve()->params;
  if (runEdit(kd::tr("Add Keyframe"), [&](Clip& clip) { return addKeyframe(clip, params, frame); }, QString()))
    selectKey(frame, true);
}

void CurveView::wheelEvent(QWheelEvent* event) {
  if (!clip() || !currentTrack()) return QWidget::wheelEvent(event);
  const double steps = event->angleDelta().y() / 120.0;
  const double side = event->angleDelta().x() / 120.0;
  const QPointF p = event->position();
  if (event->modifiers() & Qt::ControlModifier) {
    // One wheel notch is 120 units, so it gives a factor of 0.8 and the opposite notch 1.25, which
    // cancel out.
    zoomValue(std::pow(0.8, steps), yToValue(p.y()));
  } else if ((event->modifiers() & Qt::ShiftModifier) || (side != 0 && steps == 0)) {
    const auto [f0, span] = visibleFrameRange();
    // Each notch shifts by 15 percent of the visible span, 30 frames of 200. Sideways movement
    // counts only when there is no vertical movement.
    const double shift = span * -(steps != 0 ? steps : side) * 0.15;
    setViewRange(f0 + shift, f0 + shift + span);
  } else {
    zoomTime(true, std::pow(0.8, steps), xToFrame(p.x()));
  }
  event->accept();
}

void CurveView::keyPressEvent(QKeyEvent* event) {
  const KeyframeTrack* track = currentTrack();
  if (!track) return QWidget::keyPressEvent(event);
  const int k = event->key();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if ((k == Qt::Key_Delete || k == Qt::Key_Backspace) && !selection_.empty()) {
    deleteSelectedKeys();
  } else if (k == Qt::Key_A && ctrl) {
    selectAllKeys();
  } else if ((k == Qt::Key_F && !ctrl) || k == Qt::Key_Home) {
    fitView();
  } else if (k == Qt::Key_Left || k == Qt::Key_Right) {
    const int direction = k == Qt::Key_Left ? -1 : 1;
    if ((event->modifiers() & Qt::AltModifier) && !selection_.empty()) {
      moveSelectedKeys(direction, QString(), 0);
      return;
    }
    const int i = activeKeyIndex();
    // Without an active key, Right starts at the first key and Left at the last. Stepping past
    // either end does nothing.
    const int target = i >= 0 ? i + direction : (direction < 0 ? static_cast<int>(track->size()) - 1 : 0);
    if (target < 0 || target >= static_cast<int>(track->size())) return;
    selectKey(track->keys[target].frame, true);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void CurveView::contextMenuEvent(QContextMenuEvent* event) {
  const KeyframeTrack* track = currentTrack();
  if (!track) return;
  const int hit = hitKey(event->pos());
  if (hit < 0) return;
  const qint64 frame = track->keys[hit].frame;
  if (!selection_.count(frame))
    selectKey(frame, true);
  else
    setSelection(selection_, frame, true);
  const QStringList params = currentCurve()->params;
  // A snapshot of the selected frames, so the easing edit applies to the keys chosen when the menu
  // opened.
  const std::vector<qint64> times(selection_.begin(), selection_.end());
  const int n = static_cast<int>(times.size());
  QMenu menu(this);
  QMenu* easing = menu.addMenu(n > 1 ? kd::tr("Easing after the %1 selected keys").arg(n) : kd::tr("Easing after this key"));
  const std::vector<EasingPreset>& presets = easingNames();
  for (std::size_t i = 0; i < presets.size(); ++i) easing->addAction(presets[i].label)->setData(static_cast<int>(i));
  QAction* remove = menu.addAction(n > 1 ? kd::tr("Delete %1 Keyframes").arg(n) : kd::tr("Delete Keyframe"));
  QAction* chosen = editorParts().menu(&menu, event->globalPos());
  if (!chosen) return;
  // Delete must be tested before the row is read: its action carries no data, and toInt would
  // return 0, the row of the first preset.
  if (chosen == remove) {
    deleteSelectedKeys();
    return;
  }
  const int row = chosen->data().toInt();
  if (row < 0 || row >= static_cast<int>(presets.size())) return;
  const EasingPreset& preset = presets[row];
  (void)runEdit(kd::tr("Set Easing"),
                [&](Clip& c) { return setEasingOfKeys(c, params, times, preset.easing, preset.handles()); },
                QString());
  update();
}

}  // namespace kd
