/*
 * Implements a group of picture effects and the catalogue rows that offer them. Each apply
 * function clamps its settings, makes the picture premultiplied ARGB32 and changes it in place,
 * returning early where the settings leave nothing to do. Movement effects compute an offset,
 * angle and zoom from the effect's time and share transformAboutCentre; the pixel effects work on
 * rows split into bands, and the rest is left to QPainter. No state is kept between calls, so a
 * frame depends on its picture, values and context. stylizeEffectsCatalogue ties ids, ranges and
 * defaults to the functions, which look their values up by the same ids.
 */
#include "render/effects/stylize_effects.h"

#include <QColor>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "render/blur.h"
#include "render/effects/banded_painting.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/float_look_lanes.h"
#include "render/effects/glitch_effects.h"
#include "render/effects/pixel_lanes.h"
#include "render/effects/pixel_pass.h"
#include "render/effects/row_builders.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A hue in degrees wrapped into [0, 360).
double wrappedHue(double hue) {
  // The first fmod leaves a negative hue negative: -30 becomes 330 by the addition. For 390 the
  // sum is 390 again, and the second fmod brings it to 30.
  return std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
}

// The three-sine wobble of the camera shake, all at the phase d.
double shakeNoise(double d, double p1, double p2, double p3) {
  // The weights add up to 1, so the result stays within -1..1, which the zoom in applyCameraShake
  // relies on. The uneven frequencies keep the sway from repeating with every turn of d.
  return 0.55 * std::sin(d + p1) + 0.3 * std::sin(1.73 * d + p2) + 0.15 * std::sin(3.11 * d + p3);
}

// Duotone's colour of a straight colour: its luma between the shadow and the highlight colour,
// mixed in unclamped (float_look_lanes.h). It lies between the two wherever the luma lies within
// 0..1, as for every colour within its alpha.
struct DuotoneLook {
  static constexpr bool kClampsLook = false;
  static constexpr bool kOpaqueWithinUnit = true;
  // The highlight colour is base + span, so a span may be negative.
  float base[3], span[3];
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    const T y = floatLuma(c);
    return {base[0] + span[0] * y, base[1] + span[1] * y, base[2] + span[2] * y};
  }
};

// The painter's Screen of a premultiplied source over a premultiplied destination at full opacity,
// four pixels a register: every channel, alpha too, 255 - (255 - s)(255 - d) / 255 with Qt's
// division by 255 ((x + (x >> 8) + 0x80) >> 8).
template <class T>
Q_ALWAYS_INLINE T screened(T d, T s) {
  // Gives a zero of type T, whether that is one pixel or four lanes.
  T out = d & 0u;
  for (int shift = 0; shift < 32; shift += 8) {
    // At most 255 * 255 = 65025, so the product and the rounding terms fit a 32-bit lane. For s =
    // d = 128 it is 127 * 127 = 16129, the division gives 63 and the channel becomes 192. A source
    // of 0 leaves the destination as it was.
    const T x = (255u - ((s >> shift) & 0xFFu)) * (255u - ((d >> shift) & 0xFFu));
    out |= (255u - ((x + (x >> 8) + 0x80u) >> 8)) << shift;
  }
  return out;
}

void screenRow(quint32* line, const quint32* source, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    Lanes4u d, s;
    // memcpy loads and stores the lanes without asking for more alignment than a pixel has.
    std::memcpy(&d, line + x, sizeof d);
    std::memcpy(&s, source + x, sizeof s);
    d = screened(d, s);
    std::memcpy(line + x, &d, sizeof d);
  }
  for (; x < width; ++x) line[x] = screened(line[x], source[x]);
}

