#include <QPainter>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/pixel_lanes.h"
#include "render/effects/packs/procedural.h"
#include "render/image_geometry.h"
#include "render/image_mix.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Float and float lanes alike (see pixel_lanes.h).
template <class T>
T luma(T r, T g, T b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

template <class T>
T sCurve(T x, float k) {
  return x + k * x * (1.0f - x) * (2.0f * x - 1.0f);
}

// Sizes far beyond any picture are cut, so scale factors from outside cannot overflow.
int boundedRound(double v, int lo, int hi) {
  return static_cast<int>(std::lround(clampFinite(v, lo, hi)));
}

}  // namespace

void applyDigicamFlash(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float amount = float(packNumber(values, "amount")), flash = float(packNumber(values, "flash")),
              blocks = float(packNumber(values, "blocks"));
  const int w = picture.width(), h = picture.height();
  const int bs = std::max(boundedRound(16.0 * context.scale, 0, 1 << 20), 2);
  QImage blockPicture =
      picture.scaled(std::max(w / bs, 1), std::max(h / bs, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(blockPicture);
  const int sw = blockPicture.width(), sh = blockPicture.height();
  const float halfDiagonal = 0.5f * std::sqrt(float(w) * float(w) + float(h) * float(h));
  const uchar* blockBits = blockPicture.constBits();
  const qsizetype blockStride = blockPicture.bytesPerLine();
  forEachStraightPixelInLanes(picture, [&](auto& r, auto& g, auto& b, auto column, int y) {
    using T = std::remove_reference_t<decltype(r)>;
    const auto* blockRow = reinterpret_cast<const quint32*>(blockBits + blockStride * std::min(y / bs, sh - 1));
    const auto blockColour = [&](int x, float& red, float& green, float& blue) {
      const quint32 block = blockRow[std::min(x / bs, sw - 1)];
      const int ba = pixelAlpha(block);
      const float inverse = 1.0f / float(ba < 2 ? 1 : ba);
      red = float(pixelRed(block)) * inverse;
      green = float(pixelGreen(block)) * inverse;
      blue = float(pixelBlue(block)) * inverse;
    };
    const int x = static_cast<int>(firstLane(column));
    T rb, gb, bb;
    if constexpr (std::is_same_v<T, float>) {
      blockColour(x, rb, gb, bb);
    } else {
      for (int i = 0; i < 4; ++i) {
        float red, green, blue;
        blockColour(x + i, red, green, blue);
        rb[i] = red;
        gb[i] = green;
        bb[i] = blue;
      }
    }
    const T bl = luma(rb, gb, bb), cl = luma(r, g, b);
    const T d0 = cl + (bl - cl) * 0.3f * blocks;
    const auto blocky = [&](T c, T cb) { return d0 + (c - cl) + blocks * ((cb - bl) - (c - cl)); };
    const T r1 = blocky(r, rb), g1 = blocky(g, gb), b1 = blocky(b, bb);
    const T dx = column - 0.5f * float(w);
    const float dy = float(y) - 0.45f * float(h);
    const T d = squareRoots(dx * dx + dy * dy) / halfDiagonal;
    const T hot = eachLane(-d * d / 0.1f, [](float v) { return std::exp(v); });
    const T e = (d - 0.5f) / 0.45f;
    const T dark = pick(e < 0.0f, T{}, pick(e > 1.0f, splat<T>(0.8f * flash), 0.8f * flash * smoothStep(e)));
    const T factor = (1.0f - dark) * (1.0f + 1.5f * flash * hot);
    const T ws = (1.0f - cl) * (1.0f - cl);
    const auto curve = [](T v) { return pick(v < 0.0f, T{}, pick(v > 1.0f, splat<T>(1.0), sCurve(v, 0.35f))); };
    const T r3 = curve(r1 * factor - 0.05f * ws), g3 = curve(g1 * factor + 0.01f * ws),
            b3 = curve(b1 * factor + 0.12f * ws);
    const T m = luma(r3, g3, b3);
    const T r4 = m + (r3 - m) * 1.15f, g4 = m + (g3 - m) * 1.15f, b4 = m + (b3 - m) * 1.15f;
    r += (r4 - r) * amount;
    g += (g4 - g) * amount;
    b += (b4 - b) * amount;
  });
}

// Two running sums per row keep the cost per pixel constant whatever the shift.
void bleedColourRight(QImage& picture, int shift) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  shift = std::max(shift, 1);
  const int w = picture.width();
  const PixelRows rows(picture);
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    const std::size_t n = std::size_t(w);
    std::vector<float> sumRed(n + 1), sumBlue(n + 1), brightness(n);
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      for (int i = 0; i < w; ++i) {
        const quint32 p = line[i];
        const float l = 0.299f * float(pixelRed(p)) + 0.587f * float(pixelGreen(p)) + 0.114f * float(pixelBlue(p));
        brightness[std::size_t(i)] = l;
        sumBlue[std::size_t(i) + 1] = sumBlue[std::size_t(i)] + (float(pixelBlue(p)) - l);
        sumRed[std::size_t(i) + 1] = sumRed[std::size_t(i)] + (float(pixelRed(p)) - l);
      }
      for (int j = 0; j < w; ++j) {
        const int start = std::max(j - shift, 0);
        const float n = float(j - start + 1), l = brightness[std::size_t(j)];
        const float red = (sumRed[std::size_t(j) + 1] - sumRed[std::size_t(start)]) / n + l;
        const float blue = (sumBlue[std::size_t(j) + 1] - sumBlue[std::size_t(start)]) / n + l;
        const float green = (l - 0.299f * red - 0.114f * blue) / 0.587f;
        const int a = pixelAlpha(line[j]);
        const auto byte = [a](float v) { return std::clamp(int(std::trunc(v + 0.5f)), 0, a); };
        line[j] = makePixel(a, byte(red), byte(green), byte(blue));
      }
    }
  });
}

