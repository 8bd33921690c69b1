/*
 * Restyles a picture in place as halftone dots, scanlines, worn tape, letterbox bars or glowing
 * edges. Apart from the letterbox, which only paints bars, each treatment first converts to
 * premultiplied ARGB32 and multiplies its pixel lengths by lookScale. Halftone and tape read from
 * a copy, because they overwrite pixels that later samples still need; neon edges builds separate
 * line and glow images and composites them at the end. Work is split into row bands, so each
 * result must depend on absolute coordinates and not on where a band begins.
 */
#include "render/effects/look_treatments.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/blur.h"
#include "render/effects/banded_painting.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/look_colour_effects.h"
#include "render/effects/look_planes.h"
#include "render/effects/pixel_pass.h"
#include "render/effects/saturation_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

const quint32* lineOf(const QImage& image, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y));
}

// The straight colour of a premultiplied pixel, opaque.
QColor straightColour(quint32 p) {
  // The alpha is dropped after the division, so a fully transparent pixel comes out as opaque
  // black.
  return QColor(qRgb(qRed(qUnpremultiply(p)), qGreen(qUnpremultiply(p)), qBlue(qUnpremultiply(p))));
}

}  // namespace

void applyHalftone(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  // The floor of 3 pixels also guarantees that the loops stepping by cell advance.
  const double cell = std::max(3.0, clampedValue(values, "size", 0.0, 60.0) * lookScale(context));
  const int style = choiceValue(values, "style", 1);
  // The dots take their colours from this copy, since the fill below replaces the whole picture
  // with the paper colour.
  const QImage source = picture.copy();
  const int w = picture.width(), h = picture.height();
  picture.fill(QColor(246, 242, 232));
  const QColor ink(25, 25, 30);
  // Dots reach at most 0.55 cell beyond their middle, so over a neighbouring row of cells: each
  // band paints, clipped to its rows, every dot that can reach them, in the one painter's order and
  // at its coordinates.
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runPaintingInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    // Each band wraps the same pixels in its own QImage, giving every painter a separate paint
    // device. The pointer was taken before the bands started, so no worker triggers a detach.
    QImage target(bits, w, h, stride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setClipRect(QRect(0, begin, w, end - begin));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Every band walks from 0, because repeated addition accumulates rounding and starting
    // elsewhere could shift the dots between bands.
    for (double y = 0; y < h; y += cell) {
      // With a cell of 10 a dot spans at most y - 0.5 to y + 10.5. The test allows y - 3 to y +
      // 13, leaving room for antialiased edges.
      if (y + 1.1 * cell + 2.0 < begin || y - 0.1 * cell - 2.0 > end) continue;
      for (double x = 0; x < w; x += cell) {
        const double cx = x + cell / 2, cy = y + cell / 2;
        // The middle of the last cell can lie outside the picture: at width 10 and cell 8, the
        // second middle is 12 and samples column 9.
        const int sx = std::clamp(int(cx), 0, w - 1), sy = std::clamp(int(cy), 0, h - 1);
        const QColor colour = straightColour(lineOf(source, sy)[sx]);
        const double v = 1.0 - (0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF());
        // The square root makes the dot's area follow the darkness: 0.25 gives half the radius of
        // 1.0. At full darkness the radius exceeds half a cell, so neighbouring dots overlap.
        const double r = cell * 0.55 * std::sqrt(std::clamp(v, 0.0, 1.0));
        if (r < 0.3) continue;
        painter.setBrush(style == 1 ? colour.darker(115) : ink);
        painter.drawEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
      }
    }
  });
}

