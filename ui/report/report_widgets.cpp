/*
 * Two widgets that draw themselves from a few numbers, without images. The stars keep the rating
 * and the star under the pointer in separate fields, and painting prefers the pointer's; a press
 * changes neither field but calls the owner back, and the rating moves only through setRating. The
 * check mark stores no progress: showing it restarts a clock and a timer, the timer merely asks
 * for repaints, and each repaint works out its stage from the clock.
 */
#include "ui/report/report_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr int kStarCell = 34;
constexpr int kStars = 5;
constexpr double kDoneSeconds = 0.6;

QPen markPen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

}  // namespace

ReportStars::ReportStars(std::function<void(int)> chosen, QWidget* parent)
    : QWidget(parent), chosen_(std::move(chosen)) {
  setFixedSize(kStarCell * kStars, kStarCell);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(kd::tr("Stars"));
}

ReportStars::~ReportStars() = default;

// The clamp matters while a button is held, since the pointer can then leave the widget. x = 70
// gives 70 / 34 = 2, so star 3; x = 170 would give 6 and becomes 5.
int ReportStars::starAt(double x) {
  return std::clamp(int(x / kStarCell) + 1, 1, kStars);
}

void ReportStars::setRating(int rating) {
  rating_ = std::clamp(rating, 0, kStars);
  update();
}

void ReportStars::mousePressEvent(QMouseEvent* event) {
  const int star = starAt(event->position().x());
  if (chosen_) chosen_(star == rating_ ? 0 : star);
}

void ReportStars::mouseMoveEvent(QMouseEvent* event) {
  hovered_ = starAt(event->position().x());
  update();
}

void ReportStars::leaveEvent(QEvent*) {
  hovered_ = 0;
  update();
}

void ReportStars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int lit = hovered_ > 0 ? hovered_ : rating_;
  for (int i = 0; i < kStars; ++i) {
    const QPointF centre(17 + kStarCell * i, 17);
    QPainterPath star;
    for (int j = 0; j < 10; ++j) {
      // Ten corners, 36 degrees apart, alternate between the outer and inner radius. Subtracting a
      // quarter turn puts the first one at the top, because y grows downwards.
      const double angle = j * M_PI / 5 - M_PI / 2;
      const double radius = j % 2 == 0 ? 13.6 : 5.78;
      const QPointF point = centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
      if (j == 0)
        star.moveTo(point);
      else
        star.lineTo(point);
    }
    star.closeSubpath();
    const QColor color = theme()[i < lit ? ThemeRole::accent : ThemeRole::lineStrong];
    painter.setPen(markPen(color, 1.5));
    painter.setBrush(i < lit ? QBrush(color) : Qt::NoBrush);
    painter.drawPath(star);
  }
}

ReportDoneMark::ReportDoneMark(QWidget* parent) : QWidget(parent) {
  setFixedSize(72, 72);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this]() {
    update();
    // The repaint is requested before this test, so the tick that finds the time over still draws
    // the finished mark.
    if (elapsed_.elapsed() >= qint64(kDoneSeconds * 1000)) timer_.stop();
  });
}

ReportDoneMark::~ReportDoneMark() = default;

void ReportDoneMark::showEvent(QShowEvent*) {
  elapsed_.restart();
  timer_.start();
}

void ReportDoneMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = elapsed_.isValid() ? std::clamp(elapsed_.elapsed() / 1000.0 / kDoneSeconds, 0.0, 1.0) : 1.0;
  // Fast at first, then slowing down: halfway through the time, t = 0.5 gives p = 1 - 0.125 =
  // 0.875.
  const double p = 1 - std::pow(1 - t, 3);
  painter.setPen(markPen(theme()[ThemeRole::success], 3));
  painter.setBrush(Qt::NoBrush);
  // Qt's angles run counter-clockwise in sixteenths of a degree: a negative span runs clockwise.
  painter.drawArc(rect().adjusted(4, 4, -4, -4), 90 * 16, -int(360 * 16 * std::min(1.0, 1.6 * p)));
  // The tick starts once p passes 0.35, while the circle closes at p = 0.625; by then q = 0.275 /
  // 0.65, so about 42 % of the tick is drawn.
  const double q = std::min(1.0, (p - 0.35) / 0.65);
  if (q <= 0) return;
  QPainterPath tick;
  tick.moveTo(22, 37);
  tick.lineTo(32, 47);
  tick.lineTo(51, 27);
  QPainterPath drawn;
  for (int i = 0; i <= 24; ++i) {
    const QPointF point = tick.pointAtPercent(i * q / 24);
    if (i == 0)
      drawn.moveTo(point);
    else
      drawn.lineTo(point);
  }
  painter.drawPath(drawn);
}

}  // namespace kd

#include "moc_report_widgets.cpp"