void applyCamcorder(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double amount = packNumber(values, "amount");
  const QImage original = amount < 1.0 ? picture.copy() : QImage();
  const int w = picture.width(), h = picture.height();
  const QImage soft = picture.scaled(std::max(int(0.33 * w), 1), std::max(int(0.33 * h), 1), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
  picture = resizedImage(soft, picture.size());
  sharpenImage(picture, 4.5 * packNumber(values, "halos"), std::max(4.0 * context.scale, 0.6));
  toPremultipliedArgb(picture);
  bleedColourRight(picture, std::max(boundedRound(16.0 * packNumber(values, "bleed") * context.scale, 0, 1 << 20), 1));

  QImage highlights =
      picture.scaled(w >= 8 ? w / 4 : 1, h >= 8 ? h / 4 : 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(highlights);
  forEachStraightPixelInLanes(highlights, [](auto& r, auto& g, auto& b, auto, int) {
    using T = std::remove_reference_t<decltype(r)>;
    const T q = (luma(r, g, b) - 0.55f) / 0.4f;
    const T f = pick(q < 0.0f, T{}, pick(q > 1.0f, splat<T>(1.4f), 1.4f * smoothStep(q)));
    r *= f;
    g *= f;
    b *= f;
  });
  blurImage(highlights, std::max(5.5 * context.scale, 0.5));
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.drawImage(QRectF(picture.rect()), highlights, QRectF(highlights.rect()));
  }
  toPremultipliedArgb(picture);
  forEachStraightPixelInLanes(picture, [](auto& r, auto& g, auto& b, auto, int) {
    using T = std::remove_reference_t<decltype(r)>;
    const T ws = (1.0f - luma(r, g, b)) * (1.0f - luma(r, g, b));
    const T r1 = 1.12f * r, g1 = 1.12f * g, b1 = 1.12f * b;
    const T r2 = pick(r1 < 1.0f, 0.9f * r1 + 0.04f, splat<T>(0.94f)) - 0.02f * ws;
    const T g2 = pick(g1 < 1.0f, 0.9f * g1 + 0.05f, splat<T>(0.95f)) + 0.03f * ws;
    const T b2 = pick(b1 < 1.0f, 0.88f * b1 + 0.05f, splat<T>(0.93f)) + 0.02f * ws;
    const T m = luma(r2, g2, b2);
    r = m + (r2 - m) * 1.25f;
    g = m + (g2 - m) * 1.25f;
    b = m + (b2 - m) * 1.25f;
  });
  if (!original.isNull()) picture = mixImages(original, picture, amount);
}

}  // namespace kd
