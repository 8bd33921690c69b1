/*
 * Redraws a frame as if seen through a barrel lens on a greyed, noisy, striped monitor.
 * runSecurityLens copies the picture, works out the lens constants and column offsets once, then
 * runs bands of rows that read the copy and write the picture. Each row gets a LensRow and is
 * covered left to right by lensEights where allowed, then lensFour, then lensPixel for the
 * remainder. The three carry the same arithmetic in the same order, so a change to one belongs in
 * all three.
 */
#include "render/effects/packs/security_lens.h"

#include <cstring>
#include <vector>

#include "render/effects/packs/bilinear_lanes.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/pixel_math.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// What every pixel of one row shares.
struct LensRow {
  quint32* line;
  const float* across;  // x + 0.5 - cx of every column
  // stripe is the row's brightness factor, and r2 is the squared distance from centre to corner.
  float dy, cx, cy, r2, lensScale, lensNorm, stripe, amount;
  std::uint32_t rowHash;
};

void lensPixel(const LensRow& row, const BilinearSource& sample, int x) {
  const float dx = row.across[x];
  const float d2 = dx * dx + row.dy * row.dy;
  // The factor is 1 at the corners and smallest at the centre, so corners stay put and the middle
  // is enlarged. With strength 0.25 it runs from 0.8 at the centre to 1.0 at a corner.
  const float f = (d2 * row.lensScale + 1.0f) * row.lensNorm;
  // Offsets are measured between pixel centres, so taking off 0.5 returns to pixel indices: at
  // strength 0 this reads exactly column x of the same row.
  const quint32 p = sample(dx * f + row.cx - 0.5f, row.dy * f + row.cy - 0.5f);
  const int a = pixelAlpha(p);
  // A clear pixel has no colour to recover, and leaving here avoids dividing by zero alpha.
  if (a == 0) {
    row.line[x] = p;
    return;
  }
  const float inverse = 1.0f / float(a);
  const float r = float(pixelRed(p)) * inverse, g = float(pixelGreen(p)) * inverse, b = float(pixelBlue(p)) * inverse;
  const float Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  // v is 0 at 35% of the squared corner distance and 1 at the corner, so brightness holds at 1
  // inside that circle and falls to 0.55 outside.
  const float v = (d2 / row.r2 - 0.35f) / 0.65f;
  const float vignette = v < 0.0f ? 1.0f : (v > 1.0f ? 0.55f : 1.0f - 0.45f * smoothStep(v));
  const float noise = (unitHash(row.rowHash ^ (std::uint32_t(x) * 0x9E3779B1u)) - 0.5f) * 0.16f;
  const float grey = (Y * 0.8f + 0.07f + noise) * vignette * row.stripe;
  // The target is a tinted grey that keeps 12% of the pixel's own colour. A grey of 0.5 aims at
  // 0.45, 0.5 and 0.43, which leans green.
  const float tr = 0.9f * grey + (r - 0.9f * grey) * 0.12f, tg = grey + (g - grey) * 0.12f,
              tb = 0.86f * grey + (b - 0.86f * grey) * 0.12f;
  const float amount = row.amount;
  // amount mixes the colour only: at 0 the pixel still comes from the lens position.
  row.line[x] = makePixel(a, straightToByte(r + (tr - r) * amount, a), straightToByte(g + (tg - g) * amount, a),
                          straightToByte(b + (tb - b) * amount, a));
}

// Four pixels from x in float lanes, each lane the operations of lensPixel.
void lensFour(const LensRow& row, const BilinearSource& sample, int x) {
  Lanes4f dx;
  std::memcpy(&dx, row.across + x, sizeof(dx));
  const float dy = row.dy;
  const Lanes4f d2 = dx * dx + dy * dy;
  const Lanes4f f = (d2 * row.lensScale + 1.0f) * row.lensNorm;
  const Lanes4f sx = dx * f + row.cx - 0.5f, sy = dy * f + row.cy - 0.5f;
  const Lanes4u p{sample(sx[0], sy[0]), sample(sx[1], sy[1]), sample(sx[2], sy[2]), sample(sx[3], sy[3])};
  const Lanes4i a = Lanes4i(p >> 24);
  const Lanes4f alpha = __builtin_convertvector(a, Lanes4f);
  const Lanes4f inverse = 1.0f / alpha;  // infinite where clear: that lane keeps p
  const Lanes4f r = channelLanes(p, 16) * inverse, g = channelLanes(p, 8) * inverse, b = channelLanes(p, 0) * inverse;
  const Lanes4f Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const Lanes4f v = (d2 / row.r2 - 0.35f) / 0.65f;
  const Lanes4f vignette =
      v < 0.0f ? splat<Lanes4f>(1.0) : (v > 1.0f ? splat<Lanes4f>(0.55) : 1.0f - 0.45f * smoothStepLanes(v));
  const Lanes4u columns{std::uint32_t(x), std::uint32_t(x + 1), std::uint32_t(x + 2), std::uint32_t(x + 3)};
  const Lanes4f noise = (hashUnitLanes(lowBiasHashLanes(row.rowHash ^ (columns * 0x9E3779B1u))) - 0.5f) * 0.16f;
  const Lanes4f grey = (Y * 0.8f + 0.07f + noise) * vignette * row.stripe;
  const Lanes4f tr = 0.9f * grey + (r - 0.9f * grey) * 0.12f, tg = grey + (g - grey) * 0.12f,
                tb = 0.86f * grey + (b - 0.86f * grey) * 0.12f;
  const float amount = row.amount;
  const Lanes4u made = makePixelLanes(a, straightToByteLanes(r + (tr - r) * amount, alpha),
                                      straightToByteLanes(g + (tg - g) * amount, alpha),
                                      straightToByteLanes(b + (tb - b) * amount, alpha));
  // Lanes are computed without branching, so the choice between p and the result is made here.
  const Lanes4u kept = a == 0 ? p : made;
  std::memcpy(row.line + x, &kept, sizeof(kept));
}

