// How the keyframe curve view paints itself: empty states, grid and labels, curves, playhead, keys,
// the active key's handles, the band and the focus frame.

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/clip.h"
#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "model/ops/keyframe_edits.h"
#include "ui/editors/curve_view.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

// The first of p, 2p, 5p, 10p (p a power of ten) that is at least d.
double niceStep(double d) {
  if (!(d >= 1e-12) || !std::isfinite(d)) return 1e-12;
  const double p = std::pow(10.0, std::floor(std::log10(d)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= d) return m * p;
  return 10 * p;
}

// Grid lines are counted, never accumulated until a bound: a step below the resolution of a huge
// value would otherwise never move it.
constexpr int kMaxGridLines = 200;

QPen pen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen p(color, width, style, Qt::SquareCap, Qt::BevelJoin);
  return p;
}

// Keeps the samples that a polyline within `tolerance` pixels of every sample needs. Samples run left
// to right, so the directions seen from the last kept point stay within a half turn; each dropped
// sample narrows the cone of directions the next segment may take (one pass, no recursion).
QPolygonF thinPolyline(const std::vector<QPointF>& samples, double tolerance) {
  QPolygonF out;
  if (samples.empty()) return out;
  out.append(samples.front());
  QPointF anchor = samples.front();
  double lo = -M_PI, hi = M_PI;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const QPointF p = samples[i];
    const double dx = p.x() - anchor.x(), dy = p.y() - anchor.y();
    const double d = std::hypot(dx, dy);
    if (d <= tolerance) continue;
    const double angle = std::atan2(dy, dx);
    if (angle < lo || angle > hi) {
      // The previous sample ends the segment; start a new cone there.
      anchor = samples[i - 1];
      out.append(anchor);
      lo = -M_PI;
      hi = M_PI;
      const double ex = p.x() - anchor.x(), ey = p.y() - anchor.y();
      const double e = std::hypot(ex, ey);
      if (e > tolerance) {
        const double a = std::atan2(ey, ex), w = std::asin(tolerance / e);
        lo = a - w;
        hi = a + w;
      }
      continue;
    }
    const double w = std::asin(tolerance / d);
    lo = std::max(lo, angle - w);
    hi = std::min(hi, angle + w);
  }
  if (out.back() != samples.back()) out.append(samples.back());
  return out;
}

}  // namespace

QString curveGridLabel(double v) { return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'g', 4); }

std::vector<double> curveGridValues(double vmin, double vmax) {
  std::vector<double> values;
  const double step = niceStep((vmax - vmin) / 5);
  const double first = std::floor(vmin / step);
  for (int i = 0; i < kMaxGridLines; ++i) {
    const double v = (first + i) * step;
    if (!(v <= vmax + 1e-12)) break;
    values.push_back(v);
  }
  return values;
}

std::vector<double> curveGridSeconds(double first, double last, double total, double fps, double plotWidth) {
  std::vector<double> seconds;
  const int columns = static_cast<int>(std::floor(plotWidth / 90));
  const double step = niceStep(total / fps / (columns <= 2 ? 2 : columns));
  const double k = std::floor(first / fps / step - 1e-9);
  for (int i = 0; i < kMaxGridLines; ++i) {
    const double s = (k + i) * step;
    if (!(fps * s <= last + 1e-6)) break;
    seconds.push_back(s);
  }
  return seconds;
}