// The source index of every one of `to` output columns (or rows) when Qt's nearest scaling
// stretches `from` of them: read from Qt's own scaling of one row (or column) of indices, so a
// picture repeated by these indices is the picture Qt's scaling gives, built in row bands. Empty
// when the probe does not come back as indices.
std::vector<int> nearestIndices(int from, int to, bool columns) {
  // Each index sits in the 24 colour bits under a full alpha, so the pixels are valid
  // premultiplied values only in form; they serve as numbers, not as colours.
  QImage probe(columns ? QSize(from, 1) : QSize(1, from), QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < from; ++i)
    reinterpret_cast<quint32*>(probe.scanLine(columns ? 0 : i))[columns ? i : 0] = 0xFF000000u | quint32(i);
  const QImage scaled =
      probe.scaled(columns ? QSize(to, 1) : QSize(1, to), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // Also catches a failed scaling, whose null image has another size.
  if (scaled.size() != (columns ? QSize(to, 1) : QSize(1, to)) ||
      scaled.format() != QImage::Format_ARGB32_Premultiplied)
    return {};
  std::vector<int> indices(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    const quint32 p = reinterpret_cast<const quint32*>(scaled.constScanLine(columns ? 0 : i))[columns ? i : 0];
    const int index = int(p & 0xFFFFFFu);
    // A blended or converted probe pixel could point outside the source; callers index with these
    // values unchecked, so one bad entry rejects the whole list.
    if ((p >> 24) != 0xFF || index >= from) return {};
    indices[size_t(i)] = index;
  }
  return indices;
}

}  // namespace

// Draws the source zoomed by scale, turned by angle in degrees and moved by dx, dy, all about its
// centre. Whatever it does not cover stays transparent.
QImage transformAboutCentre(const QImage& source, double dx, double dy, double angle, double scale) {
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (source.isNull()) return out;
  const double w = source.width(), h = source.height();
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Painter transforms act on the drawn points in reverse order: the picture is centred on the
  // origin, scaled, rotated and last moved, so dx and dy are neither scaled nor turned.
  painter.translate(w / 2 + dx, h / 2 + dy);
  painter.rotate(angle);
  painter.scale(scale, scale);
  painter.drawImage(QPointF(-w / 2, -h / 2), source);
  return out;
}

void applyCameraShake(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  toPremultipliedArgb(picture);
  // The phase comes from the time alone, so the same moment gives the same shake however the
  // frames are reached.
  const double d = kTwoPi * clampedValue(values, "speed", 0.0, 20.0) * effectSeconds(context);
  const double intensity = clampedValue(values, "intensity", 0.0, 150.0) * outputScale(context);
  const double rotation = clampedValue(values, "rotation", 0.0, 15.0);
  const double w = picture.width(), h = picture.height();
  // Different phase offsets for the two directions and the tilt keep them from moving in step.
  const double dx = intensity * shakeNoise(d, 0.3, 0.63, 0.21);
  const double dy = intensity * shakeNoise(d, 2.1, 4.41, 1.47);
  const double angle = rotation * shakeNoise(d, 4.2, 8.82, 2.94);
  // Enough zoom that the tilted, moved picture still covers the frame.
  const double s = 1.0 + (std::max(w, h) * std::abs(rotation) / 45.0 + 2.0 * intensity) / std::min(w, h);
  // The zoom follows from the settings, not from the momentary offset, so it holds still while the
  // picture sways. At 1920x1080 with intensity 24, tilt 1.5 and output scale 1 it is 1 + (64 + 48)
  // / 1080, about 1.104. Returning here avoids a needless resampling.
  if (dx == 0.0 && dy == 0.0 && angle == 0.0 && s == 1.0) return;
  picture = transformAboutCentre(picture, dx, dy, angle, s);
}

void applyHeartbeat(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  toPremultipliedArgb(picture);
  // The position within the current beat, as a fraction: at 90 bpm a beat lasts two thirds of a
  // second.
  const double p = std::fmod(clampedValue(values, "bpm", 0.0, 220.0) * effectSeconds(context) / 60.0, 1.0);
  const auto peak = [](double x) { return std::exp(-(x / 0.055) * (x / 0.055)); };
  // peak(p - 1.0) is the rise towards the next beat; without it the zoom would jump when p wraps
  // from 1 to 0. The softer beat follows a fifth of a beat later at 0.6 of the height.
  const double pulse = peak(p) + peak(p - 1.0) + 0.6 * peak(p - 0.2);
  const double s = 1.0 + pulse * clampedValue(values, "strength", 0.0, 0.6);
  // Between beats the pulse is so small that adding it to 1.0 changes nothing in a double, so
  // those frames really do return here, without resampling.
  if (s == 1.0) return;
  picture = transformAboutCentre(picture, 0, 0, 0, s);
}

