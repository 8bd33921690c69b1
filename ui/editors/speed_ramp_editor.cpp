// The speed-curve graph: mapping, gestures and painting.

#include "ui/editors/speed_ramp_editor.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "app/core/translation.h"
#include "model/speed_ramp.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

// Turns mouse gestures on a speed curve into edits of an ordered list of shape points, and paints
// that list. Hit testing, dragging and painting share one plot rectangle and one logarithmic axis,
// so a point is grabbed where it is drawn. A left press on a point, or one that adds a point,
// emits editStarted and sets dragIndex_; changes emit shapeEdited and the release emits
// editFinished. A removal emits all three in a row. While dragIndex_ is set, setShape ignores new
// shapes, so a listener may reload the graph during a drag without disturbing it.
constexpr int kMaxPoints = 12;
// Smallest distance between neighbours when adding or dragging, as a fraction of the clip; a new
// point therefore needs at least 0.04 between its two neighbours.
constexpr double kMinGap = 0.02;
constexpr double kHitRadius = 9;

}  // namespace

// Takes the logarithm to base 100 of speed / 0.1, because 0.1x..10x spans a factor of 100: 2x
// gives log(20) / log(100), about 0.65. NaN and infinity count as 1x, since a clamp alone would
// let NaN through.
double speedToAxis(double speed) {
  const double s = std::clamp(std::isfinite(speed) ? speed : 1.0, 0.1, 10.0);
  return std::log(s / 0.1) / std::log(100.0);
}

double axisToSpeed(double axis) {
  const double a = 0.1 * std::pow(100.0, std::clamp(std::isfinite(axis) ? axis : 0.5, 0.0, 1.0));
  // The snap is relative to the target speed: axis 0.495 gives about 0.977 and becomes 1, while
  // axis 0.49 gives about 0.955, misses the 4 % and is rounded to 0.95.
  for (double v : {0.25, 0.5, 1.0, 2.0, 5.0})
    if (std::abs(a - v) / v < 0.04) return v;
  return std::round(a * 100) / 100;
}

QPainterPath speedCurvePath(const std::vector<ops::RampShapePoint>& points, const QRectF& rect) {
  std::vector<SpeedRampPoint> ramp;
  ramp.reserve(points.size());
  // Positions are scaled to 0..1000 and the sampling below uses the same scale, so t = 0.5 reads
  // the ramp at 500.
  for (const ops::RampShapePoint& p : points) ramp.push_back({1000 * p.position, p.speed});
  QPainterPath path;
  for (int i = 0; i <= 120; ++i) {
    const double t = i / 120.0;
    const double speed = ramp.empty() ? 1.0 : rampSpeedAt(ramp, t * 1000);
    const QPointF pixel(rect.left() + t * rect.width(), rect.top() + rect.height() - rect.height() * speedToAxis(speed));
    if (i == 0)
      path.moveTo(pixel);
    else
      path.lineTo(pixel);
  }
  return path;
}

QIcon speedCurveIcon(const std::vector<ops::RampShapePoint>& points, QSize size) {
  // Twice the pixels with a device pixel ratio of 2 keeps the drawing coordinates in logical
  // units: a 34 x 16 icon is painted on 68 x 32 pixels.
  QPixmap pixmap(size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF rect(2, 2, size.width() - 4, size.height() - 4);
  p.setPen(QPen(theme()[4], 1, Qt::DotLine));
  p.drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
  const std::vector<ops::RampShapePoint> flat{{0, 1}, {1, 1}};
  p.setPen(QPen(theme()[9], 1.6));
  p.drawPath(speedCurvePath(points.empty() ? flat : points, rect));
  // The painter has to be finished before the pixmap it draws on is handed to the icon.
  p.end();
  return QIcon(pixmap);
}

SpeedRampEditor::SpeedRampEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("speedRampEditor"));
  setMouseTracking(true);
  setMinimumHeight(110);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(kd::tr("Speed curve"));
}

QSize SpeedRampEditor::sizeHint() const { return {240, 120}; }

void SpeedRampEditor::setShape(const std::vector<ops::RampShapePoint>& points) {
  if (dragIndex_ >= 0) return;
  if (points.size() < 2) {
    points_ = {{0, 1}, {1, 1}};
  } else {
    // The ends are pinned to 0 and 1; adding and dragging rely on this, as they never move an end
    // point sideways or insert outside the ends.
    points_ = points;
    points_.front().position = 0;
    points_.back().position = 1;
  }
  if (hoverIndex_ >= static_cast<int>(points_.size())) hoverIndex_ = -1;
  update();
}

