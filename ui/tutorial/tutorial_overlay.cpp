/*
 * Paints a dim layer over the window, leaves holes in it and draws animated cues on top.
 * setSpotlight stores the new spec and the old holes and starts a timer; each tick asks for a
 * repaint, and paintEvent turns the elapsed time of three clocks into glide, fade and pulse values
 * for paintInto. The timer stops itself once nothing moves. Painting depends only on the spec, the
 * old holes, the theme and those values, so renderImage can draw a chosen moment through the same
 * code.
 */
#include "ui/tutorial/tutorial_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/kit/theme.h"

namespace kd {
namespace {

// About 60 repaints a second while something moves.
constexpr int kTickMs = 16;
constexpr double kGlideMs = 300.0;
constexpr double kAppearMs = 200.0;
constexpr double kPulseMs = 1400.0;
constexpr double kDragMs = 1800.0;
const QColor kDim(0, 0, 0, 0x9e);

// Position and size are mixed separately and rounded to whole pixels: a left edge going from 100
// to 200 is at 150 when t is 0.5.
QRect blend(const QRect& from, const QRect& to, double t) {
  auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QRect(QPoint(mix(from.left(), to.left()), mix(from.top(), to.top())),
               QSize(mix(from.width(), to.width()), mix(from.height(), to.height())));
}

// Fast at first and slow at the end: half the time covers 0.875 of the way.
double easeOut(double t) { return 1 - (1 - t) * (1 - t) * (1 - t); }

// Where the drag demonstration stands at a share of its way: a curve rising above the straight line.
QPointF dragPoint(const QLine& line, double t) {
  // A quadratic curve whose control point is 60 above the higher end. The curve does not reach
  // that point: between level ends it rises 30 at the middle.
  const QPointF a = line.p1();
  const QPointF b = line.p2();
  const QPointF control((a.x() + b.x()) / 2, std::min(a.y(), b.y()) - 60);
  return (1 - t) * (1 - t) * a + 2 * (1 - t) * t * control + t * t * b;
}

// The ring round what to press, with a wider one fading out as it grows.
void paintPulsingRing(QPainter& p, const QRect& around, const QColor& accent, qint64 pulseMs) {
  const QRectF ring = QRectF(around).adjusted(-4, -4, 4, 4);
  p.setPen(QPen(accent, 2.5));
  p.drawRoundedRect(ring, 6, 6);
  // The phase runs from 0 to 1 and starts over. At 350 ms it is 0.25: the outer ring has grown by
  // 3.5 and its opacity is 0.6.
  const double phase = std::fmod(static_cast<double>(pulseMs), kPulseMs) / kPulseMs;
  QColor pulse = accent;
  pulse.setAlphaF(0.8 * (1 - phase));
  p.setPen(QPen(pulse, 2));
  const double grow = 14 * phase;
  p.drawRoundedRect(ring.adjusted(-grow, -grow, grow, grow), 6 + grow / 2, 6 + grow / 2);
}

// The mouse pointer riding on the dragged thing.
void paintRidingPointer(QPainter& p, QPointF at) {
  QPainterPath arrow;
  // Shifted from the centre so that the arrow's tip lies in the lower right part of the 60 by 28
  // clip.
  const QPointF c = at + QPointF(14, 6);
  arrow.moveTo(c);
  arrow.lineTo(c + QPointF(0, 17));
  arrow.lineTo(c + QPointF(4.5, 13));
  arrow.lineTo(c + QPointF(8, 20));
  arrow.lineTo(c + QPointF(10.5, 19));
  arrow.lineTo(c + QPointF(7, 12));
  arrow.lineTo(c + QPointF(12.5, 12));
  arrow.closeSubpath();
  p.setBrush(Qt::white);
  p.setPen(QPen(Qt::black, 1));
  p.drawPath(arrow);
}

// The dashed curve with its arrow head, and the dragged thing (a clip of the kind's colour) with the
// pointer travelling along it.
void paintDragHint(QPainter& p, const QLine& line, int dragKind, const QColor& accent, qint64 pulseMs) {
  QPainterPath curve;
  curve.moveTo(dragPoint(line, 0));
  for (int i = 1; i <= 32; ++i) curve.lineTo(dragPoint(line, i / 32.0));
  p.setPen(QPen(accent, 2, Qt::DashLine));
  p.drawPath(curve);
  const QPointF tip = dragPoint(line, 1.0);
  // The last twentieth of the curve gives the direction of the arrow head, so the head follows the
  // bend rather than the straight line.
  const QPointF before = dragPoint(line, 0.95);
  const double angle = std::atan2(tip.y() - before.y(), tip.x() - before.x());
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(tip - QPointF(std::cos(angle - 0.45), std::sin(angle - 0.45)) * 12);
  head.lineTo(tip - QPointF(std::cos(angle + 0.45), std::sin(angle + 0.45)) * 12);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawPath(head);

  // Each round takes 1800 ms and then jumps back to the start; at 900 ms the clip has covered
  // 0.875 of the curve's parameter.
  const double t = easeOut(std::fmod(static_cast<double>(pulseMs), kDragMs) / kDragMs);
  const QPointF at = dragPoint(line, t);
  const int role = dragKind == 1 ? ThemeRole::textClip
                   : dragKind == 2 ? ThemeRole::pictureClip : ThemeRole::videoClip;
  // A kind outside 0 to 2 gets no clip, just the pointer moving along the curve.
  if (dragKind >= 0 && dragKind <= 2) {
    p.setBrush(theme().at(static_cast<size_t>(role)));
    p.setPen(QPen(theme().at(ThemeRole::videoClipEdge), 1));
    p.drawRoundedRect(QRectF(at.x() - 30, at.y() - 14, 60, 28), 4, 4);
  }
  paintRidingPointer(p, at);
}

}  // namespace

TutorialOverlay::TutorialOverlay(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("tutorialOverlay"));
  // Clicks pass through to the window, so the user can do the step on the real controls.
  // setSpotlight turns this off for a blocking spec.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, &TutorialOverlay::onTick);
  if (window) {
    // A child widget does not follow its parent's size by itself; the filter lets eventFilter copy
    // each resize.
    window->installEventFilter(this);
    setGeometry(window->rect());
  }
  // Started once and not restarted by a new spec, so the pulse runs on evenly from step to step.
  pulseClock_.start();
  hide();
}

