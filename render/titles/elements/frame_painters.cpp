// The full-frame painters (camera viewfinder, cinema bars, colour flow, neon grid and the hidden clip
// placeholder) and the second catalogue part. They lay everything out from the drawing space W x H,
// whose shorter side is 1080, so one layout serves landscape, portrait and square canvases.

#include <QLinearGradient>
#include <QRadialGradient>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

using namespace element_paint;

// Paints pictures that span the whole canvas, placing their parts by fractions of its width and
// height or by fixed distances from its edges and centre. The viewfinder, bars and placeholder lay
// marks or panels over it, while the colour flow and grid first fill it and then add translucent
// layers, so their fills must come first. Movement depends on context.time alone;
// viewfinderTimecode turns that same time into the viewfinder's counter.
QString viewfinderTimecode(double seconds) {
  // Non-finite time becomes 0 and the rest is bounded, because converting a value outside the
  // qint64 range is undefined. For 75.5 s the result is 00:01:15:15, the half second being 15
  // frames.
  const double t = std::isfinite(seconds) ? std::clamp(seconds, -1e12, 1e12) : 0.0;
  const qint64 d = qint64(t);
  const int frames = int(fract(t) * 30);
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return QStringLiteral("00:") + two(d / 60) + QLatin1Char(':') + two(d % 60) + QLatin1Char(':') +
         two(frames);
}

