/*
 * Shows the preview picture fitted into the widget, with guides, an overlay and job progress on
 * top, and lets the user draw a mask or pick a box on it. Drawing is a small state machine: a
 * start method stores a callback, mouse and key events collect points, and finishDrawing() resets
 * the state and hands over the result. Points are held in frame coordinates and converted by
 * mapToFrame() and mapFromFrame(), so they stay in place on the picture when the widget is
 * resized. Painting reads this state and changes none of it except a paint counter.
 */
#include "playback/viewer/viewer_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

#include "app/core/translation.h"
#include "export/export_targets.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

constexpr int kMargin = 8;
// This and the box limit below are distances on screen, so drawing feels the same at any zoom.
constexpr double kFreehandStepPx = 4.0;
constexpr double kSmallestBoxPx = 12.0;

bool isDrawingKey(int key) {
  return key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

ViewerCanvas::ViewerCanvas(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 180);
  // Qt no longer clears the background, so paintEvent() has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAccessibleName(tr("Preview"));
}

void ViewerCanvas::setImage(const QImage& image) {
  image_ = image;
  update();
}

void ViewerCanvas::setFrameSize(QSize size) {
  // An empty size is refused because the mapping functions divide by it.
  if (size.width() <= 0 || size.height() <= 0 || size == frameSize_) return;
  frameSize_ = size;
  emitViewportSize();
  update();
}

void ViewerCanvas::setGuideMode(int mode) {
  guideMode_ = mode;
  tvSafe_ = mode == 1;
  update();
}

// Fits the frame inside the margins with its aspect ratio and centres it. A widget of 816 by 616
// and a 1920 by 1080 frame give 800 by 450 at left 8, top 83.
QRect ViewerCanvas::frameRect() const {
  const int w = width();
  const int h = height();
  const QSize s = frameSize_.scaled(QSize(w - 2 * kMargin, h - 2 * kMargin), Qt::KeepAspectRatio);
  const int left = (w - 1) / 2 - s.width() / 2 + 1;
  const int top = (h - 1) / 2 - s.height() / 2 + 1;
  return QRect(QPoint(left, top), s);
}

// With the rectangle from that example, widget point (408, 308) becomes (960, 540). The result is
// not clamped, so a point beside the picture lies outside the frame's bounds.
QPointF ViewerCanvas::mapToFrame(const QPointF& p) const {
  const QRect r = frameRect();
  if (r.width() <= 0 || r.height() <= 0) return {};
  return {(p.x() - r.left()) * frameSize_.width() / r.width(), (p.y() - r.top()) * frameSize_.height() / r.height()};
}

QPointF ViewerCanvas::mapFromFrame(const QPointF& q) const {
  const QRect r = frameRect();
  return {r.width() * q.x() / frameSize_.width() + r.left(), r.height() * q.y() / frameSize_.height() + r.top()};
}

void ViewerCanvas::emitViewportSize() {
  const QRect r = frameRect();
  // Qt gives this metric as the pixel ratio times 65536, which keeps fractional ratios. At 1.5, a
  // rectangle of 800 by 450 is reported as 1200 by 675 device pixels.
  const double dpr = double(metric(QPaintDevice::PdmDevicePixelRatioScaled)) / 65536.0;
  Q_EMIT viewportResized(
      QSize(int(std::lround(r.width() * dpr)), int(std::lround(r.height() * dpr))));
}

void ViewerCanvas::setJobProgress(const QString& text, double fraction) {
  // Progress may be reported often; equal values cause no repaint.
  if (text == progressText_ && fraction == progressFraction_) return;
  progressText_ = text;
  progressFraction_ = fraction;
  update();
}

void ViewerCanvas::startMaskDrawing(bool freehand, std::function<void(const std::vector<QPointF>&)> done) {
  drawing_ = true;
  freehand_ = freehand;
  points_.clear();
  maskDone_ = std::move(done);
  setCursor(Qt::CrossCursor);
  // The widget needs the keyboard focus, or Escape, Enter and Backspace would go elsewhere.
  setFocusPolicy(Qt::StrongFocus);
  setFocus(Qt::OtherFocusReason);
  update();
}

void ViewerCanvas::startBoxPick(const QString& hint, std::function<void(const QRectF&)> done) {
  // Sets up the state both modes share, with no mask callback; the flag set next sends the events
  // and the result down the box path.
  startMaskDrawing(false, {});
  boxPick_ = true;
  hint_ = hint;
  boxDone_ = std::move(done);
}

// Does not repaint by itself; the new painter first runs with the next update.
void ViewerCanvas::setOverlayPainter(std::function<void(QPainter*)> painter) {
  overlayPainter_ = std::move(painter);
}

