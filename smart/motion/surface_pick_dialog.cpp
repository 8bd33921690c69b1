/*
 * Lets the user lay a quad over a picture and accepts it only when its corners are in a usable
 * order. The view keeps the corners as fractions of the picture and turns them into widget pixels
 * for drawing and hit tests. A press chooses between dragging one corner and dragging the whole
 * quad, moves apply the drag, and a release ends it. Each drag move calls onChanged, which the
 * dialog connects to checkCorners, so the status text and the accept button follow the corners
 * live.
 */
#include "smart/motion/surface_pick_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr double kGrabRadius = 16.0;
constexpr int kCanvasWidth = 960;
constexpr int kCanvasHeight = 540;
constexpr int kMagnifier = 112;
// The circle's centre sits 80 px from the corner on both axes. With a radius of 56 that leaves the
// corner itself uncovered.
constexpr int kMagnifierOffset = 80;
// Offset plus radius, 80 + 56: the room the circle needs on one side before it must go to the
// other.
constexpr int kMagnifierFlip = 136;
// 28 canvas pixels shown across 112 make a fourfold enlargement.
constexpr int kMagnifiedSpan = 28;
// This and the next two are indexes into theme().
constexpr int kAccent = 9;
constexpr int kMagnifierFill = 3;
constexpr int kMagnifierRing = 5;

// Positive when b turns clockwise from a on screen, where y points down: (1, 0) and (0, 1) give 1.
double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

}  // namespace

SurfacePickView::SurfacePickView(const QImage& picture, const Quad& start, QWidget* parent)
    : QWidget(parent), frame(picture), corners(start), pressCorners(start) {
  setObjectName(QStringLiteral("surfacePickView"));
  // Without tracking, moves arrive only while a button is down, and the hover highlight and cursor
  // would not update.
  setMouseTracking(true);
  // The widget takes the picture's own aspect ratio, so there are no bars and a fraction of the
  // widget is the same fraction of the picture. A square picture gets 540 x 540.
  setFixedSize(picture.size().scaled(kCanvasWidth, kCanvasHeight, Qt::KeepAspectRatio));
}

QPolygonF SurfacePickView::polygon() const {
  QPolygonF p;
  for (int i = 0; i < 4; ++i) p << QPointF(corners[i].x() * width(), corners[i].y() * height());
  return p;
}

int SurfacePickView::hitCorner(const QPointF& point) const {
  const QPolygonF p = polygon();
  int best = -1;
  // Starting at the radius lets one variable be both the limit and the best so far; a distance of
  // exactly 16 is a miss.
  double bestDistance = kGrabRadius;
  for (int i = 0; i < 4; ++i) {
    const double d = std::hypot(p[i].x() - point.x(), p[i].y() - point.y());
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void SurfacePickView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragIndex = hitCorner(event->position());
  pressPoint = event->position();
  // A corner takes precedence over the inside, since the grab circle overlaps the quad.
  movingAll = dragIndex < 0 && polygon().containsPoint(pressPoint, Qt::OddEvenFill);
  pressCorners = corners;
  update();
}

void SurfacePickView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (dragIndex >= 0) {
    // Moves keep coming when the pointer leaves the widget during a drag, so the clamp holds the
    // corner at the picture's edge.
    corners[dragIndex] = QPointF(std::clamp(at.x() / width(), 0.0, 1.0), std::clamp(at.y() / height(), 0.0, 1.0));
    update();
    if (onChanged) onChanged();
    return;
  }
  if (movingAll) {
    // The quad's bounds at the press; fractions lie in 0..1, so these starting values give way to
    // the first corner.
    double minX = 1, maxX = 0, minY = 1, maxY = 0;
    for (int i = 0; i < 4; ++i) {
      minX = std::min(minX, pressCorners[i].x());
      maxX = std::max(maxX, pressCorners[i].x());
      minY = std::min(minY, pressCorners[i].y());
      maxY = std::max(maxY, pressCorners[i].y());
    }
    // Limits the shift, not the single corners, so the quad stops at an edge without losing its
    // shape. Corners spanning x from 0.2 to 0.7 can move by -0.2 to 0.3.
    const double dx = std::clamp((at.x() - pressPoint.x()) / width(), -minX, 1 - maxX);
    const double dy = std::clamp((at.y() - pressPoint.y()) / height(), -minY, 1 - maxY);
    // Counted from the press position, not the previous move, so nothing accumulates and the quad
    // meets the pointer again when it returns from beyond an edge.
    for (int i = 0; i < 4; ++i) corners[i] = pressCorners[i] + QPointF(dx, dy);
    update();
    if (onChanged) onChanged();
    return;
  }
  const int hit = hitCorner(at);
  setCursor(hit >= 0 ? Qt::CrossCursor
                     : polygon().containsPoint(at, Qt::OddEvenFill) ? Qt::SizeAllCursor : Qt::ArrowCursor);
  // Repaints only when the highlighted corner changes, not on every pointer move.
  if (hit != hoverIndex) {
    hoverIndex = hit;
    update();
  }
}

void SurfacePickView::mouseReleaseEvent(QMouseEvent*) {
  dragIndex = -1;
  movingAll = false;
  update();
}

void SurfacePickView::leaveEvent(QEvent*) {
  hoverIndex = -1;
  update();
}