void applyMosaic(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  toPremultipliedArgb(picture);
  // A block is at least one pixel, so the small picture is never larger than the original.
  const double b = std::max(clampedValue(values, "size", 0.0, 200.0) * outputScale(context), 1.0);
  const int w = picture.width(), h = picture.height();
  // Whole cells fill the frame exactly: 1920 pixels with blocks of 28 give 68 cells of about 28.2
  // pixels, with no cut block at the edge.
  const QSize cells(std::max(1, int(std::floor(w / b))), std::max(1, int(std::floor(h / b))));
  // Smooth scaling averages each block; the nearest-neighbour way back repeats it.
  QImage small = picture.scaled(cells, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(small);
  const std::vector<int> columns = nearestIndices(small.width(), w, true);
  const std::vector<int> rows = nearestIndices(small.height(), h, false);
  // Without usable indices Qt does the enlarging itself, to the same picture but in one piece.
  if (columns.empty() || rows.empty()) {
    QImage big = small.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    picture = std::move(toPremultipliedArgb(big));
    return;
  }
  QImage big(picture.size(), QImage::Format_ARGB32_Premultiplied);
  const uchar* from = small.constBits();
  const qsizetype fromStride = small.bytesPerLine();
  // bits() may detach the image, so the pointer is taken once before the bands run and not inside
  // them.
  uchar* to = big.bits();
  const qsizetype toStride = big.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(to + toStride * y);
      // A row of the same block row is copied from the one above. The first row of a band is
      // always built anew, because the row above it belongs to another band and may not be written
      // yet.
      if (y > begin && rows[size_t(y)] == rows[size_t(y - 1)]) {
        std::memcpy(line, to + toStride * (y - 1), size_t(w) * sizeof(quint32));
        continue;
      }
      const auto* source = reinterpret_cast<const quint32*>(from + fromStride * rows[size_t(y)]);
      for (int x = 0; x < w; ++x) line[x] = source[columns[size_t(x)]];
    }
  });
  picture = std::move(big);
}

void applyDuotone(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double m = clampedValue(values, "mix", 0.0, 1.0);
  if (picture.isNull() || m <= 0.0) return;
  // Saturation and brightness are fixed, dark for the shadows and full for the highlights; the
  // settings choose just the hues, passed as a fraction of a turn.
  const QColor lo = QColor::fromHsvF(float(wrappedHue(valueOr(values, "shadowHue")) / 360.0), 0.75f, 0.22f);
  const QColor hi = QColor::fromHsvF(float(wrappedHue(valueOr(values, "highlightHue")) / 360.0), 0.55f, 1.0f);
  const float low[3] = {lo.redF(), lo.greenF(), lo.blueF()};
  const float high[3] = {hi.redF(), hi.greenF(), hi.blueF()};
  // The target (low + (high - low) Y) a mixed into the premultiplied c by m, rounded within 0..a,
  // is the straight colour mixed towards low + (high - low) Y, premultiplied and rounded.
  const DuotoneLook look{{low[0], low[1], low[2]}, {high[0] - low[0], high[1] - low[1], high[2] - low[2]}};
  runFloatLook(picture, float(m), look);
}

void applyInvert(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double m = clampedValue(values, "mix", 0.0, 1.0);
  // Has to be taken before the picture is changed; at full mix it is not needed, and the copy is
  // saved.
  const QImage original = m < 1.0 ? picture.copy() : QImage();
  applyImageKernelB(picture);
  if (m >= 1.0 || picture.isNull()) return;
  QPainter painter(&picture);
  // The original goes on top with the remaining weight: at a mix of 0.25 an opaque pixel is 0.75
  // original and 0.25 inverted.
  painter.setOpacity(1.0 - m);
  painter.drawImage(0, 0, original);
}

