/*
 * Paints drifting fog, tumbling confetti and glowing dust over a picture. Each particle's place,
 * size and colour is worked out anew from its index, the effect's values and the time in seconds,
 * so these functions carry nothing from one frame to the next. Positions move with time and wrap
 * around, which keeps the number of particles constant. Each effect creates its PaintedAlphaGuard
 * before a painter opens on the picture and calls restore once that painter has ended; that order
 * has to stay.
 */
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/pack_frame.h"
#include "render/pixel_math.h"

namespace kd {

namespace {

// x wrapped into [0, m), negative x included.
double wrapped(double x, double m) {
  // fmod keeps the sign of x, so a negative remainder is lifted by one period: wrapped(-0.5, 1.4)
  // has remainder -0.5 and gives 0.9.
  const double r = std::fmod(x, m);
  return r < 0.0 ? r + m : r;
}

double clamp01(double x) {
  // NaN fails both comparisons and comes out as NaN, so callers have to test for it.
  return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Particle counts are capped, so a value handed in from outside cannot make the loop unbounded.
int particleCount(double perUnit, double amount, double cap) {
  return static_cast<int>(clampFinite(perUnit * amount, 0.0, cap));
}

}  // namespace

QSize fogLayerSize(QSize picture) {
  // An eighth of each side, but at least 8: 640 x 360 gives 80 x 45, and a side of 71 gives 8.
  return {picture.width() >= 72 ? picture.width() / 8 : 8, picture.height() >= 72 ? picture.height() / 8 : 8};
}

void applyFog(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  const QSize size = fogLayerSize(picture.size());
  const double w = size.width(), h = size.height();
  const double t = pack1Seconds(context);
  const double drift = packNumber(values, "wind");
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    // The inner scope ends the painter before blurImage changes the layer's pixels.
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (std::uint32_t i = 0; i < 26; ++i) {
      const double start = particleUnit(i, 0x7F4A7C18u);
      const double travelled = (0.01 + 0.03 * particleUnit(i, 0x7F4A7C17u)) * t;
      // Negative wind makes the sum fall with time, and wrapped brings it back into 0..1.4. The
      // bank's middle therefore runs between -0.2 and 1.34 layer widths.
      const double q = wrapped(drift * travelled + start + 2.0, 1.4);
      const double x = q * w * 1.1 - 0.2 * w;
      const double y = h * (0.35 + 0.6 * particleUnit(i, 0x7F4A7C1Au));
      const double v = w * (0.15 + 0.25 * particleUnit(i, 0x7F4A7C1Cu));
      QRadialGradient bank(QPointF(x, y), v);
      bank.setColorAt(0.0, QColor(235, 238, 242, 120));
      bank.setColorAt(1.0, QColor(235, 238, 242, 0));
      painter.setBrush(bank);
      painter.drawEllipse(QRectF(x - v, y - 0.55 * v, 2.0 * v, 1.1 * v));
    }
  }
  blurImage(layer, 3.0);
  const double density = clamp01(packNumber(values, "density"));
  // Written as a negation so that a NaN density returns here too, before the picture is touched.
  if (!(density > 0.0)) return;
  PaintedAlphaGuard alpha(picture);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The opacity applies to the finished layer, so overlapping banks keep their relative
    // thickness at any density.
    painter.setOpacity(density);
    painter.drawImage(QRectF(picture.rect()), layer, QRectF(layer.rect()));
  }
  alpha.restore();
}

void applyConfetti(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  static constexpr std::array<QRgb, 6> kPalette = {qRgb(255, 72, 88),  qRgb(255, 196, 40), qRgb(60, 200, 120),
                                                   qRgb(70, 150, 255), qRgb(190, 90, 255), qRgb(255, 255, 255)};
  const int n = particleCount(320.0, packNumber(values, "amount"), 1000.0);
  if (n == 0) return;
  const double W = picture.width(), H = picture.height(), t = pack1Seconds(context);
  PaintedAlphaGuard alpha(picture);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    const auto u = [i](std::uint32_t salt) { return particleUnit(std::uint32_t(i), salt); };
    // The path is 1.2 heights long and starts 0.1 above the picture, so a piece jumps back to the
    // top only after its middle is 0.1 below the bottom edge.
    const double y =
        std::fmod((0.18 + 0.2 * u(0x7F4A7C18u)) * H * t + 1.2 * H * u(0x7F4A7C1Au), 1.2 * H) - 0.1 * H;
    const double x = u(0x7F4A7C20u) * W + std::sin((1.5 + 2.0 * u(0x7F4A7C1Cu)) * t + i) * W * 0.02;
    const double c = u(0x7F4A7C22u);
    const double s = std::max(H * (0.02 + 0.015 * c), (8.0 + 10.0 * c) * context.scale);
    const double a = (2.0 + 4.0 * u(0x7F4A7C26u)) * t + i;
    painter.save();
    painter.translate(x, y);
    // The angle a is in radians and rotate takes degrees. The scale after it squashes the piece
    // along its own turned axis to between 0.4 and 1 of its height, which looks like tumbling.
    painter.rotate(57.3 * a);
    painter.scale(1.0, 0.4 + 0.6 * std::abs(std::cos(1.3 * a)));
    painter.fillRect(QRectF(-0.5 * s, -0.25 * s, s, 0.5 * s), QColor(kPalette[std::size_t(i % 6)]));
    painter.restore();
  }
  painter.end();
  alpha.restore();
}

void applyDust(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  const int n = particleCount(360.0, packNumber(values, "amount"), 1000.0);
  if (n == 0) return;
  const double W = picture.width(), H = picture.height(), t = pack1Seconds(context);
  PaintedAlphaGuard alpha(picture);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // Screen can only lighten, so specks do not darken bright parts.
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    const auto u = [i](std::uint32_t salt) { return particleUnit(std::uint32_t(i), salt); };
    // The added W, and 2 H below, are whole periods and do not change the wrapped place.
    const double x = wrapped(std::sin(1.7 * i + 0.3 * t) * 0.03 * W + u(0x7F4A7C18u) * W + 0.004 * W * t + W, W);
    const double y = wrapped(std::cos(0.25 * t + i) * 0.04 * H + u(0x7F4A7C1Au) * H - 0.006 * H * t + 2.0 * H, H);
    const double c = u(0x7F4A7C1Cu);
    const double r = std::max((0.004 + 0.008 * c) * H, (1.5 + 4.0 * c) * context.scale);
    const double b = std::sin((1.0 + 2.0 * c) * t + i);
    // With c and b both 1 this gives 230; with c 0 and b -1 it gives 0.5 x 230 x 0.3, truncated to
    // 34.
    const int alpha = static_cast<int>((0.5 + 0.5 * c) * (230.0 * (0.65 + 0.35 * b)));
    QRadialGradient speck(QPointF(x, y), 2.0 * r);
    speck.setColorAt(0.0, QColor(255, 244, 220, std::clamp(alpha, 0, 255)));
    speck.setColorAt(1.0, QColor(255, 240, 210, 0));
    painter.setBrush(speck);
    painter.drawEllipse(QRectF(x - 2.0 * r, y - 2.0 * r, 4.0 * r, 4.0 * r));
  }
  painter.end();
  alpha.restore();
}

}  // namespace kd
