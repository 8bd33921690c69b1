/*
 * Paints two picture effects in place: an underwater look and a glow caught by dirt on a lens. The
 * underwater path precomputes what depends on time, row or column alone (a coarse grid of light, a
 * sway per row, a lift per column), then reads each output pixel from a displaced place in a copy
 * of the picture, tints it and adds the light. Its rows go through groups of eight, of four and
 * then single pixels, and the three forms must keep the same arithmetic. The dirt path shrinks the
 * picture, keeps its bright parts, blurs them, multiplies them by a mask and adds the result back
 * at full size. Both convert to premultiplied 32-bit pixels before touching any data.
 */
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/banded_painting.h"
#include "render/effects/packs/bilinear_lanes.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/kept_fields.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

// Fixes the size of the light grid. The light values and the row and column steps that sample them
// all come from this one size, so they must change together.
QSize underwaterGridSize(QSize picture) {
  return reducedSize(picture, 480);
}

QSize lensDirtGridSize(QSize picture) {
  return reducedSize(picture, 360);
}

namespace {

constexpr float kTwoPi = 6.2831855f;

// One plane wave of the light pattern: cosine and sine form a unit direction, frequency scales the
// place and drift scales the time.
struct CausticWave {
  float cosine, sine, frequency, drift;
};
// The directions are the angles 0.3, 2.4, 4.5 and 6.6 radians, and frequency and drift rise by
// 0.37 and 0.3 a wave, so the four do not line up.
constexpr CausticWave kWaves[4] = {{0.9553365f, 0.29552022f, 1.0f, 0.8f},
                                   {-0.7373936f, 0.67546326f, 1.37f, 1.1f},
                                   {-0.2107958f, -0.9775301f, 1.74f, 1.4f},
                                   {0.9502326f, 0.31154126f, 2.11f, 1.7f}};

// Sums four bent sine waves for each cell and turns the places where the sum crosses zero into
// bright lines. The height spans 9 units and the width 9 times the aspect, so the pattern is not
// stretched on wide pictures.
std::vector<float> causticGrid(int gw, int gh, float aspect, float T) {
  std::vector<float> grid(std::size_t(gw) * std::size_t(gh));
  const float t1 = 1.6f * T, t2 = 0.9f * t1;
  runGridBands(gh, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const float y = (float(r) + 0.5f) / float(gh) * 9.0f;
      float* out = grid.data() + std::size_t(r) * std::size_t(gw);
      for (int i = 0; i < gw; ++i) {
        const float x = (float(i) + 0.5f) / float(gw) * aspect * 9.0f;
        float s = 0.0f;
        for (int k = 0; k < 4; ++k) {
          const CausticWave& wave = kWaves[k];
          // The inner sine runs along the perpendicular of the wave's direction and shifts its
          // phase; without it the wave fronts would be straight. Adding k gives each wave a
          // different bend.
          s += std::sin(wave.frequency * (x * wave.cosine + y * wave.sine) + wave.drift * t1 +
                        1.6f * std::sin(0.7f * wave.frequency * (x * wave.sine - y * wave.cosine) - t2 + float(k)));
        }
        // The light is 1 where s is 0 and drops fast to both sides: s = 0.5 already gives
        // exp(-1.75), about 0.17.
        out[i] = std::exp(-7.0f * s * s);
      }
    }
  });
  return grid;
}

}  // namespace

