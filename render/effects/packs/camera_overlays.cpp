#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "app/core/translation.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

void drawOutlinedText(QPainter& painter, const QFont& font, const QString& text, double x, double y, double width) {
  QPainterPath path;
  path.addText(QPointF(x, y), font, text);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 0, 200), 2.0 * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(240, 240, 232));
  painter.drawPath(path);
}

QString securityClockText(double seconds, double startHour) {
  const double start = clampFinite(startHour, 0.0, 23.0);
  const double total = std::floor(3600.0 * start + clampFinite(seconds, -1e15, 1e15));
  // Whole days are dropped first, so the hours wrap from 23 to 00 and never grow.
  const qint64 t = static_cast<qint64>(total);
  const qint64 inDay = ((t % 86400) + 86400) % 86400;
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return QStringLiteral("%1:%2:%3").arg(two(inDay / 3600), two(inDay / 60 % 60), two(inDay % 60));
}

namespace {

constexpr int kMaxFontPixels = 2048;

QFont overlayFont(const char* family, double pixels) {
  QFont font(QString::fromLatin1(family));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(std::clamp(int(std::lround(pixels)), 4, kMaxFontPixels));
  font.setWeight(QFont::Bold);
  return font;
}

int stripePeriod(double scale) {
  return std::max(int(std::lround(3.0 * clampFinite(scale, 0.0, 1.0e4))), 2);
}

}  // namespace

