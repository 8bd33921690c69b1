/*
 * Darkens a picture and lets columns of glyphs fall over it, brighter where the picture is bright.
 * applyCodeRain first takes a copy shrunk to about one pixel per cell and draws a glyph atlas,
 * then dims the picture and blends atlas cells onto it. Streams and glyph choices are computed
 * from hashes and the seconds, so nothing is carried from frame to frame and frames can be
 * rendered in any order.
 */
#include <QColor>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

constexpr char kGlyphs[] = "0123456789ABCDEFXZ<>=+*:#$%&";
// Must match the length of kGlyphs without its terminator. Atlas cells 0 to 27 hold the plain
// glyphs and 28 to 55 the mirrored ones.
constexpr int kGlyphCount = 28, kAtlasCells = 2 * kGlyphCount;
// Cells above this would make an atlas of hundreds of megabytes for no visible gain.
constexpr int kMaxCell = 512;

// Every glyph white on transparent, then every glyph mirrored: only the alpha is read back.
QImage glyphAtlas(int cell) {
  QImage atlas(cell * kAtlasCells, cell, QImage::Format_ARGB32_Premultiplied);
  if (atlas.isNull()) return atlas;
  atlas.fill(Qt::transparent);
  QFont font(QStringLiteral("Consolas"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(std::max(int(std::lround(cell * 0.92)), 4));
  font.setWeight(QFont::Bold);
  QPainter painter(&atlas);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::white);
  painter.setFont(font);
  for (int j = 0; j < kGlyphCount; ++j) {
    const QString glyph(QChar::fromLatin1(kGlyphs[j]));
    painter.drawText(QRect(j * cell, 0, cell, cell), Qt::AlignCenter, glyph);
    painter.save();
    // Mirroring runs x leftwards from the origin, so the origin is the right edge of the target
    // cell: glyph 0 starts at 29 cells and fills cell 28. The 29 is kGlyphCount + 1 and has to
    // change with it.
    painter.translate((j + 29) * cell, 0);
    painter.scale(-1, 1);
    painter.drawText(QRect(0, 0, cell, cell), Qt::AlignCenter, glyph);
    painter.restore();
  }
  return atlas;
}

// Luma of the unpremultiplied colour, 0 to 1: a half-transparent white of 128 in every channel
// gives 128 / 128 = 1. Alpha 0 must not be divided by, and for alpha 1 the division would change
// nothing.
float lumaOfCell(quint32 p) {
  const int a = pixelAlpha(p);
  const float lum = 0.2126f * float(pixelRed(p)) + 0.7152f * float(pixelGreen(p)) + 0.0722f * float(pixelBlue(p));
  return a >= 2 ? lum / float(a) : lum;
}

struct RainColour {
  float red, green, blue;
};

// Blends one atlas cell onto the picture at (left, top), cut at the picture's right and bottom.
void blendGlyph(const PixelRows& rows, int width, int height, const QImage& atlas, int glyph, int cell, int left,
                int top, float strength, const RainColour& colour) {
  // Only the right and bottom are cut, so left and top must not be negative.
  const int columns = std::min(cell, width - left), lines = std::min(cell, height - top);
  for (int y = 0; y < lines; ++y) {
    const auto* coverage = reinterpret_cast<const quint32*>(atlas.constScanLine(y)) + std::size_t(glyph) * std::size_t(cell);
    quint32* line = rows[top + y] + left;
    for (int x = 0; x < columns; ++x) {
      const int coverageAlpha = pixelAlpha(coverage[x]);
      if (coverageAlpha == 0) continue;
      const float q = float(coverageAlpha) / 255.0f * strength;
      if (!(q > 0.0f)) continue;
      const quint32 p = line[x];
      const int a = pixelAlpha(p);
      const float keep = 1.0f - q, fa = float(a);
      // The tint is scaled by the pixel's alpha and the sum held to it, which keeps the pixel
      // premultiplied and its alpha unchanged. With alpha 255, channel 100, q 0.5 and tint 1 this
      // is 50 + 127.5 + 0.5 = 178.
      const auto mix = [&](int c, float tint) { return std::min(int(float(c) * keep + q * tint * fa + 0.5f), a); };
      line[x] = makePixel(a, mix(pixelRed(p), colour.red), mix(pixelGreen(p), colour.green), mix(pixelBlue(p), colour.blue));
    }
  }
}

}  // namespace