// Ends either mode and calls its callback exactly once, also on a cancel, which yields a null
// rectangle or an empty list. State is reset and the callback moved out first, so the callback may
// start another drawing.
void ViewerCanvas::finishDrawing(bool accepted) {
  if (!drawing_) return;
  drawing_ = false;
  pressed_ = false;
  unsetCursor();
  if (boxPick_) {
    boxPick_ = false;
    std::function<void(const QRectF&)> done = std::move(boxDone_);
    boxDone_ = {};
    QRectF result;
    if (accepted && points_.size() >= 2) {
      const QRectF n = QRectF(points_.front(), points_.back()).normalized();
      result = n;
      // A box without width or height skips the size test and is passed on as it is, an empty
      // rectangle.
      if (n.width() > 0 && n.height() > 0) {
        const QPointF a = mapFromFrame(n.topLeft());
        const QPointF b = mapFromFrame(n.bottomRight());
        // The diagonal on screen decides: 7 by 7 pixels measure 9.9 and are dropped as a slip of
        // the mouse, 10 by 10 measure 14.1 and are kept.
        if (std::hypot(b.x() - a.x(), b.y() - a.y()) < kSmallestBoxPx) result = QRectF();
      }
    }
    points_.clear();
    update();
    if (done) done(result);
    return;
  }
  std::function<void(const std::vector<QPointF>&)> done = std::move(maskDone_);
  maskDone_ = {};
  std::vector<QPointF> result;
  if (accepted) result = points_;
  points_.clear();
  update();
  if (done) done(result);
}

// Accepting the override makes Qt deliver the key to keyPressEvent() instead of firing an
// application shortcut bound to it.
bool ViewerCanvas::event(QEvent* event) {
  if (drawing_ && event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (isDrawingKey(key->key())) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void ViewerCanvas::mousePressEvent(QMouseEvent* event) {
  if (!drawing_ || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  // A freehand line or box begins anew with each press, while a polygon gathers its points over
  // many clicks.
  if (freehand_ || boxPick_) points_.clear();
  const QPointF p = mapToFrame(event->position());
  points_.push_back(p);
  // The first point stays as the fixed corner and the second follows the mouse, so a box always
  // has both.
  if (boxPick_) points_.push_back(p);
  update();
}

void ViewerCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!drawing_ || !pressed_ || (!boxPick_ && !freehand_)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPointF p = mapToFrame(event->position());
  if (boxPick_) {
    points_.back() = p;
  } else if (points_.empty()) {
    points_.push_back(p);
  } else {
    // Thins the line to keep the mask small. A move of 3 by 2 pixels from the last kept point
    // (3.6) is dropped, one of 4 by 1 (4.1) adds a point.
    const QPointF last = mapFromFrame(points_.back());
    if (std::hypot(event->position().x() - last.x(), event->position().y() - last.y()) >= kFreehandStepPx) {
      points_.push_back(p);
    }
  }
  update();
}

void ViewerCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!drawing_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  pressed_ = false;
  if (boxPick_) {
    finishDrawing(true);
  } else if (freehand_) {
    // Fewer than three points enclose no area, so the drawing ends like a cancel.
    finishDrawing(points_.size() >= 3);
  }
}

// Qt sends the second press of a double-click as this event and not as a press, so the last point
// is added just once. Two clicks and a double-click make three points, enough for a mask.
void ViewerCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!drawing_ || freehand_ || boxPick_) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  finishDrawing(points_.size() >= 3);
}

void ViewerCanvas::keyPressEvent(QKeyEvent* event) {
  if (!drawing_) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    finishDrawing(false);
  } else if (boxPick_) {
    // every other key is swallowed during a box pick
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    finishDrawing(points_.size() >= 3);
  } else if (key == Qt::Key_Backspace) {
    if (!points_.empty()) {
      points_.pop_back();
      update();
    }
  }
  // Keys without a meaning here are consumed as well, so they do not reach the parent while
  // drawing.
  event->accept();
}

void ViewerCanvas::resizeEvent(QResizeEvent*) { emitViewportSize(); }

// Paints from back to front. The overlay and the progress box are hidden during a drawing, which
// needs the picture and its corner for the hint.
void ViewerCanvas::paintEvent(QPaintEvent*) {
  ++paintCount_;
  QPainter painter(this);
  const QRect r = frameRect();
  painter.fillRect(rect(), theme()[WindowColor]);
  painter.fillRect(r, Qt::black);
  if (!image_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(r), image_);
  }
  paintGuides(painter, r);
  if (overlayPainter_ && !drawing_) {
    // The overlay may change pen, font or transform; the saved state keeps that from the steps
    // after it.
    painter.save();
    overlayPainter_(&painter);
    painter.restore();
  }
  if (!drawing_ && !progressText_.isEmpty()) paintProgress(painter, r);
  if (drawing_ && boxPick_) paintBoxPick(painter, r);
  if (drawing_ && !boxPick_) paintMaskDrawing(painter, r);
}