void applyMirror(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height(), hw = w / 2, hh = h / 2;
  const int mode = choiceValue(values, "mode", 3);
  // For an odd size the two halves differ: a width of 5 splits into 2 and 3.
  if (mode == 3 && (w - hw != hw || h - hh != hh)) {
    // Odd sizes stretch the quarter by a pixel: left to the painter.
    if (hw <= 0 || hh <= 0) return;
    // A separate copy, because the painter writes to the picture the quarter comes from.
    const QImage q = picture.copy(0, 0, hw, hh);
    QPainter painter(&picture);
    painter.drawImage(QRect(hw, 0, w - hw, hh), q.mirrored(true, false));
    painter.drawImage(QRect(0, hh, hw, h - hh), q.mirrored(false, true));
    painter.drawImage(QRect(hw, hh, w - hw, h - hh), q.mirrored(true, true));
    return;
  }
  // Each reflected pixel is drawn over the pixel it lands on; every source lies in the part that
  // is not drawn on (or is the pixel itself), so the picture is its own source.
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  const auto line = [&](int y) { return reinterpret_cast<quint32*>(bits + stride * y); };
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = line(y);
      if (mode == 0 || mode == 1) {
        // With a width of 5, mode 0 writes columns 2, 3 and 4 from 2, 1 and 0; the middle column
        // is its own source. Mode 1 writes columns 0 and 1 from 4 and 3.
        const int from = mode == 0 ? hw : 0, to = mode == 0 ? w : hw;
        for (int x = from; x < to; ++x) row[x] = sourceOverPixel(row[w - 1 - x], row[x]);
      } else if (mode == 2) {
        // The upper half is the source for rows that other bands may be drawing, so it has to stay
        // unwritten.
        if (y < hh) continue;
        const quint32* source = line(h - 1 - y);
        for (int x = 0; x < w; ++x) row[x] = sourceOverPixel(source[x], row[x]);
      } else {
        // Only the top-left quarter is read and it is not written: upper rows start at column hw,
        // lower rows take their source from the mirrored row above.
        const quint32* source = line(y < hh ? y : h - 1 - y);
        for (int x = y < hh ? hw : 0; x < w; ++x)
          row[x] = sourceOverPixel(source[x < hw ? x : w - 1 - x], row[x]);
      }
    }
  });
}

void applyZoomBlur(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double amount = clampedValue(values, "amount", 0.0, 1.0);
  // At 0 every layer is the picture itself; drawing them would only add rounding and thicken
  // translucent pixels.
  if (amount <= 0.0) return;
  // The centre settings are offsets from the middle as a fraction of the size: 0 is the middle,
  // -0.5 the left or top edge.
  const double cx = (0.5 + clampedValue(values, "centerX", -0.5, 0.5)) * picture.width();
  const double cy = (0.5 + clampedValue(values, "centerY", -0.5, 0.5)) * picture.height();
  // Every layer is drawn from this untouched copy; drawing the picture onto itself would zoom
  // layers already blended in.
  const QImage copy = picture.copy();
  paintInRowBands(picture, [&](QPainter& painter) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int i = 1; i <= 12; ++i) {
      // The layers grow in equal steps; the last is zoomed by 1.25 at full amount and by 1.1125 at
      // 0.45.
      const double s = 1.0 + i * 0.25 * amount / 12.0;
      painter.save();
      // These opacities make a running average on opaque pixels: after the first layer both count
      // one half, after the second all three one third, and at the end the picture and its 12
      // layers one thirteenth each.
      painter.setOpacity(1.0 / (i + 1));
      // Scaling between the two translations keeps the point (cx, cy) in place, so the streaks run
      // out from it.
      painter.translate(cx, cy);
      painter.scale(s, s);
      painter.translate(-cx, -cy);
      painter.drawImage(0, 0, copy);
      painter.restore();
    }
  });
}