namespace {

// What the pixels of one underwater row share.
struct UnderwaterRow {
  quint32* line;
  const float* across;  // each column's zoomed place
  const float* lift;    // each column's wobble
  const GridStep* columns;
  // The grid of light, gw values a row.
  const float* light;
  int gw;
  GridStep row;
  // The row's sideways shift, its zoomed height, the tint's depth weight, the strength of the
  // light and the share of the tint.
  float swayed, sy0, q, fade, amount;
};

void underwaterPixel(const UnderwaterRow& row, const BilinearSource& sample, int x) {
  const quint32 p = sample(row.across[x] + row.swayed, row.sy0 + row.lift[x]);
  const int a = pixelAlpha(p);
  // A clear pixel has no straight colour, and dividing by its alpha would be a division by zero.
  if (a == 0) {
    row.line[x] = p;
    return;
  }
  // Dividing by alpha undoes the premultiplication and scales to 0..1 at once: red 64 at alpha 128
  // becomes 0.5.
  const float inverse = 1.0f / float(a);
  const float r = float(pixelRed(p)) * inverse, g = float(pixelGreen(p)) * inverse, bl = float(pixelBlue(p)) * inverse;
  const float q = row.q, amount = row.amount;
  // Each channel moves from its own value towards a tinted one by amount, so 0 leaves it alone.
  // Red loses most: at amount 1 and q = 1, white becomes 0.346 red, 0.92 green and 1.08 blue, the
  // excess being cut when bytes are made.
  const float r2 = r + ((1.1f - 0.3f * q) * 0.42f * r + 0.01f - r) * amount;
  const float g2 = g + (0.82f * g + 0.1f * q - g) * amount;
  const float b2 = bl + (0.92f * bl + 0.16f * q - bl) * amount;
  // The light is weighted by the tinted brightness but keeps a floor of 0.4, so black areas still
  // show it.
  const float shine = row.fade > 0.0f ? sampleGridAt(row.light, row.gw, row.columns[x], row.row) * row.fade *
                                            (0.6f * (0.2126f * r2 + 0.7152f * g2 + 0.0722f * b2) + 0.4f)
                                      : 0.0f;
  row.line[x] = makePixel(a, straightToByte(r2 + 0.55f * shine, a), straightToByte(g2 + 0.9f * shine, a),
                          straightToByte(b2 + 0.85f * shine, a));
}

// The tint and the light on the straight colour of the pixels from x, written once for four and for
// eight lanes (inlined into each form), each lane the operations of underwaterPixel.
template <class F>
KD_WIDE_BODY inline void underwaterColours(const UnderwaterRow& row, int x, F& r, F& g, F& b) {
  const float q = row.q, amount = row.amount;
  const F r2 = r + ((1.1f - 0.3f * q) * 0.42f * r + 0.01f - r) * amount;
  const F g2 = g + (0.82f * g + 0.1f * q - g) * amount;
  const F b2 = b + (0.92f * b + 0.16f * q - b) * amount;
  F shine{};
  if (row.fade > 0.0f) {
    F glow;
    // Each lane's column has its own grid step, so the grid is read one lane at a time, for four
    // or eight lanes by the size of F.
    for (int i = 0; i < int(sizeof(F) / sizeof(float)); ++i)
      glow[i] = sampleGridAt(row.light, row.gw, row.columns[x + i], row.row);
    shine = glow * row.fade * (0.6f * (0.2126f * r2 + 0.7152f * g2 + 0.0722f * b2) + 0.4f);
  }
  r = r2 + 0.55f * shine;
  g = g2 + 0.9f * shine;
  b = b2 + 0.85f * shine;
}

// Four pixels from x in float lanes, each lane the operations of underwaterPixel.
void underwaterFour(const UnderwaterRow& row, const BilinearSource& sample, int x) {
  Lanes4f sx, sy;
  // Copying the bytes loads four floats from any x without needing the array to be aligned for
  // lanes.
  std::memcpy(&sx, row.across + x, sizeof(sx));
  std::memcpy(&sy, row.lift + x, sizeof(sy));
  sx = sx + row.swayed;
  sy = row.sy0 + sy;
  const Lanes4u p{sample(sx[0], sy[0]), sample(sx[1], sy[1]), sample(sx[2], sy[2]), sample(sx[3], sy[3])};
  const Lanes4i a = Lanes4i(p >> 24);
  const Lanes4f alpha = __builtin_convertvector(a, Lanes4f);
  const Lanes4f inverse = 1.0f / alpha;  // infinite where clear: that lane keeps p
  Lanes4f r = channelLanes(p, 16) * inverse, g = channelLanes(p, 8) * inverse, bl = channelLanes(p, 0) * inverse;
  underwaterColours(row, x, r, g, bl);
  const Lanes4u made = makePixelLanes(a, straightToByteLanes(r, alpha), straightToByteLanes(g, alpha),
                                      straightToByteLanes(bl, alpha));
  // In a clear lane zero times infinity is NaN, so the made pixel means nothing there and the
  // sampled one is taken instead.
  const Lanes4u kept = a == 0 ? p : made;
  std::memcpy(row.line + x, &kept, sizeof(kept));
}

#if defined(__x86_64__)
// Groups of eight of the row from 0, the four-lane form's operations a lane each; returns the first
// pixel left.
__attribute__((target("avx2"))) int underwaterEights(const UnderwaterRow& row, const QImage& source, int w) {
  int x = 0;
  // Stops before a group would pass the row's end: a width of 1923 returns 1920 and leaves three
  // pixels.
  for (; x + 8 <= w; x += 8) {
    Lanes8f sx, sy;
    std::memcpy(&sx, row.across + x, sizeof(sx));
    std::memcpy(&sy, row.lift + x, sizeof(sy));
    const Lanes8u p = sampleEight(source, sx + row.swayed, row.sy0 + sy);
    const Lanes8i a = Lanes8i(p >> 24);
    const Lanes8f alpha = __builtin_convertvector(a, Lanes8f);
    const Lanes8f inverse = 1.0f / alpha;  // infinite where clear: that lane keeps p
    Lanes8f r = straightChannel(p, 16, inverse), g = straightChannel(p, 8, inverse), bl = straightChannel(p, 0, inverse);
    underwaterColours(row, x, r, g, bl);
    const Lanes8u made = premultipliedEights(a, alpha, r, g, bl);
    const Lanes8u kept = a == 0 ? p : made;
    std::memcpy(row.line + x, &kept, sizeof(kept));
  }
  return x;
}
#endif

// Holds the whole effect for both entry points; wide only permits the eight-lane form, which also
// needs the processor's support.
void applyUnderwaterIn(QImage& picture, const EffectValues& values, const EffectContext& context, bool wide) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int W = picture.width(), H = picture.height();
  const float amount = float(clampFinite(packNumber(values, "amount"), 0.0, 1.0));
  const float caustics = float(clampFinite(packNumber(values, "caustics"), 0.0, 1.0));
  // Time enters only through T, so a speed of 0 freezes both the wobble and the light.
  const float T = float(clampFinite(packNumber(values, "speed"), 0.0, 3.0) * packSeconds(context));
  const float b = float(clampFinite(packNumber(values, "wobble"), 0.0, 40.0) * clampFinite(context.scale, 0.0, 1.0e4));
  const int shorter = std::min(W, H);
  // Zooming in leaves a margin for the displaced reads. With b = 10 on 1920 x 1080, k is about
  // 0.0204 and zoom 0.98, which moves the top and bottom reads in by 10.8 pixels, more than the
  // largest lift of 6.
  const float k = shorter < 2 ? 2.2f * b : 2.2f * b / float(shorter);
  const float zoom = 1.0f / (k + 1.0f);
  const QSize grid = underwaterGridSize(picture.size());
  const int gw = grid.width(), gh = grid.height();
  const std::vector<float> light =
      caustics > 0.0f ? causticGrid(gw, gh, float(W) / float(H), T) : std::vector<float>(std::size_t(gw) * std::size_t(gh), 0.0f);
  // The wobble's two sines depend on the row alone and on the column alone: one table each.
  std::vector<float> sway(static_cast<std::size_t>(H)), lift(static_cast<std::size_t>(W));
  std::vector<GridStep> columns(static_cast<std::size_t>(W));
  for (int y = 0; y < H; ++y) {
    const float v = (float(y) + 0.5f) / float(H);
    // Shifts a whole row sideways, by at most 1.5 times b.
    sway[std::size_t(y)] = (std::sin(kTwoPi * 2.5f * v + 1.3f * T) + 0.5f * std::sin(kTwoPi * 6.3f * v - 1.9f * T)) * b;
  }
  for (int x = 0; x < W; ++x) {
    const float u = (float(x) + 0.5f) / float(W);
    lift[std::size_t(x)] = 0.6f * b * std::sin(kTwoPi * 2.0f * u + 1.1f * T);
    // Cell centres lie at half steps, hence the 0.5 taken off: with W = 960 and gw = 480, column 0
    // falls at -0.25, a quarter cell before the first centre.
    columns[std::size_t(x)] = gridStep(u * float(gw) - 0.5f, gw);
  }
  thread_local QImage kept;
  // The reads must come from a copy, because displaced places reach into rows that other steps of
  // the loop overwrite.
  const QImage source = copyWithSpareRow(picture, kept);
  if (source.isNull()) return;
  const BilinearSource sample(source);
  const PixelRows rows(picture);
#if defined(__x86_64__)
  wide = wide && hasAvx2();
#else
  wide = false;
#endif
  const float halfW = 0.5f * float(W), halfH = 0.5f * float(H);
  // The column's zoomed place before the row's sway is added.
  std::vector<float> across(static_cast<std::size_t>(W));
  for (int x = 0; x < W; ++x) across[std::size_t(x)] = (float(x) - halfW) * zoom + halfW;
  runInRowBands(H, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const float v = (float(y) + 0.5f) / float(H);
      // With depth the tint weight q grows from 0.6 to 1, while the light fades to 35% of its
      // strength.
      const float q = 0.4f * v + 0.6f, fade = caustics * (1.0f - 0.65f * v);
      const GridStep row = gridStep(v * float(gh) - 0.5f, gh);
      const float sy0 = (float(y) - halfH) * zoom + halfH;
      const float swayed = sway[std::size_t(y)];
      int x = 0;
      const UnderwaterRow shared{line, across.data(), lift.data(), columns.data(), light.data(), gw, row, swayed, sy0, q,
                                 fade, amount};
#if defined(__x86_64__)
      if (wide) x = underwaterEights(shared, source, W);
#endif
      // Each form starts at the x where the one before stopped, so every pixel is written once.
      for (; x + 4 <= W; x += 4) underwaterFour(shared, sample, x);
      for (; x < W; ++x) underwaterPixel(shared, sample, x);
    }
  });
}

}  // namespace

