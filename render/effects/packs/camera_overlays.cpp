/*
 * Gives a picture the look of a replay broadcast or of a security camera, then paints text and a
 * blinking mark over it. Each pass converts the picture to premultiplied ARGB, changes its pixels
 * and then paints with QPainter, so the lettering is neither graded nor bent by the lens. The
 * painting runs in its own block between making a PaintedAlphaGuard and calling restore, so the
 * painter has ended before the alpha is restored. Blinking, clock and noise seed come from the
 * context's time, and no state is kept between frames.
 */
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
#include "render/effects/packs/security_lens.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

// The y given is the text's baseline. The stroke is centred on the glyph edge and the opaque fill
// then covers its inner half, so a pen of twice the width leaves an outline of width outside the
// letters. The painter is left with no pen and the light brush.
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
  // The start hour may have a fraction: 1.5 starts the clock at 01:30:00. The limit on the seconds
  // keeps the sum well inside qint64 for the cast below.
  const double start = clampFinite(startHour, 0.0, 23.0);
  const double total = std::floor(3600.0 * start + clampFinite(seconds, -1e15, 1e15));
  // Whole days are dropped first, so the hours wrap from 23 to 00 and never grow.
  const qint64 t = static_cast<qint64>(total);
  // The remainder of a negative number is negative in C++, hence the second step: t = -1 gives -1,
  // then 86399, shown as 23:59:59. A start of 23 with 3725.9 seconds gives 86525, then 125, shown
  // as 00:02:05.
  const qint64 inDay = ((t % 86400) + 86400) % 86400;
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return QStringLiteral("%1:%2:%3").arg(two(inDay / 3600), two(inDay / 60 % 60), two(inDay % 60));
}

namespace {

constexpr int kMaxFontPixels = 2048;

QFont overlayFont(const char* family, double pixels) {
  QFont font(QString::fromLatin1(family));
  font.setStyleHint(QFont::Monospace);
  // Scale 0 would ask for a size of 0, which Qt does not accept, so 4 is the least; large scales
  // stop at kMaxFontPixels.
  font.setPixelSize(std::clamp(int(std::lround(pixels)), 4, kMaxFontPixels));
  font.setWeight(QFont::Bold);
  return font;
}

// Rows from one scanline to the next: 3 at scale 1, 6 at scale 2. The floor of 2 keeps the modulo
// valid and half of the period at least 1, so there is a dark row even in small previews.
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
    // Keeps 45% of the channel's distance from the luma; the gains and lifts below then warm the
    // result. A grey of 0.5 becomes about 0.56 red, 0.49 green and 0.43 blue.
    const auto fade = [Y](T c) KD_WIDE_BODY { return (c - Y) * 0.45f + Y; };
    const T lookR = (fade(r) * 0.86f + 0.08f) * 1.1f, lookG = fade(g) * 0.84f + 0.07f,
            lookB = (0.8f * fade(b) + 0.07f) * 0.92f;
    // The stripe is not weighted by amount, so scanlines show even when amount is 0.
    const float stripe = y % period < half ? dark : 1.0f;
    r = (r + (lookR - r) * amount) * stripe;
    g = (g + (lookG - g) * amount) * stripe;
    b = (b + (lookB - b) * amount) * stripe;
  });
  const double tag = packNumber(values, "tag");
  // The tag is truncated: 2 paints nothing, 1 puts the box at the right, and other values put it
  // at the left. Clamping first keeps the cast to int defined.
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
    // Lit for the first 0.6 of each second; negative times give a negative remainder and so keep
    // it lit.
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
  // Going through a clamped int32 keeps the conversion defined for negative and huge times. The
  // fraction is dropped, so times 3.2 and 3.9 share one seed.
  const std::uint32_t frame = std::uint32_t(std::int32_t(clampFinite(context.time, -2147483648.0, 2147483647.0)));
  runSecurityLens(picture, {amount, k, stripePeriod(context.scale), lowBiasHash(frame * 0x85EBCA77u + 0x27D4EB2Fu)});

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
    // Right-aligned by the measured width of this text, with its baseline one margin above the
    // bottom edge.
    drawOutlinedText(painter, font, clock, w - margin - metrics.horizontalAdvance(clock), h - margin, outline);
    if (std::fmod(t, 1.0) < 0.5) {
      const QString rec = QStringLiteral("REC");
      const double xr = w - margin - metrics.horizontalAdvance(rec);
      drawOutlinedText(painter, font, rec, xr, margin + ascent, outline);
      // drawOutlinedText has left its own brush and no pen, so both are set again for the dot.
      painter.setBrush(QColor(220, 30, 30));
      painter.setPen(QPen(QColor(0, 0, 0, 200), outline, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      painter.drawEllipse(QPointF(xr - 26.0 * s, margin + 0.55 * ascent), 11.0 * s, 11.0 * s);
    }
  }
  alpha.restore();
}

}  // namespace kd