void applyCodeRain(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  const float amount = float(clampFinite(packNumber(values, "amount"), 0.0, 1.0));
  const double size = clampFinite(packNumber(values, "size"), 8.0, 60.0);
  const int cell = std::clamp(int(std::lround(size * clampFinite(context.scale, 0.0, 1.0e4))), 4, kMaxCell);
  // Rounded up so that the cells cover the whole picture; blendGlyph cuts those that stick out.
  const int columns = (w + cell - 1) / cell, cellRows = (h + cell - 1) / cell;
  // Taken before the dimming below, so the rain follows the brightness of the picture as it came.
  QImage cells = picture.scaled(columns, cellRows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(cells);
  const QImage atlas = glyphAtlas(cell);
  if (cells.isNull() || atlas.isNull()) return;  // out of memory: the picture stays as it came

  const float e = 1.0f - 0.7f * amount;
  forEachStraightPixel(picture, [e](float& r, float& g, float& b, int, int) {
    r *= 0.85f * e;
    g *= e;
    b *= 0.9f * e;
  });

  const QColor hsv = QColor::fromHsvF(float(std::fmod(clampFinite(packNumber(values, "hue"), 0.0, 360.0), 360.0) / 360.0),
                                      0.8f, 1.0f, 1.0f);
  const RainColour rain{float(hsv.redF()), float(hsv.greenF()), float(hsv.blueF())};
  constexpr RainColour kHead{0.85f, 1.0f, 0.9f};
  const double t = packSeconds(context), speed = clampFinite(packNumber(values, "speed"), 0.0, 4.0);
  const PixelRows rows(picture);
  const PixelRows cellPixels(cells);
  // The bands divide cell columns, not rows: each writes just the pixels under its own columns,
  // and the two streams of a column are blended in a fixed order.
  runInRowBands(columns, 2, [&](int begin, int end) {
    for (int a = begin; a < end; ++a) {
      for (const std::uint32_t extra : {0u, 0x360D5A3Fu}) {
        const std::uint32_t s = std::uint32_t(a) * 0x9E3779B1u + extra;
        const auto unit = [](std::uint32_t x) { return unitHash(x); };
        const float uE = unit(s ^ 0xB5ABD341u), uF = unit(s ^ 0x634F5060u), uG = unit(s ^ 0x2171D47Au),
                    uH = unit(s ^ 0x3F66B942u);
        const float trail = uH * 18.0f + 8.0f;
        // At least the rows plus the trail, so the tail has left the bottom before the head
        // returns to the top. With 50 rows, uG 0.5 and a trail of 17 it is 15 + 50 + 17 = 82
        // cells.
        const double cycle = double(uG) * 0.6 * cellRows + cellRows + trail;
        const double head = std::fmod(t * speed * 14.0 * (uE * 0.8 + 0.6) + uF * cycle, cycle);
        // A head that is not finite could not be converted to int below.
        if (!std::isfinite(head)) continue;
        const int first = std::max(int(std::ceil(head - trail)), 0);
        const int last = std::min(int(std::floor(head)), cellRows - 1);
        for (int i = first; i <= last; ++i) {
          const float dist = float(head - double(i));
          // Full at the head and about 0.35 halfway up the trail. The floor of 0 matters because
          // pow of a negative base with 1.5 is NaN.
          const float fade = std::pow(std::max(1.0f - dist / trail, 0.0f), 1.5f);
          const bool isHead = dist < 1.0f;
          const float lum = lumaOfCell(cellPixels[i][a]);
          // Even a black cell gets 0.55 of the fade before the last factor, so streams stay
          // visible in dark areas.
          const float strength =
              std::clamp((amount * 0.5f + 0.5f) * (lum * 0.75f + 0.55f) * fade * (isHead ? 1.6f : 1.1f), 0.0f, 1.0f);
          if (!(strength > 0.0f)) continue;
          const std::uint32_t key = s ^ lowBiasHash(std::uint32_t(i) + 0x632BE5ABu);
          // The glyph holds until the tick steps: 20 times a second at the head, slower in the
          // trail, where each cell has its own rate and offset so that they do not change
          // together.
          const double tick = isHead ? std::trunc(20.0 * t)
                                     : std::floor((unit(key ^ 0xEF99E1B5u) * 6.0 + 2.0) * t + unit(key ^ 0xBA77E11Eu) * 10.0);
          const std::uint32_t tick32 = std::uint32_t(std::int32_t(clampFinite(tick, -2147483648.0, 2147483647.0)));
          // The remainder keeps the index inside the atlas should the product round up to 56.
          const int glyph =
              int(unit(key ^ lowBiasHash(tick32 * 0x85EBCA77u + 0x27D4EB2Fu)) * float(kAtlasCells)) % kAtlasCells;
          blendGlyph(rows, w, h, atlas, glyph, cell, a * cell, i * cell, strength, isHead ? kHead : rain);
        }
      }
    }
  });
}

}  // namespace kd