void SpeedRampEditor::setPlayhead(double fraction) {
  if (fraction == playhead_) return;  // a NaN always differs
  playhead_ = fraction;
  update();
}

// The left margin of 30 holds the speed labels; the other three sides keep 8 pixels, so the
// handles of points on the edge stay visible.
QRectF SpeedRampEditor::plotRect() const { return QRectF(30, 8, width() - 38, height() - 16); }

QPointF SpeedRampEditor::pointToPixel(const ops::RampShapePoint& p) const {
  const QRectF r = plotRect();
  return {r.left() + r.width() * p.position, r.top() + r.height() - r.height() * speedToAxis(p.speed)};
}

ops::RampShapePoint SpeedRampEditor::pixelToPoint(const QPointF& pixel) const {
  const QRectF r = plotRect();
  // The position is clamped here and the speed inside axisToSpeed, so a drag outside the plot
  // stops at its edge. A plot without width or height gives position 0 or 1x instead of a division
  // by zero.
  const double position = r.width() > 0 ? std::clamp((pixel.x() - r.left()) / r.width(), 0.0, 1.0) : 0.0;
  const double axis = r.height() > 0 ? (r.top() + r.height() - pixel.y()) / r.height() : 0.5;
  return {position, axisToSpeed(axis)};
}

int SpeedRampEditor::pointAt(const QPointF& pixel) const {
  int best = -1;
  double bestDistance = kHitRadius;
  for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
    const QPointF p = pointToPixel(points_[i]);
    const double d = std::hypot(p.x() - pixel.x(), p.y() - pixel.y());
    if (d <= bestDistance) {  // equal distances: the later point wins
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

void SpeedRampEditor::removePoint(int index) {
  // Rejects both end points and also -1, the result of pointAt when nothing was hit.
  if (index <= 0 || index >= static_cast<int>(points_.size()) - 1) return;
  // Cleared before the signals, so that a listener's setShape is accepted again.
  dragIndex_ = -1;
  Q_EMIT editStarted();
  points_.erase(points_.begin() + index);
  hoverIndex_ = -1;
  Q_EMIT shapeEdited(points_);
  Q_EMIT editFinished();
  update();
}

void SpeedRampEditor::mousePressEvent(QMouseEvent* event) {
  const int hit = pointAt(event->position());
  if (event->button() == Qt::RightButton) {
    removePoint(hit);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (hit >= 0) {
    Q_EMIT editStarted();
    dragIndex_ = hit;
    update();
    return;
  }
  if (static_cast<int>(points_.size()) >= kMaxPoints) return;
  const ops::RampShapePoint added = pixelToPoint(event->position());
  const auto at = std::find_if(points_.begin(), points_.end(),
                               [&](const ops::RampShapePoint& p) { return !(p.position < added.position); });
  // A click at position 0 finds the first point itself; leaving here also keeps the at - 1 below
  // valid.
  if (at == points_.begin() || at == points_.end()) return;
  if (added.position - (at - 1)->position < kMinGap || at->position - added.position < kMinGap) return;
  // Taken before the insertion, which invalidates the iterator.
  const auto index = at - points_.begin();
  Q_EMIT editStarted();
  points_.insert(at, added);
  // Set before shapeEdited, so the same press goes on as a drag of the new point and a reload by a
  // listener is ignored.
  dragIndex_ = static_cast<int>(index);
  Q_EMIT shapeEdited(points_);
  update();
}

void SpeedRampEditor::mouseMoveEvent(QMouseEvent* event) {
  if (dragIndex_ < 0) {
    const int hit = pointAt(event->position());
    if (hit == hoverIndex_) return;
    hoverIndex_ = hit;
    setCursor(hit >= 0 ? Qt::SizeAllCursor : Qt::CrossCursor);
    update();
    return;
  }
  ops::RampShapePoint moved = pixelToPoint(event->position());
  const int last = static_cast<int>(points_.size()) - 1;
  if (dragIndex_ == 0) {
    moved.position = 0;
  } else if (dragIndex_ == last) {
    moved.position = 1;
  } else {
    const double lower = points_[dragIndex_ - 1].position + kMinGap;
    const double upper = points_[dragIndex_ + 1].position - kMinGap;
    // With neighbours closer than 0.04 lower exceeds upper, which std::clamp does not permit. For
    // neighbours at 0.50 and 0.53 the limits are 0.52 and 0.51, and this form still gives a
    // defined result.
    moved.position = moved.position < lower ? lower : std::min(moved.position, upper);
  }
  ops::RampShapePoint& point = points_[dragIndex_];
  // Snapping and rounding map many pixels to the same point, so such moves emit no edit.
  if (moved.position == point.position && moved.speed == point.speed) return;
  point = moved;
  Q_EMIT shapeEdited(points_);
  update();
}

void SpeedRampEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || dragIndex_ < 0) return;
  // Cleared before editFinished, because listeners reload the shape in response and setShape would
  // otherwise ignore it.
  dragIndex_ = -1;
  Q_EMIT editFinished();
  update();
}

void SpeedRampEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int hit = pointAt(event->position());
  // Qt delivers the second press of a double click here instead of to mousePressEvent, so no drag
  // is running; the release that follows finds dragIndex_ at -1 and emits nothing.
  if (hit > 0 && hit < static_cast<int>(points_.size()) - 1) {
    dragIndex_ = -1;
    removePoint(hit);
  }
}

void SpeedRampEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = theme();
  p.fillRect(rect(), colors[3]);
  QFont font = uiFont(7);
  // The widest label must fit the 26-pixel margin.
  if (QFontMetricsF(font).horizontalAdvance(QStringLiteral("0.25x")) > 26) font.setStretch(QFont::Condensed);
  p.setFont(font);
  const QRectF plot = plotRect();
  for (double speed : {0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0}) {
    const double y = plot.top() + plot.height() - plot.height() * speedToAxis(speed);
    p.setPen(speed == 1.0 ? QPen(colors[5], 1) : QPen(colors[4], 1, Qt::DotLine));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(colors[7]);
    p.drawText(QRectF(0, y - 6, 26, 12), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
               QString::number(speed, 'g', 2) + QStringLiteral("x"));
  }
  const QPainterPath curve = speedCurvePath(points_, plot);
  QPainterPath area = curve;
  // The curve is closed along the bottom edge of the plot to get the tinted area; the outline is
  // drawn from the open curve.
  area.lineTo(plot.bottomRight());
  area.lineTo(plot.bottomLeft());
  area.closeSubpath();
  QColor fill = colors[9];
  fill.setAlpha(40);
  p.fillPath(area, fill);
  p.setPen(QPen(colors[9], 2));
  p.drawPath(curve);
  if (playhead_ >= 0 && playhead_ <= 1) {
    const double x = plot.left() + playhead_ * plot.width();
    p.setPen(QPen(colors[23], 1));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
    const bool lit = i == dragIndex_ || i == hoverIndex_;
    const double r = lit ? 6 : 5;
    p.setPen(QPen(colors[0], 1.5));
    p.setBrush(lit ? colors[23] : colors[9]);
    p.drawEllipse(pointToPixel(points_[i]), r, r);
  }
  const int labelled = dragIndex_ >= 0 ? dragIndex_ : hoverIndex_;
  if (labelled >= 0 && labelled < static_cast<int>(points_.size())) {
    const QPointF at = pointToPixel(points_[labelled]);
    double left = at.x() - 24;
    // Keeps the 48-pixel label inside the plot: for the first point at x = 30 the centred box
    // would start at 6 and is moved to 30.
    if (left < plot.left())
      left = plot.left();
    else if (left > plot.right() - 48)
      left = plot.right() - 48;
    // The label sits above the point unless that would leave the widget: at y = 60 it starts at
    // 36, at y = 8 it flips below and starts at 17.
    const double top = at.y() - 24 < 0 ? at.y() + 9 : at.y() - 24;
    const QRectF box(left, top, 48, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(colors[2]);
    p.drawRoundedRect(box, 3, 3);
    p.setPen(colors[6]);
    p.drawText(box, Qt::AlignCenter, QLocale().toString(points_[labelled].speed, 'f', 2) + QStringLiteral("x"));
  }
}

}  // namespace kd

#include "moc_speed_ramp_editor.cpp"