#if defined(__x86_64__)
// Groups of eight of the row from 0 (lensFour's operations a lane each); returns the first pixel left.
__attribute__((target("avx2"))) int lensEights(const LensRow& row, const QImage& source, int w) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    Lanes8f dx;
    std::memcpy(&dx, row.across + x, sizeof(dx));
    const float dy = row.dy;
    const Lanes8f d2 = dx * dx + dy * dy;
    const Lanes8f f = (d2 * row.lensScale + 1.0f) * row.lensNorm;
    const Lanes8u p = sampleEight(source, dx * f + row.cx - 0.5f, dy * f + row.cy - 0.5f);
    const Lanes8i a = Lanes8i(p >> 24);
    const Lanes8f alpha = __builtin_convertvector(a, Lanes8f);
    const Lanes8f inverse = 1.0f / alpha;  // infinite where clear: that lane keeps p
    const Lanes8f r = straightChannel(p, 16, inverse), g = straightChannel(p, 8, inverse), b = straightChannel(p, 0, inverse);
    const Lanes8f Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const Lanes8f v = (d2 / row.r2 - 0.35f) / 0.65f;
    const Lanes8f vignette = v < 0.0f ? splat<Lanes8f>(1.0) : (v > 1.0f ? splat<Lanes8f>(0.55) : 1.0f - 0.45f * smoothStep(v));
    Lanes8u h = row.rowHash ^ ((Lanes8u{0, 1, 2, 3, 4, 5, 6, 7} + std::uint32_t(x)) * 0x9E3779B1u);
    h ^= h >> 16;  // lowBiasHash
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Dropping 8 bits leaves 24, which a float holds exactly and which stay positive as signed
    // ints; the noise spans -0.08 up to just under 0.08.
    const Lanes8f noise = (__builtin_convertvector(Lanes8i(h >> 8), Lanes8f) * (1.0f / 16777216.0f) - 0.5f) * 0.16f;
    const Lanes8f grey = (Y * 0.8f + 0.07f + noise) * vignette * row.stripe;
    const Lanes8f tr = 0.9f * grey + (r - 0.9f * grey) * 0.12f, tg = grey + (g - grey) * 0.12f,
                  tb = 0.86f * grey + (b - 0.86f * grey) * 0.12f;
    const float amount = row.amount;
    const Lanes8u made = premultipliedEights(a, alpha, r + (tr - r) * amount, g + (tg - g) * amount, b + (tb - b) * amount);
    const Lanes8u kept = a == 0 ? p : made;
    std::memcpy(row.line + x, &kept, sizeof(kept));
  }
  return x;
}
#endif

}  // namespace

void runSecurityLens(QImage& picture, const SecurityLens& lens, bool wide) {
  const int w = picture.width(), h = picture.height();
  const float cx = 0.5f * float(w), cy = 0.5f * float(h), r2 = cx * cx + cy * cy;
  const float lensScale = lens.strength / r2, lensNorm = 1.0f / (lens.strength + 1.0f);
  // The frame as it came, read through the lens: a buffer kept by the thread, so that a frame does
  // not take (and fault in) fresh memory.
  thread_local QImage kept;
  // Pixels are read away from where they are written, so reading the picture itself would pick up
  // finished pixels, some from other bands.
  const QImage source = copyWithSpareRow(picture, kept);
  if (source.isNull()) return;
  const BilinearSource sample(source);
  const PixelRows rows(picture);
  std::vector<float> across(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) across[std::size_t(x)] = float(x) + 0.5f - cx;
#if defined(__x86_64__)
  wide = wide && hasAvx2();
#else
  wide = false;
#endif
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      // The values follow the field order of LensRow. period is a divisor and must not be 0; with
      // 3, rows 0, 3, 6 and so on are dimmed to 0.93. The hash depends on y and the frame, not on
      // the band, so the split into bands does not alter the noise.
      const LensRow row{rows[y], across.data(), float(y) + 0.5f - cy, cx, cy, r2, lensScale, lensNorm,
                        y % lens.period == 0 ? 0.93f : 1.0f, lens.amount,
                        lens.frameHash ^ lowBiasHash(std::uint32_t(y) + 0x632BE5ABu)};
      int x = 0;
#if defined(__x86_64__)
      // With w = 23, this covers columns 0 to 15, lensFour 16 to 19 and lensPixel 20 to 22.
      if (wide) x = lensEights(row, source, w);
#endif
      for (; x + 4 <= w; x += 4) lensFour(row, sample, x);
      for (; x < w; ++x) lensPixel(row, sample, x);
    }
  });
}

}  // namespace kd
