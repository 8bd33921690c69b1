// VS Split: a crackling diagonal splits the frame into halves tinted in the colour and its
// complement, and a VS badge slams into the middle.

#include <QLinearGradient>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"

namespace kd {

using namespace element_paint;

// Paints in layers from back to front: the two tints, the crackle along their border, then the
// badge. The first 0.35 s bring in the tints and open the crackle, and the badge lands between
// 0.15 and 0.45 s. All places derive from context.size, and the second colour comes from
// vsComplement, so one chosen colour sets the whole look.
QColor vsComplement(const QColor& color) {
  const QColor hsv = color.toHsv();
  // Qt gives hue -1 for greys, black and white, which have no opposite; they get a fixed blue.
  if (hsv.hsvHue() < 0) return QColor(0x28, 0x78, 0xff);
  // Hue 300 turns into 480 % 360 = 120. The floors for saturation and value keep the other half
  // colourful when the chosen colour is pale or dark.
  return QColor::fromHsv((hsv.hsvHue() + 180) % 360, std::max(hsv.hsvSaturation(), 150),
                         std::max(hsv.value(), 180), 255)
      .toRgb();
}

void paintVsSplit(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const double k = easeOut(t / 0.35);
  const QColor A = context.color.toRgb(), B = vsComplement(context.color);
  const QPointF top(w / 2 + 0.12 * h, 0), bottom(w / 2 - 0.12 * h, h);
  painter.setPen(Qt::NoPen);
  for (const auto& [colour, x] : {std::pair<QColor, double>{A, 0.0}, std::pair<QColor, double>{B, w}}) {
    // Runs from the half's outer edge to the middle; past w / 2 the gradient keeps its last
    // colour, which covers the part up to the slanted border.
    QLinearGradient tint(x, 0, w / 2, 0);
    tint.setColorAt(0, withAlphaF(colour, 0.42 * k));
    tint.setColorAt(1, withAlphaF(colour, 0.1 * k));
    painter.setBrush(tint);
    painter.drawPath(polygon({{x, 0}, top, bottom, {x, h}}));
  }
  const QPointF m = bottom - top;
  const double length = std::hypot(m.x(), m.y());
  // Unit normal of the diagonal; a frame of height 0 would otherwise divide by zero.
  const QPointF n = length > 0 ? QPointF(m.y(), -m.x()) / length : QPointF(1, 0);
  // Steps 14 times a second and feeds the noise, so the crackle jumps instead of gliding.
  const qint64 T = qint64(whole(14 * t));
  QPointF q[17];
  QPainterPath crackle;
  for (int i = 0; i <= 16; ++i) {
    // Both ends stay on the diagonal, so the crackle meets the corners of the tints.
    const double o = i == 0 || i == 16 ? 0.0 : (noise(T, i) - 0.5) * 0.05 * h;
    q[i] = top + (i / 16.0) * m + o * n;
    if (i == 0)
      crackle.moveTo(q[i]);
    else
      crackle.lineTo(q[i]);
  }
  for (int c = 30; c <= 34; ++c) {
    // Noise from 0 to 1 gives index 1 to 16, inside q. The offsets 10 and 20 give side and length
    // noise of their own.
    const QPointF start = q[int(whole(15 * noise(T, c))) + 1];
    const double side = noise(T, c + 10) > 0.5 ? 1.0 : -1.0;
    crackle.moveTo(start);
    crackle.lineTo(start + side * (0.03 + 0.04 * noise(T, c + 20)) * h * n + 0.02 * m);
  }
  painter.save();
  // Opens from the middle both ways: at k = 0.5 and h = 1080 it covers 270 to 811.
  painter.setClipRect(QRectF(0, (0.5 - 0.5 * k) * h, w, k * h + 1), Qt::IntersectClip);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(roundPen(withAlpha(A, 70), 40));
  painter.drawPath(crackle);
  painter.setPen(roundPen(withAlpha(B, 120), 18));
  painter.drawPath(crackle);
  painter.setPen(roundPen(Qt::white, 6));
  painter.drawPath(crackle);
  painter.restore();
  const double e0 = (t - 0.15) / 0.3;
  if (e0 < 0) return;
  const double e = e0 > 1 ? 1.0 : easeOut(e0);
  if (!(e > 0)) return;
  // Starts as the badge lands, fading within about half a second.
  const double shake = t > 0.45 ? 10 * std::sin(70 * t) * std::exp(-8 * (t - 0.45)) : 0.0;
  const double M = std::min(w, h);
  painter.save();
  painter.setOpacity(painter.opacity() * e);
  painter.translate(w / 2 + shake, h / 2);
  // Shrinks from 3.2 times its size to 1 while the opacity rises.
  const double s = 1 + 2.2 * (1 - e);
  painter.scale(s, s);
  painter.rotate(-8);
  painter.setPen(plainPen(A, 8));
  painter.setBrush(QColor(0x12, 0x12, 0x18));
  painter.drawPath(starPath(14, 0.26 * M, 0.17 * M));
  words(painter, context.text, QRectF(-0.22 * M, -0.14 * M, 0.44 * M, 0.28 * M), Qt::white, B, 0.24 * M, 8,
        900, true);
  painter.restore();
}

}  // namespace kd