void applyUnderwater(QImage& picture, const EffectValues& values, const EffectContext& context) {
  applyUnderwaterIn(picture, values, context, true);
}

// Runs the same effect with the eight-lane form ruled out, leaving fours and single pixels.
void applyUnderwaterInFours(QImage& picture, const EffectValues& values, const EffectContext& context) {
  applyUnderwaterIn(picture, values, context, false);
}

namespace {

// The dirt on the lens before the gain, one value a cell of the grid: it depends on the grid's size
// alone, so a clip's mask is made once and kept.
using DirtMask = std::vector<float>;

DirtMask dirtMaskOf(int w, int h) {
  const float aspect = float(w) / float(h);
  // Place and radius are in units of the picture's height, which keeps specks round at any aspect.
  struct Speck {
    float x, y, radius;
  };
  Speck specks[14];
  for (int k = 0; k < 14; ++k) {
    // The seeds come from k and fixed salts alone, so the same specks appear for every call; the
    // product wraps as unsigned arithmetic.
    const std::uint32_t seed = std::uint32_t(k) * 0x9E3779B1u;
    const auto u = [seed](std::uint32_t salt) { return unitHash(seed ^ salt); };
    specks[k] = {u(0x5AFF4E2Eu) * aspect, u(0xF489BA01u), u(0xC6F1B173u) * 0.06f + 0.02f};
  }
  DirtMask mask(std::size_t(w) * std::size_t(h));
  runGridBands(h, [&](int begin, int end) {
    for (int row = begin; row < end; ++row) {
      for (int i = 0; i < w; ++i) {
        const float P = (float(i) + 0.5f) / float(w) * aspect, Q = (float(row) + 0.5f) / float(h);
        const float smudge = 0.8f * smoothStep(0.48f, 0.78f, fbmNoise(3.5f * P, 3.5f * Q, 0x242C86F2u, 4));
        const float wipe = smoothStep(0.55f, 0.75f, fbmNoise(2.0f * P + 40.0f, 2.0f * Q, 0xAA185169u, 3));
        const float na = valueNoise(6.0f * P, 6.0f * Q, 0xDC5F68DAu);
        const float nb = valueNoise(6.0f * P * 2.03f + 17.1f, 6.0f * Q * 2.03f - 9.7f, 0xCEC7A1E5u);
        // Slanted stripes whose phase is bent by two noises; dividing by 0.75, the sum of their
        // weights, normalises them. The sine is then moved to 0..1.
        const float wave =
            std::sin((0.5f * na + 0.25f * nb) / 0.75f * 8.0f + (0.8f * P + 0.6f * Q) * 160.0f) * 0.5f + 0.5f;
        const float wave2 = wave * wave;
        // The sixth power thins the stripes to narrow streaks: a wave of 0.5 falls to about 0.016.
        const float streak = wave2 * wave2 * wave2;
        float dust = 0.0f;
        for (const Speck& s : specks) {
          const float delta = std::hypot(P - s.x, Q - s.y);
          // The first step has its edges reversed, so it is 1 up to 0.7 of the radius and 0 beyond
          // the radius. The second brightens towards the rim: 0.35 at the centre, about 0.41 at
          // 0.7 of the radius, then the edge fades out.
          dust += smoothStep(s.radius, 0.7f * s.radius, delta) *
                  (0.35f + 0.4f * smoothStep(0.6f * s.radius, s.radius, delta));
        }
        // The constant 0.12 lets a little light through everywhere, and the cap stops overlapping
        // specks from piling up.
        mask[std::size_t(row) * std::size_t(w) + std::size_t(i)] =
            std::min(smudge + 0.12f + wipe * streak * 0.5f + dust, 1.5f);
      }
    }
  });
  return mask;
}

}  // namespace