void applyScanlines(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const int period = std::max(2, int(std::lround(clampedValue(values, "spacing", 0.0, 16.0) * lookScale(context))));
  const double darkness = clampedValue(values, "darkness", 0.0, 1.0);
  toPremultipliedArgb(picture);
  // Periods 2 and 3 darken one row, 4 and 5 darken two.
  const int darkRows = period <= 3 ? 1 : period / 2;
  forEachPixelInBands(picture, [&](quint32& px, int x, int y) {
    const int a = pixelAlpha(px);
    if (a == 0) return;
    const double t = (y % period) < darkRows ? 1.0 - darkness : 1.0;
    const int c[3] = {pixelRed(px), pixelGreen(px), pixelBlue(px)};
    int out[3];
    for (int i = 0; i < 3; ++i) {
      // Columns cycle through red, green and blue, like a tube's stripes: column 4 raises green by
      // 1.08 and lowers the other two by 0.94.
      const double gain = (x % 3 == i ? 1.08 : 0.94) * t;
      // Clamping the straight value to 1 before multiplying by alpha keeps the stored channel
      // within alpha: at alpha 128 the most it can reach is 128.5, cut to 128.
      out[i] = int(std::clamp(straightChannel(c[i], a) * gain, 0.0, 1.0) * a + 0.5);
    }
    px = makePixel(a, out[0], out[1], out[2]);
  });
}

void applyVhsTape(QImage& picture, const EffectValues& values, const EffectContext& context, VhsFinish finish) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double a = clampedValue(values, "amount", 0.0, 1.0);
  const double s = lookScale(context);
  // A non-finite time becomes 0 and the rest is bounded, so the rounding and integer conversion
  // below are defined.
  const double time = std::isfinite(context.time) ? std::clamp(context.time, -2.0e9, 2.0e9) : 0.0;
  // Going through a signed 64-bit integer lets negative times wrap predictably. All noise is
  // seeded from this number, so one frame renders the same each time.
  const std::uint32_t frame = std::uint32_t(static_cast<std::int64_t>(std::lround(time)));
  const double fps = context.frameRate.den ? double(context.frameRate.num) / context.frameRate.den : 0.0;
  // At a rate of 1 or less, including a zero denominator, the time itself is taken as seconds.
  const double seconds = fps > 1 ? time / fps : time;
  const QImage source = picture.copy();
  const int w = picture.width(), h = picture.height();
  const int bleed = std::max(1, int(std::lround(8 * a * s)));
  // The band's centre moves 0.12 picture heights a second from -0.1 to 1.1, a cycle of 10 seconds.
  // At 5 seconds it is at 0.5; at both ends it is out of view, being only 0.025 high on either
  // side.
  const double band = std::fmod(seconds * 0.12, 1.2) - 0.1;
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      // Dividing by 3 gives three neighbouring rows the same base jitter, up to 3 pixels either
      // way at full amount and scale 1.
      const std::uint32_t uy = std::uint32_t(y), q = uy / 3;
      const bool inBand = std::abs(double(y) / h - band) < 0.025;
      double jitter = lookNoise(q, q * 0x9E3779B1u, frame) * 6 * a * s;
      // Inside the band each row draws its own extra shift, up to 15 pixels either way, from a
      // different seed.
      if (inBand) jitter += lookNoise(uy, uy * 0x9E3779B1u, frame + 7) * 30 * a * s;
      const long long offset = static_cast<long long>(std::trunc(jitter));
      const double boost = inBand ? 3.0 : 1.0;
      const quint32* src = lineOf(source, y);
      auto* out = reinterpret_cast<quint32*>(bits + stride * y);
      // Samples beyond either side repeat the edge pixel, so shifted rows leave no gaps.
      const auto column = [w](long long x) { return int(std::clamp<long long>(x, 0, w - 1)); };
      for (int x = 0; x < w; ++x) {
        const long long sx = x - offset;
        const quint32 centre = src[column(sx)];
        const int alpha = pixelAlpha(centre);
        // Colour on a transparent pixel, or above its alpha, would tint whatever lies under a
        // title or keyed clip carrying the look.
        if (alpha == 0) {
          out[x] = centre;
          continue;
        }
        const std::uint32_t ux = std::uint32_t(x);
        const double n = lookNoise(uy * 7919u + ux, uy * 0x360D5A3Fu + ux * 0x9E3779B1u, frame) * 60 * a * boost;
        const auto channel = [&](int stored) {
          // Without noise, 0 becomes 10 and 255 becomes 244, which flattens the contrast. The
          // upper bound is alpha, as premultiplied storage requires.
          return std::clamp(int(std::trunc(stored * 0.92 + 10 + n)), 0, alpha);
        };
        // Red is read from the left and blue from the right, so their fringes move in opposite
        // directions while green and alpha stay on the centre sample.
        out[x] = makePixel(alpha, channel(pixelRed(src[column(sx - bleed)])), channel(pixelGreen(centre)),
                           channel(pixelBlue(src[column(sx + bleed)])));
      }
      // The colour washed out by a quarter of the amount while the row is at hand.
      if (finish == VhsFinish::Washed) saturateRowInFloat(out, out, w, float(1.0 - 0.25 * a), PixelForm::Widest);
    }
  });
}