void TutorialOverlay::setSpotlight(const SpotlightSpec& spec, bool animate) {
  // Returning here also keeps a running glide from starting over when the same spec is handed in
  // again.
  if (spec == spec_) return;
  // Must come before spec_ is replaced, since the glide starts from the old spec's holes.
  previousHoles_ = animate ? spec_.holes : spec.holes;
  spec_ = spec;
  setAttribute(Qt::WA_TransparentForMouseEvents, !spec_.blocking);
  if (animate) {
    moveClock_.restart();
  } else {
    // An invalid clock counts as a finished glide, both in onTick and in paintEvent.
    moveClock_.invalidate();
  }
  if (!tick_.isActive() && (animate || spec_.ring || spec_.drag)) tick_.start();
  update();
}

void TutorialOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every showing fades in afresh, and the timer is needed for that even when the spec has no cue.
  appearClock_.restart();
  if (!tick_.isActive()) tick_.start();
}

bool TutorialOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // The resize is observed, not consumed, so the window still handles it.
  return QWidget::eventFilter(watched, event);
}

void TutorialOverlay::onTick() {
  const bool gliding = moveClock_.isValid() && moveClock_.elapsed() < kGlideMs;
  const bool appearing = appearClock_.isValid() && appearClock_.elapsed() < kAppearMs;
  const bool cueing = !spec_.blocking && (spec_.ring || spec_.drag);
  // A blocking spec paints no ring or drag, so it needs no ticks for them. The update below still
  // runs after the stop and paints the final state.
  if (!gliding && !appearing && !cueing) tick_.stop();
  update();
}

QImage TutorialOverlay::renderImage(qint64 pulseMs) const {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Glide and fade are passed as finished, so the time given affects nothing but the pulse and the
  // drag.
  paintInto(p, pulseMs, 1.0, 1.0);
  return image;
}

void TutorialOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double glide = moveClock_.isValid() ? std::min(moveClock_.elapsed() / kGlideMs, 1.0) : 1.0;
  const double appear = appearClock_.isValid() ? std::min(appearClock_.elapsed() / kAppearMs, 1.0) : 1.0;
  paintInto(p, pulseClock_.elapsed(), easeOut(glide), appear);
}

void TutorialOverlay::paintInto(QPainter& p, qint64 pulseMs, double glide, double appear) const {
  // Without antialiasing the neighbouring rectangles of the dimmed area meet without visible
  // seams.
  p.setRenderHint(QPainter::Antialiasing, false);
  QList<QRect> holes;
  for (int i = 0; i < spec_.holes.size(); ++i) {
    const QRect& to = spec_.holes.at(i);
    // Holes are paired by index. One with no predecessor appears in its place at once, and surplus
    // old ones vanish.
    holes.append(i < previousHoles_.size() && glide < 1.0 ? blend(previousHoles_.at(i), to, glide) : to);
  }
  // Subtracting from a region keeps overlapping holes clear and yields rectangles that do not
  // overlap, so no spot is dimmed twice.
  QRegion dimmed(rect());
  for (const QRect& hole : holes) dimmed -= QRegion(hole);
  QColor dim = kDim;
  dim.setAlphaF(kDim.alphaF() * appear);
  // Over what lies below: the overlay shares the window's backing store, so replacing pixels would
  // black out the window under it.
  for (const QRect& r : dimmed) p.fillRect(r, dim);

  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = theme().at(ThemeRole::accent);
  QColor edge = accent;
  edge.setAlpha(110);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(edge, 1));
  for (const QRect& hole : holes) p.drawRoundedRect(QRectF(hole).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  if (spec_.blocking) return;

  if (spec_.outline) {
    p.setPen(QPen(accent, 2));
    p.drawRoundedRect(QRectF(*spec_.outline).adjusted(-2, -2, 2, 2), 5, 5);
  }
  if (spec_.dropZone) {
    p.setPen(QPen(accent, 2, Qt::DashLine));
    QColor fill = accent;
    fill.setAlpha(36);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(*spec_.dropZone).adjusted(1, 1, -1, -1), 4, 4);
    // The pulsing ring sets a pen but no brush; without this reset it would be filled with the
    // drop zone's tint.
    p.setBrush(Qt::NoBrush);
  }
  if (spec_.ring) paintPulsingRing(p, *spec_.ring, accent, pulseMs);
  // Drawn last, so the travelling clip and pointer stay above the other cues.
  if (spec_.drag) paintDragHint(p, *spec_.drag, spec_.dragKind, accent, pulseMs);
}

}  // namespace kd

#include "moc_tutorial_overlay.cpp"