void paintCameraViewfinder(QPainter& painter, const ElementContext& context) {
  const double W = context.size.width(), H = context.size.height();
  painter.setBrush(Qt::NoBrush);
  // Two passes over the same lines: black 10 wide, then white 6 wide, leaving a dark edge of 2 on
  // either side. The alpha test picks the width, so the two alphas must stay on opposite sides of
  // 200.
  for (const QColor& colour : {black(110), white(235)}) {
    painter.setPen(plainPen(colour, colour.alpha() < 200 ? 10 : 6));
    struct Corner {
      // dx and dy are signs pointing into the frame, so one pair of lines serves all four corners.
      double x, y, dx, dy;
    };
    for (const Corner& k : {Corner{60, 60, 1, 1}, Corner{W - 60, 60, -1, 1}, Corner{60, H - 60, 1, -1},
                            Corner{W - 60, H - 60, -1, -1}}) {
      painter.drawLine(QPointF(k.x, k.y), QPointF(k.x + 110 * k.dx, k.y));
      painter.drawLine(QPointF(k.x, k.y), QPointF(k.x, k.y + 110 * k.dy));
    }
    painter.drawLine(QPointF(W / 2 - 30, H / 2), QPointF(W / 2 + 30, H / 2));
    painter.drawLine(QPointF(W / 2, H / 2 - 30), QPointF(W / 2, H / 2 + 30));
  }
  painter.setPen(Qt::NoPen);
  // The dot is lit for the first 0.6 s of each second; a fully transparent brush hides it for the
  // rest.
  painter.setBrush(fract(context.time) < 0.6 ? context.color : black(0));
  painter.drawEllipse(QRectF(94, 104, 32, 32));
  words(painter, QStringLiteral("REC"), QRectF(136, 96, 90, 48), Qt::white, black(120), 38, 2, 900, false);
  words(painter, viewfinderTimecode(context.time), QRectF(W - 390, 96, 280, 48), Qt::white, black(120), 36, 2,
        600, false);
  painter.setPen(plainPen(Qt::white, 4));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(roundedRect(QRectF(W - 190, H - 140, 76, 34), 5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(W - 112, H - 130, 6, 14));
  for (const double m : {0.0, 22.0, 44.0}) painter.drawRect(QRectF(W - 184 + m, H - 134, 17, 22));
}

void paintCinemaBars(QPainter& painter, const ElementContext& context) {
  const double W = context.size.width(), H = context.size.height();
  // Bars leave a 2.39:1 picture: at 1920 x 1080 each grows to about 138, passing 69 at 0.4 s. A
  // frame already that wide gives 0 and draws nothing.
  const double h = std::max(0.0, (H - W / 2.39) / 2) * easeInOut(context.time / 0.8);
  if (!(h > 0)) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawRect(QRectF(0, 0, W, h));
  painter.drawRect(QRectF(0, H - h, W, h));
}

void paintColorFlow(QPainter& painter, const ElementContext& context) {
  const double W = context.size.width(), H = context.size.height(), t = context.time;
  const QColor& c = context.color;
  const QRectF all(0, 0, W, H);
  painter.fillRect(all, c.darker(420));
  const int hue = c.hsvHue();
  // Qt reports hue -1 for greys, and adding an offset can pass 359, so the hue is wrapped to the 0
  // to 359 that fromHsv accepts: 350 + 40 becomes 30.
  const QColor clouds[] = {c, c.lighter(150), QColor::fromHsv(((hue + 40) % 360 + 360) % 360, 200, 230, 255),
                           QColor::fromHsv(((hue + 320) % 360 + 360) % 360, 200, 200, 255)};
  const double R = 0.55 * std::max(W, H);
  for (int i = 0; i < 4; ++i) {
    // Speeds and phases differ by cloud and axis, so the pattern is slow to repeat. Centres stay
    // between 12 and 88 % of the width and 14 and 86 % of the height.
    const QPointF centre((0.5 + 0.38 * std::sin((0.07 * i + 0.21) * t + 1.7 * i)) * W,
                         (0.5 + 0.36 * std::cos((0.05 * i + 0.17) * t + 2.3 * i)) * H);
    QRadialGradient cloud(centre, R);
    QColor inner = clouds[i], outer = clouds[i];
    inner.setAlpha(150);
    outer.setAlpha(0);
    cloud.setColorAt(0, inner);
    cloud.setColorAt(1, outer);
    painter.fillRect(all, cloud);
  }
}

void paintNeonGrid(QPainter& painter, const ElementContext& context) {
  const double W = context.size.width(), H = context.size.height(), t = context.time;
  const QColor& c = context.color;
  const double y0 = 0.55 * H;
  QLinearGradient sky(0, 0, 0, y0);
  sky.setColorAt(0, QColor(10, 6, 30));
  sky.setColorAt(1, c.darker(250));
  painter.fillRect(QRectF(0, 0, W, y0), sky);
  painter.fillRect(QRectF(0, y0, W, H - y0), QColor(6, 4, 18));
  QRadialGradient sun(QPointF(W / 2, y0), 0.35 * H);
  sun.setColorAt(0, c.lighter(140));
  sun.setColorAt(0.4, withAlpha(c, 120));
  sun.setColorAt(1, black(0));
  painter.fillRect(QRectF(0, 0, W, H), sun);
  painter.setPen(plainPen(c, 3));
  const double o = painter.opacity();
  const double ph = fract(0.8 * t);
  for (int i = 0; i < 14; ++i) {
    const double a = (i + ph) / 14;
    // Squaring a crowds the lines towards the horizon, as in perspective: at H = 1080, a = 0.5
    // lies at 715.5, only a quarter of the way down the floor. When ph wraps to 0, each line takes
    // over the place its neighbour reached, so the motion shows no jump.
    const double y = y0 + (H - y0) * a * a;
    painter.setOpacity(o * (0.25 + 0.75 * a));
    painter.drawLine(QPointF(0, y), QPointF(W, y));
  }
  // The fading above changed the opacity line by line; without this the upright lines would keep
  // the last value.
  painter.setOpacity(o);
  for (int i = -12; i <= 12; ++i)
    painter.drawLine(QPointF(W / 2 + 0.02 * i * W, y0), QPointF(W / 2 + 0.18 * i * W, H));
}

void paintClipPlaceholder(QPainter& painter, const ElementContext& context) {
  const double W = context.size.width(), H = context.size.height();
  const QColor& c = context.color;
  if (W > 0 && H > 0) {
    // The drawing space is at most a few thousand units a side, so the square count stays small.
    int r = 0;
    for (double y = 0; y < H; y += 60, ++r) {
      int col = 0;
      for (double x = 0; x < W; x += 60, ++col)
        painter.fillRect(QRectF(x, y, 60, 60), (col + r) % 2 ? QColor(52, 56, 64) : QColor(44, 48, 55));
    }
  }
  painter.setPen(pen(withAlpha(c, 170), 8, Qt::FlatCap, Qt::BevelJoin, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the pen's width of 8, so the border's outer edge meets the frame's edge instead
  // of being cut off.
  painter.drawRect(QRectF(4, 4, W - 8, H - 8));
  const QRectF card(0.5 * W - 190, 0.66 * H - 115, 380, 230);
  painter.setPen(pen(withAlpha(c, 170), 6, Qt::RoundCap, Qt::BevelJoin, Qt::DashLine));
  painter.setBrush(black(90));
  painter.drawPath(roundedRect(card, 26));
  const double k = 1 + 0.05 * std::sin(3 * context.time);
  painter.save();
  // The icon pulses by 5 % about its own centre, 30 above the card's; the restore keeps the
  // caption below from pulsing too.
  painter.translate(0.5 * W, 0.66 * H - 30);
  painter.scale(k, k);
  painter.setPen(roundPen(Qt::white, 8));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(roundedRect(QRectF(-70, -45, 140, 90), 12));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(polygon({{-18, -24}, {28, 0}, {-18, 24}}));
  painter.restore();
  // The caption box starts 82 above the card's bottom and is 50 high, leaving 32 beneath it and 16
  // at either side.
  plainWords(painter, context.text, QRectF(card.x() + 16, card.y() + 230 - 82, 380 - 32, 50), Qt::white, 36,
             700);
}

}  // namespace kd