void applyGlow(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  const double intensity = clampedValue(values, "intensity", 0.0, 3.0);
  if (picture.isNull() || intensity <= 0.0) return;
  QImage bright = picture.copy();
  // On the 0..255 scale of the light below: 0.6 gives 153. At 1.0 it is 255, which only full white
  // reaches.
  const int threshold = int(std::floor(255.0 * clampedValue(values, "threshold", 0.0, 1.0)));
  // Pixels whose weighted light is under the threshold keep only their alpha: four at a time in
  // integer lanes, without a branch the noise of a real picture would keep mispredicting.
  const int brightWidth = bright.width();
  uchar* brightRows = bright.bits();
  const qsizetype brightRowStride = bright.bytesPerLine();
  runInRowBands(bright.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(brightRows + brightRowStride * y);
      // The weights add up to 256, so shifting by 8 brings the light back to 0..255. Being
      // generic, the lambda serves the four lanes and the single pixels of the tail alike.
      const auto light = [](auto px) {
        return ((px >> 16) & 0xFFu) * 54u + ((px >> 8) & 0xFFu) * 183u + (px & 0xFFu) * 19u;
      };
      int x = 0;
      for (; x + 4 <= brightWidth; x += 4) {
        Lanes4u four;
        std::memcpy(&four, line + x, sizeof(four));
        // A lane comparison gives -1 (all bits set) where it holds and 0 elsewhere, so it can be
        // used as a mask directly.
        const Lanes4i dim = Lanes4i(light(four) >> 8) < threshold;
        four &= ~(Lanes4u(dim) & 0x00FFFFFFu);  // dim lanes: every colour bit cleared
        std::memcpy(line + x, &four, sizeof(four));
      }
      for (; x < brightWidth; ++x) {
        if (int(light(line[x]) >> 8) < threshold) line[x] &= 0xFF000000u;
      }
    }
  });
  // The blur follows the threshold, so that bright areas spread over their dark surroundings.
  blurImage(bright, clampedValue(values, "radius", 0.0, 150.0) * outputScale(context));
  // Screen with an opacity is a blend of each pixel with its own: every band does its rows, the
  // passes at full opacity by screenRow (the painter's bytes), one at a lower opacity by the painter.
  const int w = picture.width();
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  const uchar* brightBits = bright.constBits();
  const qsizetype brightStride = bright.bytesPerLine();
  runPaintingInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    // An intensity of 2.5 makes two full passes and one at opacity 0.5. Each band counts down its
    // own d, so bands do not wait for one another between passes.
    double d = intensity;
    for (; d >= 1.0; d -= 1.0) {
      for (int y = begin; y < end; ++y)
        screenRow(reinterpret_cast<quint32*>(bits + stride * y),
                  reinterpret_cast<const quint32*>(brightBits + brightStride * y), w);
    }
    // A whole-number intensity is finished here.
    if (d <= 0.0) return;
    // Both images are views on the band's rows and own no pixels, so painting into rows changes
    // the picture itself. They start at the same row, which keeps the layer aligned when drawn at
    // 0, 0.
    QImage rows(bits + stride * begin, w, end - begin, stride, QImage::Format_ARGB32_Premultiplied);
    const QImage layer(brightBits + brightStride * begin, w, end - begin, brightStride,
                       QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&rows);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.setOpacity(d);
    painter.drawImage(0, 0, layer);
  });
}