void CurveView::paintGrid(QPainter& painter, double vmin, double vmax) const {
  const auto& colors = theme();
  const QRectF plot = plotRect();
  const KeyframeCurve* curve = currentCurve();
  const double scale = curve ? curve->displayScale : 1.0;
  const QString unit = curve ? curve->unit : QString();
  painter.setFont(uiFont(8));
  const double range = std::max(vmax - vmin, 1e-9);
  auto yOf = [&](double v) { return plot.top() + plot.height() - (v - vmin) / range * plot.height(); };

  for (double v : curveGridValues(vmin, vmax)) {
    const double y = yOf(v);
    painter.setPen(pen(colors[4], 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(colors[7]);
    painter.drawText(QRectF(0, y - 8, 54, 16), Qt::AlignRight | Qt::AlignVCenter, curveGridLabel(v * scale) + unit);
  }

  const Clip* c = clip();
  const FrameRate rate = document_->sequence().frameRate;
  const double fps = std::max(rate.den > 0 ? static_cast<double>(rate.num) / rate.den : 1.0, 1.0);
  double firstFrame = 0, lastFrame = 1, total = 2;
  if (viewEnd_ > viewStart_) {
    firstFrame = viewStart_;
    lastFrame = viewEnd_;
    total = viewEnd_ - viewStart_ + 1;
  } else if (c && c->duration - 1 > 1) {
    lastFrame = static_cast<double>(c->duration - 1);
    total = static_cast<double>(c->duration);
  }
  const QPen dotted = pen(colors[4], 1, Qt::DotLine);
  for (double s : curveGridSeconds(firstFrame, lastFrame, total, fps, plot.width())) {
    const double x = frameToX(fps * s);
    painter.setPen(dotted);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(colors[7]);
    painter.drawText(QRectF(x - 40, plot.bottom() + 4, 80, 16), Qt::AlignHCenter | Qt::AlignTop,
                     curveGridLabel(s) + QStringLiteral("s"));
  }
  painter.setPen(pen(colors[5], 1));
  painter.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
}

void CurveView::paintCurve(QPainter& painter, const KeyframeCurve& curve, double vmin, double vmax,
                           bool current) const {
  const Clip* c = clip();
  const KeyframeTrack* track = c ? keyframeTrack(*c, curve.params) : nullptr;
  if (!track) return;
  double lo = vmin, hi = vmax;
  if (!current) {
    lo = hi = track->front().value;
    for (const Keyframe& key : *track) {
      lo = std::min(lo, key.value);
      hi = std::max(hi, key.value);
    }
    const double p = std::max(0.25 * (hi - lo) + (hi - lo < 1e-9 ? 1.0 : 0.0), 1e-9);
    lo -= p;
    hi += p;
  }
  const QRectF plot = plotRect();
  const auto [f0, span] = visibleFrameRange();
  const int n = std::max(static_cast<int>(plot.width()), 2);
  // One sample per pixel column. The current curve is thinned to the points a line within a tenth of a
  // pixel of every sample needs: stroking every column of ten curves is what would make a paint slow.
  std::vector<QPointF> samples;
  samples.reserve(n + 1);
  for (int i = 0; i <= n; ++i) {
    const double f = f0 + i * span / n;
    const double y = plot.top() + plot.height() - (track->valueAt(f) - lo) / std::max(hi - lo, 1e-9) * plot.height();
    samples.emplace_back(frameToX(f), std::clamp(y, -1e6, 1e6));
  }
  QColor color = curve.color;
  if (!current) {
    // A reference curve is one segment per pixel column: the run of rows the curve crosses there, as
    // tall as the pen is wide beyond it. Runs of neighbouring columns never overlap, so none is
    // blended twice, and filling little rectangles keeps a translucent curve as cheap as an opaque one
    // (a translucent stroke costs about ten times as much).
    color.setAlpha(90);
    constexpr double kHalfPen = 0.6;
    std::vector<QRectF> runs;
    runs.reserve(samples.size());
    for (std::size_t i = 1; i < samples.size(); ++i) {
      const QPointF a = samples[i - 1], b = samples[i];
      const double top = std::clamp(std::min(a.y(), b.y()), -2.0, height() + 2.0) - kHalfPen;
      const double bottom = std::clamp(std::max(a.y(), b.y()), -2.0, height() + 2.0) + kHalfPen;
      runs.emplace_back(QPointF(a.x(), top), QPointF(b.x(), bottom));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(runs.data(), static_cast<int>(runs.size()));
    painter.setBrush(Qt::NoBrush);
    return;
  }
  const QPolygonF line = thinPolyline(samples, 0.08);
  // Drawn as separate segments with square caps: the raster engine then fills each segment directly
  // instead of stroking one long outline, which is many times faster for a wide antialiased pen.
  std::vector<QLineF> segments;
  segments.reserve(line.size());
  for (qsizetype i = 1; i < line.size(); ++i) segments.emplace_back(line[i - 1], line[i]);
  painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawLines(segments.data(), static_cast<int>(segments.size()));
}

void CurveView::paintKeys(QPainter& painter) const {
  const KeyframeTrack* track = currentTrack();
  const KeyframeCurve* curve = currentCurve();
  if (!track || !curve) return;
  const auto& colors = theme();
  const int a = activeKeyIndex();
  if (a >= 0) {
    const QPointF keyAt = *keyPoint(activeKey_);
    for (const auto& [segment, first] : {std::pair{a - 1, false}, std::pair{a, true}}) {
      const std::optional<QPointF> handle = handlePoint(segment, first);
      if (!handle) continue;
      const bool custom = track->keys[segment].easing == Easing::Bezier;
      painter.setPen(custom ? pen(colors[6], 1) : pen(colors[7], 1, Qt::DashLine));
      painter.drawLine(keyAt, *handle);
      painter.setPen(pen(colors[9], 1.5));
      painter.setBrush(custom ? colors[9] : colors[3]);
      painter.drawEllipse(QRectF(handle->x() - 5, handle->y() - 5, 10, 10));
    }
  }
  // Keys off the plot, and keys within two pixels of the key drawn just before, are passed over: a long
  // track has many keys per pixel column and the diamonds would only cover each other. Unselected keys
  // are copies of one prepared diamond.
  const QColor keyFill = curve->color.lighter(115);
  const qreal dpr = painter.device()->devicePixelRatioF();
  constexpr int kSpriteHalf = 8;
  if (keySprite_.isNull() || keySpriteColor_ != keyFill || keySprite_.devicePixelRatio() != dpr) {
    keySprite_ = QPixmap(QSize(2 * kSpriteHalf, 2 * kSpriteHalf) * dpr);
    keySprite_.setDevicePixelRatio(dpr);
    keySprite_.fill(Qt::transparent);
    QPainter sprite(&keySprite_);
    sprite.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kSpriteHalf, kSpriteHalf);
    const QPointF diamond[] = {{c.x(), c.y() - 6}, {c.x() + 6, c.y()}, {c.x(), c.y() + 6}, {c.x() - 6, c.y()}};
    sprite.setPen(pen(colors[0], 1.4));
    sprite.setBrush(keyFill);
    sprite.drawPolygon(diamond, 4, Qt::OddEvenFill);
    keySpriteColor_ = keyFill;
  }
  const QRectF visible = QRectF(52, 0, width() - 60, height() - 18).adjusted(-8, -8, 8, 8);
  // Only the keys whose frames fall inside the visible columns (a frame's margin each side) are
  // looked at: a zoomed-in view of a long track shows few of them.
  auto first = track->begin(), end = track->end();
  if (xToFrame(visible.right()) > xToFrame(visible.left())) {
    const double from = std::floor(xToFrame(visible.left())) - 1, to = std::ceil(xToFrame(visible.right())) + 1;
    first = std::lower_bound(track->begin(), track->end(), from,
                             [](const Keyframe& key, double frame) { return static_cast<double>(key.frame) < frame; });
    end = std::upper_bound(first, track->end(), to,
                           [](double frame, const Keyframe& key) { return frame < static_cast<double>(key.frame); });
  }
  QPointF last(-1e9, -1e9);
  for (auto it = first; it != end; ++it) {
    const Keyframe& key = *it;
    const QPointF p(frameToX(static_cast<double>(key.frame)), valueToY(key.value));
    if (!visible.contains(p)) continue;
    const bool isActive = hasActive_ && key.frame == activeKey_;
    const bool isSelected = selection_.count(key.frame) > 0;
    if (!isActive && !isSelected) {
      if (std::abs(p.x() - last.x()) < 2 && std::abs(p.y() - last.y()) < 2) continue;
      last = p;
      painter.drawPixmap(QPointF(p.x() - kSpriteHalf, p.y() - kSpriteHalf), keySprite_);
      continue;
    }
    const double r = isActive ? 7 : 6;
    const QPointF diamond[] = {{p.x(), p.y() - r}, {p.x() + r, p.y()}, {p.x(), p.y() + r}, {p.x() - r, p.y()}};
    painter.setPen(pen(isSelected ? QColor(Qt::white) : colors[0], 1.4));
    painter.setBrush(isSelected ? colors[9] : keyFill);
    painter.drawPolygon(diamond, 4, Qt::OddEvenFill);
  }
}

void CurveView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = theme();
  painter.fillRect(rect(), colors[3]);
  const Clip* c = clip();
  const QRectF textRect(24, 0, width() - 49, height());
  if (!c || !currentTrack()) {
    painter.setPen(colors[7]);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap,
                     !c ? kd::tr("Select a clip on the timeline to see its keyframe curves.")
                        : kd::tr("This clip has no keyframes yet. Set some with the diamonds in the inspector or an "
                             "animation on its Animation page, then shape them here."));
    return;
  }
  // One look-up of the ranges for the whole paint.
  beginMappingScope();
  const auto [vmin, vmax] = visibleValueRange();
  paintGrid(painter, vmin, vmax);
  painter.save();
  painter.setClipRect(QRectF(52, 0, width() - 60, height() - 18));
  for (int i = 0; i < static_cast<int>(curves_.size()); ++i)
    if (i != currentIndex_) paintCurve(painter, curves_[i], vmin, vmax, false);
  paintCurve(painter, *currentCurve(), vmin, vmax, true);
  if (playhead_ >= c->start && playhead_ < c->start + c->duration) {
    const double x = frameToX(static_cast<double>(playhead_ - c->start));
    painter.setPen(pen(colors[9], 1));
    painter.drawLine(QPointF(x, 8), QPointF(x, height() - 26));
  }
  paintKeys(painter);
  if (dragMode_ == band && band_.width() != 0 && band_.height() != 0) {
    const QRectF r = band_.normalized();
    QColor fill = colors[9];
    fill.setAlpha(40);
    painter.fillRect(r, fill);
    painter.setPen(pen(colors[9], 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
  }
  painter.restore();
  if (hasFocus()) {
    painter.setPen(pen(colors[5], 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  }
  endMappingScope();
}

}  // namespace kd