void applyReplayCam(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float amount = float(packNumber(values, "amount"));
  const float dark = 1.0f - 0.3f * float(packNumber(values, "scanlines"));
  const int period = stripePeriod(context.scale), half = period / 2;
  // Eight or four pixels a register: each lane does the one-pixel form's float operations in its order.
  forEachStraightPixelInWideLanes(picture, [&](auto& r, auto& g, auto& b, auto, int y) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    const T Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto fade = [Y](T c) KD_WIDE_BODY { return (c - Y) * 0.45f + Y; };
    const T lookR = (fade(r) * 0.86f + 0.08f) * 1.1f, lookG = fade(g) * 0.84f + 0.07f,
            lookB = (0.8f * fade(b) + 0.07f) * 0.92f;
    const float stripe = y % period < half ? dark : 1.0f;
    r = (r + (lookR - r) * amount) * stripe;
    g = (g + (lookG - g) * amount) * stripe;
    b = (b + (lookB - b) * amount) * stripe;
  });
  const double tag = packNumber(values, "tag");
  if (int(clampFinite(tag, -1.0, 3.0)) == 2) return;
  const double s = clampFinite(context.scale, 0.0, 64.0);
  const QFont font = overlayFont("Bahnschrift", 46.0 * s);
  const QString text = tr("REPLAY");
  const double advance = QFontMetricsF(font).horizontalAdvance(text);
  const double boxWidth = advance + 104.0 * s, boxHeight = 72.0 * s;
  const double left = int(clampFinite(tag, -1.0, 3.0)) == 1 ? picture.width() - 48.0 * s - boxWidth : 48.0 * s;
  PaintedAlphaGuard alpha(picture);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(left, 44.0 * s);
    painter.fillRect(QRectF(0, 0, boxWidth, boxHeight), QColor(12, 12, 14, 190));
    painter.fillRect(QRectF(0, 0, 8.0 * s, boxHeight), QColor(214, 32, 38));
    if (std::fmod(packSeconds(context), 1.0) < 0.6) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(230, 36, 40));
      painter.drawEllipse(QRectF(29.0 * s, 23.0 * s, 26.0 * s, 26.0 * s));
    }
    painter.setFont(font);
    painter.setPen(QColor(245, 245, 240));
    painter.drawText(QRectF(70.0 * s, 0, advance + 20.0 * s, boxHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  alpha.restore();
}

void applySecurityCam(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  const float amount = float(packNumber(values, "amount"));
  const float k = 0.7f * float(clampFinite(packNumber(values, "distortion"), 0.0, 1.0));
  const std::uint32_t frame = std::uint32_t(std::int32_t(clampFinite(context.time, -2147483648.0, 2147483647.0)));
  const float cx = 0.5f * float(w), cy = 0.5f * float(h), r2 = cx * cx + cy * cy;
  const float lensScale = k / r2, lensNorm = 1.0f / (k + 1.0f);
  const int period = stripePeriod(context.scale);
  const std::uint32_t frameHash = lowBiasHash(frame * 0x85EBCA77u + 0x27D4EB2Fu);
  const QImage source = picture.copy();
  const BilinearSource sample(source);
  const PixelRows rows(picture);
  std::vector<float> across(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) across[std::size_t(x)] = float(x) + 0.5f - cx;
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const float dy = float(y) + 0.5f - cy;
      const std::uint32_t rowHash = frameHash ^ lowBiasHash(std::uint32_t(y) + 0x632BE5ABu);
      const float stripe = y % period == 0 ? 0.93f : 1.0f;
      int x = 0;
      // Four pixels at a time in float lanes, each lane the same operations as the loop below.
      for (; x + 4 <= w; x += 4) {
        Lanes4f dx;
        std::memcpy(&dx, across.data() + x, sizeof(dx));
        const Lanes4f d2 = dx * dx + dy * dy;
        const Lanes4f f = (d2 * lensScale + 1.0f) * lensNorm;
        const Lanes4f sx = dx * f + cx - 0.5f, sy = dy * f + cy - 0.5f;
        const Lanes4u p{sample(sx[0], sy[0]), sample(sx[1], sy[1]), sample(sx[2], sy[2]), sample(sx[3], sy[3])};
        const Lanes4i a = Lanes4i(p >> 24);
        const Lanes4f alpha = __builtin_convertvector(a, Lanes4f);
        const Lanes4f inverse = 1.0f / alpha;  // infinite where clear: that lane keeps p
        const Lanes4f r = channelLanes(p, 16) * inverse, g = channelLanes(p, 8) * inverse, b = channelLanes(p, 0) * inverse;
        const Lanes4f Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        const Lanes4f v = (d2 / r2 - 0.35f) / 0.65f;
        const Lanes4f vignette =
            v < 0.0f ? splat<Lanes4f>(1.0) : (v > 1.0f ? splat<Lanes4f>(0.55) : 1.0f - 0.45f * smoothStepLanes(v));
        const Lanes4u columns{std::uint32_t(x), std::uint32_t(x + 1), std::uint32_t(x + 2), std::uint32_t(x + 3)};
        const Lanes4f noise = (hashUnitLanes(lowBiasHashLanes(rowHash ^ (columns * 0x9E3779B1u))) - 0.5f) * 0.16f;
        const Lanes4f grey = (Y * 0.8f + 0.07f + noise) * vignette * stripe;
        const Lanes4f tr = 0.9f * grey + (r - 0.9f * grey) * 0.12f, tg = grey + (g - grey) * 0.12f,
                      tb = 0.86f * grey + (b - 0.86f * grey) * 0.12f;
        const Lanes4u made = makePixelLanes(a, straightToByteLanes(r + (tr - r) * amount, alpha),
                                            straightToByteLanes(g + (tg - g) * amount, alpha),
                                            straightToByteLanes(b + (tb - b) * amount, alpha));
        const Lanes4u kept = a == 0 ? p : made;
        std::memcpy(line + x, &kept, sizeof(kept));
      }
      for (; x < w; ++x) {
        const float dx = float(x) + 0.5f - cx;
        const float d2 = dx * dx + dy * dy;
        const float f = (d2 * lensScale + 1.0f) * lensNorm;
        const quint32 p = sample(dx * f + cx - 0.5f, dy * f + cy - 0.5f);
        const int a = pixelAlpha(p);
        if (a == 0) {
          line[x] = p;
          continue;
        }
        const float inverse = 1.0f / float(a);
        const float r = float(pixelRed(p)) * inverse, g = float(pixelGreen(p)) * inverse, b = float(pixelBlue(p)) * inverse;
        const float Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        const float v = (d2 / r2 - 0.35f) / 0.65f;
        const float vignette = v < 0.0f ? 1.0f : (v > 1.0f ? 0.55f : 1.0f - 0.45f * smoothStep(v));
        const float noise = (unitHash(rowHash ^ (std::uint32_t(x) * 0x9E3779B1u)) - 0.5f) * 0.16f;
        const float grey = (Y * 0.8f + 0.07f + noise) * vignette * stripe;
        const float tr = 0.9f * grey + (r - 0.9f * grey) * 0.12f, tg = grey + (g - grey) * 0.12f,
                    tb = 0.86f * grey + (b - 0.86f * grey) * 0.12f;
        line[x] = makePixel(a, straightToByte(r + (tr - r) * amount, a), straightToByte(g + (tg - g) * amount, a),
                            straightToByte(b + (tb - b) * amount, a));
      }
    }
  });

  const double t = packSeconds(context), s = clampFinite(context.scale, 0.0, 64.0);
  const QString clock = securityClockText(t, packNumber(values, "clock"));
  const QString camera =
      tr("CAM %1").arg(int(clampFinite(packNumber(values, "camera"), 0.0, 99.0)), 2, 10, QLatin1Char('0'));
  const QFont font = overlayFont("Consolas", 38.0 * s);
  const QFontMetricsF metrics(font);
  const double outline = 2.5 * s, margin = 54.0 * s, ascent = metrics.ascent();
  PaintedAlphaGuard alpha(picture);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawOutlinedText(painter, font, camera, margin, margin + ascent, outline);
    drawOutlinedText(painter, font, clock, w - margin - metrics.horizontalAdvance(clock), h - margin, outline);
    if (std::fmod(t, 1.0) < 0.5) {
      const QString rec = QStringLiteral("REC");
      const double xr = w - margin - metrics.horizontalAdvance(rec);
      drawOutlinedText(painter, font, rec, xr, margin + ascent, outline);
      painter.setBrush(QColor(220, 30, 30));
      painter.setPen(QPen(QColor(0, 0, 0, 200), outline, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      painter.drawEllipse(QPointF(xr - 26.0 * s, margin + 0.55 * ascent), 11.0 * s, 11.0 * s);
    }
  }
  alpha.restore();
}

}  // namespace kd
