#pragma once

// Small shared pieces of the element painters: easing curves, the heartbeat pulse, colours with an
// alpha, pens and the shadow and word calls every painter repeats. Header-only, pure functions.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>

#include "render/titles/element_catalogue.h"
#include "render/titles/element_drawing.h"

namespace kd::element_paint {

inline double clamp01(double x) {
  return std::clamp(x, 0.0, 1.0);
}
inline double fract(double x) {
  return std::fmod(x, 1.0);
}
inline double easeOut(double x) {
  return 1 - std::pow(1 - clamp01(x), 3);
}
// The integer part of x, bounded so that a conversion to an integer cannot overflow.
inline double whole(double x) {
  return std::isfinite(x) ? std::trunc(std::clamp(x, -1e15, 1e15)) : 0.0;
}
inline double easeInOut(double x) {
  const double c = clamp01(x);
  return c < 0.5 ? 4 * c * c * c : 1 - std::pow(2 - 2 * c, 3) / 2;
}
// Draw-in progress: 0 until the delay, then an ease-out to 1 over the length.
inline double drawIn(double t, double delay, double length) {
  return easeOut((t - delay) / length);
}
// Ease-out-back: 0 at 0, overshooting to about 1.10, 1 at 1.
inline double backOut(double x) {
  if (!(x > 0)) return 0.0;  // the curve is 2.2e-16 at 0 in doubles; nothing must show there
  const double c = clamp01(x) - 1;
  return 1 + 2.70158 * c * c * c + 1.70158 * c * c;
}
// A double beat over one period: full at a tenth of it, 70 % at three tenths.
inline double heartbeat(double phase) {
  const double a = 14 * (phase - 0.3), b = 14 * (phase - 0.1);
  return std::max(0.7 * std::exp(-a * a), std::exp(-b * b));
}
inline double heartbeat(double t, double period) {
  return heartbeat(std::fmod(t, period) / period);
}

// The colour's red, green and blue with the alpha's integer part; out of range leaves it invalid,
// which fills nothing.
inline QColor withAlpha(const QColor& c, double alpha) {
  const int a = int(alpha);
  if (a < 0 || a > 255) return QColor();
  QColor out = c.toRgb();
  out.setAlpha(a);
  return out;
}
// The colour with its alpha set to a fraction, clamped to 0..1.
inline QColor withAlphaF(const QColor& c, double fraction) {
  QColor out = c.toRgb();
  out.setAlphaF(float(std::isfinite(fraction) ? clamp01(fraction) : 0.0));
  return out;
}
inline double noise(qint64 a, qint64 b) {
  return elementNoise(quint32(a), quint32(b));
}
inline QColor black(double alpha) {
  return withAlpha(QColor(0, 0, 0), alpha);
}
inline QColor white(double alpha) {
  return withAlpha(QColor(255, 255, 255), alpha);
}
inline QColor ink() {
  return QColor(24, 24, 32);
}

inline QPen pen(const QColor& c, double width, Qt::PenCapStyle cap = Qt::RoundCap,
                Qt::PenJoinStyle join = Qt::RoundJoin, Qt::PenStyle style = Qt::SolidLine) {
  QPen p(QBrush(c), width, style, cap, join);
  return p;
}
inline QPen roundPen(const QColor& c, double width) {
  return pen(c, width, Qt::RoundCap, Qt::RoundJoin);
}
inline QPen plainPen(const QColor& c, double width) {
  return pen(c, width, Qt::SquareCap, Qt::BevelJoin);
}

inline QPainterPath roundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
  return path;
}
inline QPainterPath ellipse(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  return path;
}
inline QPainterPath polygon(std::initializer_list<QPointF> points, bool closed = true) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& p : points) {
    if (first)
      path.moveTo(p);
    else
      path.lineTo(p);
    first = false;
  }
  if (closed) path.closeSubpath();
  return path;
}

inline void shadow(QPainter& painter, const QPainterPath& path, double drop = 6, int alpha = 90) {
  drawPathShadow(painter, path, QPointF(0, drop), alpha);
}

inline void words(QPainter& painter, const QString& text, const QRectF& rect, const QColor& fill,
                  const QColor& outline, double px, double outlineWidth, int weight, bool italic) {
  drawFittedText(painter, rect, text, fill, outline, italic, px, outlineWidth, weight);
}
inline void plainWords(QPainter& painter, const QString& text, const QRectF& rect, const QColor& fill,
                       double px, int weight, bool italic = false) {
  drawFittedText(painter, rect, text, fill, QColor(), italic, px, 0, weight);
}

}  // namespace kd::element_paint