void applyLightLeak(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  const double intensity = clampedValue(values, "intensity", 0.0, 1.0);
  // The strongest glow has alpha 210, and an intensity of 0.5 gives 105. Intensities that round
  // down to 0 return without painting.
  const int alpha = int(std::floor(210.0 * intensity));
  if (picture.isNull() || alpha <= 0) return;
  const double phi = kTwoPi * clampedValue(values, "speed", 0.0, 2.0) * effectSeconds(context);
  const double w = picture.width(), h = picture.height(), r = std::max(w, h);
  const double hue = valueOr(values, "hue");
  QPainter painter(&picture);
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  // Paints two spots; the second is larger, has its hue 22 degrees further on and moves with
  // shifted phases.
  for (int k = 0; k < 2; ++k) {
    // The centres can drift slightly out of the frame: x runs from -0.05 to 1.05 of the width, y
    // from -0.05 to 0.85 of the height.
    const QPointF centre((0.55 * std::sin(2.4 * k + 0.5 * phi) + 0.5) * w, (0.45 * std::cos(0.37 * phi + k) + 0.4) * h);
    QRadialGradient gradient(centre, (0.45 + 0.1 * k) * r);
    // The shifted hue can pass 360, hence the wrapping: 350 gives 12 for the second spot.
    QColor colour = QColor::fromHsvF(float(wrappedHue(hue + 22.0 * k) / 360.0), 0.85f, 1.0f);
    colour.setAlpha(alpha);
    gradient.setColorAt(0.0, colour);
    // The outer stop keeps the colour and loses just its alpha, so the spot fades without changing
    // hue. Beyond the radius the gradient continues with this clear colour, so filling the whole
    // frame leaves the rest as it was.
    colour.setAlpha(0);
    gradient.setColorAt(1.0, colour);
    painter.fillRect(picture.rect(), QBrush(gradient));
  }
}