// Works on a small copy until the last step, so the bright pass, the blur and the mask cost by the
// grid's size and not the picture's.
void applyLensDirt(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float gain = float(clampFinite(packNumber(values, "amount"), 0.0, 1.0)) * 6.0f;
  if (!(gain > 0.0f)) return;  // the mask and so the added light are nil
  const int W = picture.width();
  const QSize size = lensDirtGridSize(picture.size());
  const int w = size.width(), h = size.height();
  QImage small = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(small);
  if (small.isNull()) return;
  // Capping at 0.98 keeps the divisor below at 0.02 or more.
  const float threshold = float(std::min(clampFinite(packNumber(values, "threshold"), 0.0, 1.0), 0.98));
  forEachStraightPixel(small, [threshold](float& r, float& g, float& b, int, int) {
    // Rescales the brightness above the threshold to a factor: with threshold 0.6, a brightness of
    // 0.8 gives 0.5, white gives 1 and anything at or below 0.6 turns black.
    const float k = std::max(0.2126f * r + 0.7152f * g + 0.0722f * b - threshold, 0.0f) / (1.0f - threshold);
    r *= k;
    g *= k;
    b *= k;
  });
  const double spread = clampFinite(packNumber(values, "size"), 10.0, 300.0) * clampFinite(context.scale, 0.0, 1.0e4);
  // The spread is in picture pixels and is converted to grid cells: 100 on a width of 1920 with
  // 360 cells becomes 18.75.
  blurImage(small, std::max(1.0, spread * w / std::max(W, 1)));
  toPremultipliedArgb(small);
  // The grid is at most 360 cells wide (4 bytes a cell): a few sizes are kept.
  static KeptFields<QSize, DirtMask> kept(4);
  // The shared pointer keeps the mask alive for as long as this call reads it.
  const std::shared_ptr<const DirtMask> mask = kept.get(size, qint64(w) * h, [&] { return dirtMaskOf(w, h); });
  const float* cells = mask->data();
  forEachStraightPixel(small, [cells, w, gain](float& r, float& g, float& b, int i, int row) {
    // The mask is indexed by the small picture's own coordinates, so both must have exactly the
    // same size.
    const float m = cells[std::size_t(row) * std::size_t(w) + std::size_t(i)] * gain;
    r *= m;
    g *= m;
    b *= m;
  });
  // Adding pixels in Plus mode adds their alpha too, so the guard is set up before painting and
  // restores the picture's alpha afterwards.
  PaintedAlphaGuard alpha(picture);
  paintInRowBands(picture, [&](QPainter& painter) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    // The target is the full picture in each band, so the enlargement is the same whichever rows
    // are being painted.
    painter.drawImage(QRectF(picture.rect()), small, QRectF(small.rect()));
  });
  alpha.restore();
}

}  // namespace kd