void SurfacePickView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(rect(), frame);
  const QColor accent = theme()[kAccent];
  const QPolygonF quad = polygon();
  QColor fill = accent;
  fill.setAlpha(46);
  painter.setBrush(fill);
  // A wide dark line under the thin accent one keeps the outline readable on light and dark
  // pictures.
  painter.setPen(QPen(QColor(0, 0, 0, 120), 3.5));
  painter.drawPolygon(quad);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(accent, 1.5));
  painter.drawPolygon(quad);
  // hoverIndex is not updated during a drag, so the dragged corner goes first.
  const int active = dragIndex >= 0 ? dragIndex : hoverIndex;
  for (int i = 0; i < 4; ++i) {
    const double d = i == active ? 18 : 14;
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(i == active ? accent.lighter(115) : accent);
    painter.drawEllipse(quad[i], d / 2, d / 2);
  }
  if (dragIndex < 0) return;
  const QPointF corner = quad[dragIndex];
  // Goes right and above by default, and flips where the circle would not fit. On a 960 px wide
  // canvas a corner at (900, 50) gets its centre at (820, 130).
  const QPointF centre(corner.x() + (corner.x() > width() - kMagnifierFlip ? -kMagnifierOffset : kMagnifierOffset),
                       corner.y() + (corner.y() >= kMagnifierFlip ? -kMagnifierOffset : kMagnifierOffset));
  const QRectF circle(centre.x() - kMagnifier / 2.0, centre.y() - kMagnifier / 2.0, kMagnifier, kMagnifier);
  // The clip must be undone before the ring is drawn, or the outer half of its line would be cut
  // off.
  painter.save();
  QPainterPath clip;
  clip.addEllipse(circle);
  painter.setClipPath(clip);
  // Near the picture's edge the source area reaches outside the frame; this colour shows there.
  painter.fillRect(circle, theme()[kMagnifierFill]);
  // The 28 x 28 canvas pixels round the corner, taken from the full-size frame.
  const double sx = double(frame.width()) / width();
  const double sy = double(frame.height()) / height();
  // For a 1920 px wide frame on a 960 px canvas sx is 2, so 56 real pixels fill the circle and
  // show more detail than the canvas does.
  const QRectF source((corner.x() - kMagnifiedSpan / 2.0) * sx, (corner.y() - kMagnifiedSpan / 2.0) * sy,
                      kMagnifiedSpan * sx, kMagnifiedSpan * sy);
  painter.drawImage(circle, frame, source);
  painter.setPen(QPen(accent, 1));
  painter.drawLine(QPointF(circle.left(), centre.y()), QPointF(circle.right(), centre.y()));
  painter.drawLine(QPointF(centre.x(), circle.top()), QPointF(centre.x(), circle.bottom()));
  painter.restore();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(theme()[kMagnifierRing], 2));
  painter.drawEllipse(circle);
}

SurfacePickDialog::SurfacePickDialog(const QImage& frame, const Quad& start, const QString& clipName, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("surfacePickDialog"));
  setWindowTitle(kd::tr("Pin to a Moving Surface"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(10);
  // The clip's name comes from the project: plain text, never markup.
  auto* heading = new QLabel(kd::tr("Mark the surface for %1").arg(clipName), this);
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(displayFont(600, 21));
  layout->addWidget(heading);
  auto* hint = new QLabel(kd::tr("Drag the four corners onto the corners of a flat surface, for example a phone's "
                                 "screen or a sign. Drag inside to move all four. Kadrelino follows the surface forward "
                                 "and back through the clip, and the picture on top stays on it in perspective."),
                          this);
  hint->setWordWrap(true);
  hint->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(hint);
  view_ = new SurfacePickView(frame, start, this);
  layout->addWidget(view_, 0, Qt::AlignHCenter);
  auto* bottom = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("surfacePickStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setProperty("role", QStringLiteral("muted"));
  bottom->addWidget(status_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  follow_ = buttons->button(QDialogButtonBox::Ok);
  follow_->setText(kd::tr("Follow the Surface"));
  follow_->setObjectName(QStringLiteral("surfacePickFollow"));
  follow_->setProperty("primary", true);
  buttons->button(QDialogButtonBox::Cancel)->setText(kd::tr("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  bottom->addWidget(buttons);
  layout->addLayout(bottom);
  // Capturing this is fine because the view is a child of the dialog and is destroyed with it.
  view_->onChanged = [this]() { checkCorners(); };
  // onChanged fires only on a drag, so the starting corners are checked here, once status_ and
  // follow_ are set.
  checkCorners();
}

Quad SurfacePickDialog::corners() const { return view_->cornersNow(); }

// Walks the four pairs of neighbouring edges and wants a clockwise turn at each. Crossed corners
// mix the signs, an anticlockwise order makes them negative, and three corners in line or two on
// one spot give 0; all of these are refused. Using fractions instead of pixels does not matter, as
// stretching an axis by a positive factor keeps the sign.
void SurfacePickDialog::checkCorners() {
  const Quad q = view_->cornersNow();
  bool convex = true;
  for (int i = 0; i < 4 && convex; ++i)
    convex = cross(q[(i + 1) % 4] - q[i], q[(i + 2) % 4] - q[(i + 1) % 4]) > 0;
  status_->setText(convex ? kd::tr("Ready. The picture's corners go onto these in the same order, top left onto top "
                                   "left.")
                          : kd::tr("The corners cross. Put them round the surface in order: top left, top right, "
                                   "bottom right, bottom left."));
  follow_->setEnabled(convex);
}

}  // namespace kd

#include "moc_surface_pick_dialog.cpp"