void ViewerCanvas::paintGuides(QPainter& painter, const QRect& r) {
  if (tvSafe_) {
    QPen pen(QColor(255, 255, 255, 110), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    for (double fraction : {0.93, 0.90}) {
      // Both rectangles share one centre. A picture of 800 by 450 gets 744 by 418.5 and 720 by
      // 405.
      const QSizeF size(r.width() * fraction, r.height() * fraction);
      painter.drawRect(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                              size.height()));
    }
  }
  if (guideMode_ == 2) {
    QFont font = painter.font();
    // Shrinks the label font but not below 7 points: 8 would become 6.8 and is raised to 7. A font
    // set in pixels reports -1 and ends at 7 too.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.85));
    painter.setFont(font);
    // Scales fractions to the picture: on one 450 by 800, the zone (0.84, 0.36, 0.16, 0.44) starts
    // 378 right and 288 down and measures 72 by 352.
    const auto map = [&r](const QRectF& f) {
      return QRectF(r.left() + f.x() * r.width(), r.top() + f.y() * r.height(), f.width() * r.width(),
                    f.height() * r.height());
    };
    for (const SafeZone& zone : socialSafeZones()) {
      const QRectF area = map(zone.rect);
      painter.fillRect(area, QColor(0, 0, 0, 110));
      painter.setPen(QColor(255, 255, 255, 170));
      painter.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, zone.label);
    }
    painter.setPen(QPen(QColor(255, 214, 0, 200), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(map(socialClearArea()));
  }
}

void ViewerCanvas::paintProgress(QPainter& painter, const QRect& r) {
  // The guides may have left a smaller font in the painter, and the measurements below are made
  // with the widget's own.
  painter.setFont(font());
  const QFontMetrics metrics(font());
  // The whole advance, rounded up: a width rounded down makes the text wrap or lose its last word.
  // Text wider than the viewer wraps onto more lines instead of losing its end.
  const int wanted = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(progressText_))) + 1;
  // Leaves 18 pixels on each side of the text; a picture 200 wide allows 164. The lower bound
  // keeps the width positive in a tiny viewer.
  const int textWidth = std::max(40, std::min(wanted, r.width() - 36));
  // The height of 1000 just gives the wrapped text room; the measured height sizes the box.
  const QRect textRect =
      metrics.boundingRect(QRect(0, 0, textWidth, 1000), Qt::AlignLeft | Qt::TextWordWrap, progressText_);
  const int m = textWidth + 20;
  const int textHeight = std::max(24, textRect.height() + 6);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 190));
  painter.drawRoundedRect(QRectF(r.left() + 8, r.top() + 8, m, textHeight + 6), 6, 6);
  const QRectF track(r.left() + 18, r.top() + 8 + textHeight, m - 20, 2);
  painter.fillRect(track, QColor(255, 255, 255, 50));
  QRectF fill = track;
  fill.setWidth(track.width() * std::clamp(progressFraction_, 0.0, 1.0));
  painter.fillRect(fill, theme()[AccentColor]);
  painter.setPen(theme()[TextColor]);
  painter.drawText(QRectF(r.left() + 18, r.top() + 8, textWidth, textHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, progressText_);
  painter.setRenderHint(QPainter::Antialiasing, false);
}

void ViewerCanvas::paintBoxPick(QPainter& painter, const QRect& r) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor accent = theme()[AccentColor];
  // Before the first press there is no box, so the whole picture is dimmed lightly under the hint.
  if (points_.size() < 2) {
    painter.fillRect(r, QColor(0, 0, 0, 60));
  } else {
    const QRectF box = QRectF(mapFromFrame(points_.front()), mapFromFrame(points_.back())).normalized();
    QPainterPath outside;
    outside.addRect(QRectF(r));
    QPainterPath inside;
    inside.addRect(box);
    // Darkens everything but the chosen box, which keeps its true colours.
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
      painter.drawEllipse(corner, 3.5, 3.5);
    }
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 170));
  painter.drawRoundedRect(QRectF(r.left() + 8, r.top() + 8, r.width() - 16, 28), 6, 6);
  painter.setPen(theme()[TextColor]);
  painter.drawText(QRectF(QPointF(r.left() + 18, r.top() + 8), QPointF(r.right() - 18, r.top() + 35)),
                   Qt::AlignLeft | Qt::AlignVCenter, hint_);
}

void ViewerCanvas::paintMaskDrawing(QPainter& painter, const QRect& r) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor accent = theme()[AccentColor];
  QPolygonF polygon;
  for (const QPointF& p : points_) polygon << mapFromFrame(p);
  if (polygon.size() > 1) {
    painter.setPen(QPen(accent, 1.5));
    QColor fill = accent;
    fill.setAlpha(40);
    painter.setBrush(fill);
    // The outline is closed from the last point to the first, as the mask will be. With the
    // odd-even rule, areas a self-crossing line encloses twice stay unfilled.
    painter.drawPolygon(polygon, Qt::OddEvenFill);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  // Drawn for a single point as well, so the first click is visible before there is any line.
  for (const QPointF& p : polygon) painter.drawEllipse(p, 3.0, 3.0);
  painter.setPen(theme()[TextColor]);
  painter.setBrush(Qt::NoBrush);
  painter.drawText(QRectF(r).adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop,
                   freehand_ ? tr("Drag to draw the mask. Esc cancels.")
                             : tr("Click to add points. Double-click or Enter to finish, Backspace removes, "
                                  "Esc cancels."));
}

}  // namespace kd

#include "moc_viewer_canvas.cpp"