void applyVhs(QImage& picture, const EffectValues& values, const EffectContext& context) {
  applyVhsTape(picture, values, context, VhsFinish::Washed);
}

void applyLetterbox(QImage& picture, const EffectValues& values, const EffectContext&) {
  if (picture.isNull()) return;
  static constexpr double kRatios[] = {2.39, 2.0, 1.85, 1.0};
  const double choice = valueOr(values, "ratio", -1.0);
  // A missing or negative choice means 2.39, and anything from 3 up uses the last ratio.
  const double r = choice < 0 ? 2.39 : kRatios[std::min(3, int(std::trunc(choice)))];
  const double w = picture.width(), h = picture.height();
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  // At 1920 x 1080, 2.39 exceeds 1.78, so bars of about 138 rows go above and below. A ratio of
  // 1.0 instead puts 420 columns on each side.
  if (r > w / h) {
    const double b = (h - w / r) * 0.5;
    painter.drawRect(QRectF(0, 0, w, b));
    painter.drawRect(QRectF(0, h - b, w, b));
  } else {
    const double b = (w - r * h) * 0.5;
    if (b <= 0) return;
    painter.drawRect(QRectF(0, 0, b, h));
    painter.drawRect(QRectF(w - b, 0, b, h));
  }
}

void applyNeonEdges(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double s = lookScale(context);
  double hue = std::fmod(clampedValue(values, "hue", -3600.0, 3600.0) / 360.0 + 1.0, 1.0);
  // fmod keeps the sign of its input: -450 degrees gives -0.25 here and must become 0.75, the same
  // hue as -90.
  if (hue < 0) hue += 1.0;
  const QColor neon = QColor::fromHsvF(float(hue), 0.9f, 1.0f, 1.0f);
  const int w = picture.width(), h = picture.height();
  // Tripling saturates magnitudes from a third upward. The rule then multiplies by the scale when
  // it is at most 1: at 0.5, a magnitude of 0.2 becomes 0.6 and then 0.3.
  const Plane edges = sobelPlaneByResolutionRule(lumaPlane(picture), w, h, s, true,
                                                 [](float m) { return std::min(3.0f * m, 1.0f); });
  QImage lines(picture.size(), QImage::Format_ARGB32_Premultiplied);
  // QColor converts its HSV to RGB on every red() call: read the channels once.
  const int nr = neon.red(), ng = neon.green(), nb = neon.blue();
  // The new image starts uninitialised, so this pass must write every pixel. Flat areas become
  // opaque black, which adds no colour under Screen.
  forEachPixelInBands(lines, [&](quint32& px, int x, int y) {
    const float e = edges[size_t(x) + size_t(y) * size_t(w)];
    px = makePixel(255, int(nr * e), int(ng * e), int(nb * e));
  });
  QImage glow = lines.copy();
  blurImage(glow, 6 * s);
  // Keep the double subtraction: its rounding affects the truncated byte, and a mix of 0.2 gives
  // 50 where 0.2 * 255 would give 51.
  const int darkening = int((1.0 - (1.0 - clampedValue(values, "mix", 0.0, 1.0))) * 255);
  // Every paint call here works pixel by pixel, so bands of rows give one painter's bytes.
  paintInRowBands(picture, [&](QPainter& painter) {
    painter.fillRect(picture.rect(), QColor(0, 0, 0, darkening));
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    // Screening the glow twice strengthens it: 0.5 over black gives 0.5, then 0.75. The unblurred
    // lines go on last to keep a sharp core.
    painter.drawImage(0, 0, glow);
    painter.drawImage(0, 0, glow);
    painter.drawImage(0, 0, lines);
  });
}

}  // namespace kd