// Builds the rows afresh on each call. The numbers in a row are minimum, maximum, default, step
// and, where given, the display scale: heartbeat's strength of 0.08 with scale 100 is shown as 8
// %.
EffectCatalogue stylizeEffectsCatalogue() {
  EffectCatalogue rows;
  // Passed as animatedPreview. Camera shake, heartbeat and light leak need it because their result
  // changes with the effect's time.
  constexpr bool live = true;
  // The parameter ids must match the strings the apply function asks for, here "intensity",
  // "speed" and "rotation" in applyCameraShake.
  appendEffectRow(rows, "camera_shake", "Camera Shake", "Shake & Motion",
                  "Hand-held style shake: smooth random movement and a slight tilt.",
                  {rowNumber("intensity", "Intensity", "px", 0, 150, 24, 0.5),
                   rowNumber("speed", "Speed", "Hz", 0.2, 20, 5, 0.1), rowNumber("rotation", "Tilt", "°", 0, 15, 1.5, 0.1)},
                  &applyCameraShake, live);
  // The apply functions clamp once more, in places to wider bounds: the tempo is 30 to 220 here,
  // while applyHeartbeat accepts 0 to 220.
  appendEffectRow(rows, "heartbeat", "Heartbeat", "Shake & Motion",
                  "Zoom pulses on the beat: a strong beat followed by a softer one.",
                  {rowNumber("bpm", "Tempo", "bpm", 30, 220, 90, 1),
                   rowNumber("strength", "Strength", "%", 0, 0.6, 0.08, 0.005, 100)},
                  &applyHeartbeat, live);
  appendEffectRow(rows, "glitch", "Glitch", "Glitch",
                  "Digital breakup: rows jump sideways and colour channels split, in bursts.",
                  {rowNumber("amount", "Amount", "%", 0, 1, 0.6, 0.01, 100), rowNumber("slices", "Slices", "", 1, 40, 10, 1),
                   rowNumber("rate", "Bursts per second", "", 1, 30, 8, 0.5)},
                  &applyGlitch, live);
  appendEffectRow(rows, "rgb_split", "RGB Split", "Glitch", "Moves the red and the blue channel sideways, away from each other.",
                  {rowNumber("distance", "Distance", "px", 0, 80, 10, 0.5), rowNumber("angle", "Angle", "°", 0, 360, 0, 1),
                   rowNumber("wobble", "Wobble", "%", 0, 1, 0, 0.01, 100)},
                  &applyRgbSplit, live);
  appendEffectRow(rows, "flicker", "Flicker", "Glitch", "Random brightness drops, like an unstable light or old projector.",
                  {rowNumber("amount", "Amount", "%", 0, 1, 0.35, 0.01, 100), rowNumber("speed", "Speed", "Hz", 1, 30, 12, 0.5)},
                  &applyFlicker, live);
  // The size is multiplied by the output scale when applied, so blocks keep their proportion to
  // the frame at other output sizes.
  appendEffectRow(rows, "mosaic", "Mosaic", "Stylize", "Pixelates the image into square blocks.",
                  {rowNumber("size", "Block size", "px", 2, 200, 28, 1)}, &applyMosaic);
  appendEffectRow(rows, "film_grain", "Film Grain", "Stylize", "Moving photographic grain.",
                  {rowNumber("amount", "Amount", "%", 0, 1, 0.35, 0.01, 100), rowNumber("size", "Size", "px", 0.5, 6, 1.5, 0.1)},
                  &applyFilmGrain, live);
  appendEffectRow(rows, "old_film", "Old Film", "Stylize", "Sepia toning, grain, flicker, scratches and a dark edge.",
                  {rowNumber("amount", "Amount", "%", 0, 1, 0.8, 0.01, 100)}, &applyOldFilm, live);
  appendEffectRow(rows, "duotone", "Duotone", "Stylize", "Maps shadows and highlights to two colours.",
                  {rowNumber("shadowHue", "Shadow hue", "°", 0, 360, 255, 1),
                   rowNumber("highlightHue", "Highlight hue", "°", 0, 360, 35, 1),
                   rowNumber("mix", "Mix", "%", 0, 1, 1, 0.01, 100)},
                  &applyDuotone);
  appendEffectRow(rows, "invert", "Invert", "Stylize", "Negative image.", {rowNumber("mix", "Mix", "%", 0, 1, 1, 0.01, 100)},
                  &applyInvert);
  appendEffectRow(rows, "wave", "Wave", "Distort", "Rows or columns sway in a travelling sine wave.",
                  {rowNumber("amplitude", "Amplitude", "px", 0, 150, 14, 0.5),
                   rowNumber("wavelength", "Wavelength", "px", 10, 800, 160, 1), rowNumber("speed", "Speed", "Hz", 0, 10, 1.5, 0.1),
                   rowChoice("direction", "Direction", {"Sideways", "Up and down"})},
                  &applyWave, live);
  // The position of a text is the mode number applyMirror tests, 0 to 3, so reordering the texts
  // would change what each choice does.
  appendEffectRow(rows, "mirror", "Mirror", "Distort", "Reflects one half (or quarter) of the image onto the rest.",
                  {rowChoice("mode", "Mirror", {"Left onto right", "Right onto left", "Top onto bottom", "Four-way"})},
                  &applyMirror);
  appendEffectRow(rows, "zoom_blur", "Zoom Blur", "Distort", "Streaks radiating from a point, like a fast zoom.",
                  {rowNumber("amount", "Amount", "%", 0, 1, 0.45, 0.01, 100),
                   rowNumber("centerX", "Centre X", "%", -0.5, 0.5, 0, 0.01, 100),
                   rowNumber("centerY", "Centre Y", "%", -0.5, 0.5, 0, 0.01, 100)},
                  &applyZoomBlur);
  // An intensity above 1 stands for repeated Screen passes in applyGlow, so its cost grows with
  // the setting.
  appendEffectRow(rows, "glow", "Glow", "Light", "Bright areas bloom softly into their surroundings.",
                  {rowNumber("threshold", "Threshold", "%", 0, 1, 0.6, 0.01, 100),
                   rowNumber("radius", "Radius", "px", 0, 150, 28, 0.5), rowNumber("intensity", "Intensity", "", 0, 3, 1, 0.05)},
                  &applyGlow);
  appendEffectRow(rows, "light_leak", "Light Leak", "Light",
                  "Warm light drifting across the frame, like light leaking into a camera.",
                  {rowNumber("intensity", "Intensity", "%", 0, 1, 0.6, 0.01, 100),
                   rowNumber("speed", "Speed", "Hz", 0, 2, 0.25, 0.01), rowNumber("hue", "Hue", "°", 0, 360, 22, 1)},
                  &applyLightLeak, live);
  return rows;
}

}  // namespace kd
