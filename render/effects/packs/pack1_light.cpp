/*
 * Adds two kinds of light to a picture, rays streaming from a point and twinkling stars. The rays
 * are gathered on a quarter size copy, where each pixel sums the bright pixels on its way towards
 * the source, and the result is enlarged and screened over the picture. The stars need no stored
 * state: their places, sizes and rhythms are hashed from their index, and the time sets their
 * brightness. Both take an alpha guard before painting and restore it after the painting has
 * ended.
 */
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/banded_painting.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/pack_frame.h"
#include "render/image_geometry.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

// Mixes index and salt in wrapping 32-bit arithmetic and keeps the low 24 bits, so the result runs
// from 0 to 1 with both ends possible. A caller needs a different salt for each property, or the
// properties would move together.
double particleUnit(std::uint32_t index, std::uint32_t salt) {
  std::uint32_t h = ((index << 6) + (index >> 2) + salt) ^ (index * 0x9E3779B1u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return double(h & 0xFFFFFFu) / 16777215.0;
}

namespace {

double clamp01(double x) {
  return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Compares before it casts, so a huge value cannot overflow the int, and NaN goes to 0. With size
// 100, 42.9 gives 42 and 250 gives 99. The size must be at least 1.
int clampedIndex(double v, int size) {
  if (!(v > 0.0)) return 0;
  if (v >= size - 1) return size - 1;
  return static_cast<int>(v);
}

constexpr int kRaySamples = 24;

}  // namespace

void applyGodRays(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int W = picture.width(), H = picture.height();
  const double sourceX = W * packNumber(values, "x") * 0.25, sourceY = H * packNumber(values, "y") * 0.25;
  // Sides below 8 pixels become 1, so the small picture is never empty.
  const int w = W < 8 ? 1 : W / 4, h = H < 8 ? 1 : H / 4;
  QImage small = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(small);
  QImage rays(w, h, QImage::Format_ARGB32_Premultiplied);
  const double length = packNumber(values, "length");
  // What the samples share, worked out once: each sample's step along the ray and its weight, the
  // column a sample of each column of the rays reads, and the light above the threshold of every
  // pixel of the small picture (its weighted luma / 255 - 0.5).
  double weights[kRaySamples], steps[kRaySamples];
  double weight = 1.0;
  for (int j = 0; j < kRaySamples; ++j) {
    // Sample 0 is the pixel itself and the last lies 23/24 of the length along, with a weight of
    // about 0.24.
    steps[j] = j * length / kRaySamples;
    weights[j] = weight;
    weight *= 0.94;
  }
  // A sample's column depends on px and its row on py alone, so both can be worked out apart. With
  // the source at 240, px = 40 and a step of 0.5, the column is 140.
  std::vector<int> sampleColumns(std::size_t(w) * kRaySamples);
  for (int px = 0; px < w; ++px)
    for (int j = 0; j < kRaySamples; ++j)
      sampleColumns[std::size_t(px) * kRaySamples + std::size_t(j)] = clampedIndex((sourceX - px) * steps[j] + px, w);
  const PixelRows smallRows(small);
  // Filled for the whole small picture before the rays start, because a ray reads rows outside its
  // own band.
  std::vector<double> light(std::size_t(w) * std::size_t(h));
  runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      for (int x = 0; x < w; ++x) {
        const quint32 s = smallRows[y][x];
        light[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
            (0.2126 * pixelRed(s) + 0.7152 * pixelGreen(s) + 0.0722 * pixelBlue(s)) / 255.0 - 0.5;
      }
    }
  });
  const PixelRows rows(rays);
  runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
    for (int py = begin; py < end; ++py) {
      int sampleRows[kRaySamples];
      for (int j = 0; j < kRaySamples; ++j) sampleRows[j] = clampedIndex((sourceY - py) * steps[j] + py, h);
      quint32* out = rows[py];
      for (int px = 0; px < w; ++px) {
        double sums[3] = {0.0, 0.0, 0.0};
        const int* columns = sampleColumns.data() + std::size_t(px) * kRaySamples;
        for (int j = 0; j < kRaySamples; ++j) {
          const std::size_t at = std::size_t(sampleRows[j]) * std::size_t(w) + std::size_t(columns[j]);
          const double q = light[at];
          if (q > 0.0) {
            const quint32 s = smallRows[sampleRows[j]][columns[j]];
            sums[0] += weights[j] * pixelRed(s) * 3.0 * q;
            sums[1] += weights[j] * pixelGreen(s) * 3.0 * q;
            sums[2] += weights[j] * pixelBlue(s) * 3.0 * q;
          }
        }
        // A single white sample at weight 1 adds 255 * 3 * 0.5 = 382.5, which comes out as 47;
        // many bright samples together pass 255 and are capped.
        const auto channel = [](double sum) { return std::min(static_cast<int>(sum / kRaySamples * 3.0), 255); };
        out[px] = makePixel(255, channel(sums[0]), channel(sums[1]), channel(sums[2]));
      }
    }
  });
  const double intensity = clamp01(packNumber(values, "intensity"));
  // Written as a negated test so that NaN, which clamp01 lets through, also stops here.
  if (!(intensity > 0.0)) return;  // computed, but an invisible layer is not painted
  const QImage layer = resizedImage(rays, picture.size());
  PaintedAlphaGuard alpha(picture);
  paintInRowBands(picture, [&](QPainter& painter) {
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.setOpacity(intensity);
    painter.drawImage(0, 0, layer);
  });
  alpha.restore();
}

void applySparkles(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  const double W = picture.width(), H = picture.height();
  const double t = pack1Seconds(context);
  // Amount 1 gives 120 stars. A larger amount adds stars at the end and leaves the earlier ones in
  // place, since each depends on its own index.
  const int n = static_cast<int>(clampFinite(120.0 * packNumber(values, "amount"), 0.0, 400.0));
  if (n == 0) return;
  const double baseSize = std::max(0.025 * H, packNumber(values, "size") * context.scale);
  const QColor base(QStringLiteral("#fff4c2"));
  PaintedAlphaGuard alpha(picture);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  for (int i = 0; i < n; ++i) {
    const auto u = [i](std::uint32_t salt) { return particleUnit(std::uint32_t(i), salt); };
    const double period = 0.8 + 1.6 * u(0x7F4A7C18u);
    const double phase = u(0x7F4A7C1Au);
    // One half sine per period, dark at both ends: t = 3, period 2 and phase 0.25 give 0.75 of a
    // turn and b = 0.71.
    const double b = std::sin(std::fmod(t / period + phase, 1.0) * std::numbers::pi);
    if (!(b > 0.05)) continue;
    const double x = u(0x7F4A7C1Cu) * W, y = u(0x7F4A7C20u) * H;
    const double arm = (u(0x7F4A7C22u) + 0.5) * baseSize * b;
    QColor c = base;
    c.setAlphaF(float(b * 0.9));
    painter.setPen(QPen(QBrush(c), std::max(0.12 * arm, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(x - arm, y), QPointF(x + arm, y));
    painter.drawLine(QPointF(x, y - arm), QPointF(x, y + arm));
    const double r = 0.6 * arm;
    QRadialGradient glow(QPointF(x, y), r);
    glow.setColorAt(0.0, c);
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    // Without this the glow's circle would be outlined with the pen of the arms.
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(x - r, y - r, 2.0 * r, 2.0 * r));
  }
  // The painter is still in scope, so it is ended by hand before the alpha is restored.
  painter.end();
  alpha.restore();
}

}  // namespace kd
