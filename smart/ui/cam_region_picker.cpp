/*
 * Lets the mouse move or redraw a box over a still picture. The press stores the point, the box as
 * it was and which of the two actions this drag performs. Each move computes region_ from that
 * stored start, not from the previous move, so clamping does not add up; paintEvent scales the
 * fractions back to pixels.
 */
#include "smart/ui/cam_region_picker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr double kSmallestCamBox = 0.03;  // of the picture's width or height
constexpr int kCamShadeAlpha = 120;

// Edges count as inside, so a press exactly on the outline moves the box.
bool camBoxHolds(const QRectF& box, const QPointF& p) {
  return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
}

}  // namespace

CamRegionPicker::CamRegionPicker(const QImage& picture, const QRectF& startBox, QWidget* parent)
    : QWidget(parent), picture_(picture), region_(startBox) {
  setObjectName(QStringLiteral("camRegionPicker"));
  setFixedSize(picture_.size());
  setCursor(Qt::CrossCursor);
}

QPointF CamRegionPicker::unitPoint(const QPoint& position) const {
  // At least 1, so an empty picture does not divide by zero.
  const double w = std::max(1, width());
  const double h = std::max(1, height());
  return QPointF(std::clamp(position.x() / w, 0.0, 1.0), std::clamp(position.y() / h, 0.0, 1.0));
}

void CamRegionPicker::mousePressEvent(QMouseEvent* event) {
  const QPointF p = unitPoint(event->position().toPoint());
  pressPoint_ = p;
  dragStartBox_ = region_;
  moving_ = camBoxHolds(region_, p);
  drawing_ = !moving_;
}

void CamRegionPicker::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = unitPoint(event->position().toPoint());
  if (moving_) {
    // A box 0.3 wide stops at 0.7. The inner maximum keeps the clamp's bounds in order if the box
    // is wider than the picture.
    const double left = std::clamp(p.x() + dragStartBox_.x() - pressPoint_.x(), 0.0, std::max(0.0, 1.0 - region_.width()));
    const double top = std::clamp(p.y() + dragStartBox_.y() - pressPoint_.y(), 0.0, std::max(0.0, 1.0 - region_.height()));
    region_.moveTo(left, top);
  } else if (drawing_) {
    const QRectF drawn = QRectF(pressPoint_, p).normalized();
    // Too small a box falls back to the one from before the press, so a mere click outside changes
    // nothing.
    region_ = drawn.width() >= kSmallestCamBox && drawn.height() >= kSmallestCamBox ? drawn : dragStartBox_;
  }
  update();
}

void CamRegionPicker::mouseReleaseEvent(QMouseEvent*) {
  moving_ = false;
  drawing_ = false;
}

void CamRegionPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF whole(0, 0, width(), height());
  painter.drawImage(whole, picture_, QRectF(picture_.rect()));
  const QRectF box(region_.x() * width(), region_.y() * height(), region_.width() * width(),
                   region_.height() * height());
  QPainterPath outside;
  // With this rule the area covered by both rectangles stays unfilled, which leaves the box clear.
  outside.setFillRule(Qt::OddEvenFill);
  outside.addRect(whole);
  outside.addRect(box);
  painter.fillPath(outside, QColor(0, 0, 0, kCamShadeAlpha));
  QPen pen(theme()[ThemeRole::accent], 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box);
}

}  // namespace kd
