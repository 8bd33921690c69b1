/*
 * Draws time-driven distortions onto a picture in place: torn slices, a red and blue split, grain,
 * flicker, an aged film look and a wave. The apply functions turn settings, output scale and time
 * or frame number into pixel amounts, then hand the picture to row and pixel helpers that also
 * serve one another. Random choices come from hashing a seed with fixed numbers, so no state is
 * kept between frames. Passes that read displaced pixels work from a copy of the old row or
 * picture, since the target is overwritten as they go.
 */
#include "render/effects/glitch_effects.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/effects/effect_inputs.h"
#include "render/effects/hash32.h"
#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/vignette.h"

namespace kd {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kMaxSlices = 40;

// A pixel offset from a real number, kept far inside the int range (clamped indices do the rest).
int pixelOffset(double v) {
  // Tested first because clamp lets NaN through and lround has no defined result for it.
  // Infinities also give 0 here, not the limit.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1.0e6, 1.0e6)));
}

// Lookup table for multiplying a byte by factor: with 0.5, entry 200 holds 100.
ChannelLut scaledTable(double factor) {
  ChannelLut table{};
  for (int v = 0; v < 256; ++v) table[size_t(v)] = roundToByte(v * factor);
  return table;
}

const quint32* rowOf(const QImage& image, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y));
}

}  // namespace

// Moves a row right for a positive shift and left for a negative one, repeating the edge pixel in
// the gap. With width 5 and shift 2, a b c d e becomes a a a b c.
void shiftRow(quint32* row, int width, int shift) {
  if (!row || width <= 0 || shift == 0) return;
  // The old row is needed because a right shift would otherwise read pixels this loop has already
  // replaced.
  const std::vector<quint32> old(row, row + width);
  for (int x = 0; x < width; ++x) {
    // Widened to 64 bits so that the subtraction cannot overflow for extreme shifts.
    const long long from = std::clamp<long long>(static_cast<long long>(x) - shift, 0, width - 1);
    row[x] = old[size_t(from)];
  }
}

// Replaces only the bits in mask with those of the source pixel dx to the left and dy above, so
// the chosen channel moves right and down for positive values. Both images must hold 32-bit
// pixels, and source must be a different object from target, or bands would read pixels already
// rewritten. Images of different sizes leave target unchanged.
void copyChannelShifted(QImage& target, const QImage& source, int dx, int dy, quint32 mask) {
  if (target.isNull() || source.size() != target.size()) return;
  const int w = target.width(), h = target.height();
  const uchar* from = source.constBits();
  const qsizetype fromStride = source.bytesPerLine();
  forEachPixelInBands(target, [&](quint32& px, int x, int y) {
    const int sx = int(std::clamp<long long>(static_cast<long long>(x) - dx, 0, w - 1));
    const int sy = int(std::clamp<long long>(static_cast<long long>(y) - dy, 0, h - 1));
    px = (px & ~mask) | (reinterpret_cast<const quint32*>(from + fromStride * sy)[sx] & mask);
  });
}

namespace {

#if defined(__SSE2__)
// Each pixel's alpha in all four of its bytes.
inline __m128i alphaBytes(__m128i pixels) {
  // Alpha 0x80 goes from 0x00000080 to 0x00008080 and then to 0x80808080.
  const __m128i a = _mm_srli_epi32(pixels, 24);
  const __m128i two = _mm_or_si128(a, _mm_slli_epi32(a, 8));
  return _mm_or_si128(two, _mm_slli_epi32(two, 16));
}
#endif

// One row of splitRedBlue: red from reds[x - shift] and blue from blues[x + shift] (columns
// clamped), each kept within the alpha it lands on; clear pixels stay as they are.
void splitRow(quint32* line, const quint32* reds, const quint32* blues, int w, int shift) {
  const auto one = [&](int x) {
    const auto column = [w](long long c) { return size_t(std::clamp<long long>(c, 0, w - 1)); };
    const quint32 px = line[x];
    const int a = pixelAlpha(px);
    if (a == 0) return;
    // A red of 200 landing on a pixel with alpha 120 is stored as 120.
    const int r = std::min(pixelRed(reds[column(static_cast<long long>(x) - shift)]), a);
    const int b = std::min(pixelBlue(blues[column(static_cast<long long>(x) + shift)]), a);
    line[x] = makePixel(a, r, pixelGreen(px), b);
  };
  int x = 0;
#if defined(__SSE2__)
  // Where both reads lie inside the row, four pixels at a time: the moved bytes put in place and
  // the red and blue bytes kept within the alpha (green and alpha are limited by 255, so kept).
  const long long reach = std::abs(static_cast<long long>(shift));
  // A shift as wide as the row leaves no column with both reads inside it, so the single-pixel
  // loop at the end does the whole row.
  if (reach < w) {
    // With w 10 and shift -3 the inside columns are 3 to 6: red reads 6 to 9 and blue reads 0 to
    // 3. If the shift passes half the width, last falls below first and the four-pixel loop simply
    // does not run.
    const int first = int(reach), last = w - int(reach);  // the inside columns first..last-1
    for (; x < first; ++x) one(x);
    const __m128i keep = _mm_set1_epi32(int(0xFF00FF00u)), red = _mm_set1_epi32(0x00FF0000);
    const __m128i blue = _mm_set1_epi32(0x000000FF), zero = _mm_setzero_si128();
    for (; x + 4 <= last; x += 4) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reds + x - shift));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blues + x + shift));
      const __m128i moved = _mm_or_si128(_mm_and_si128(px, keep),
                                         _mm_or_si128(_mm_and_si128(r, red), _mm_and_si128(b, blue)));
      const __m128i limited = _mm_min_epu8(moved, _mm_or_si128(alphaBytes(px), keep));
      // The limit would zero the red and blue of a clear pixel. Selecting the old value there
      // matches the early return of the single-pixel form.
      const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(px, 24), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x),
                       _mm_or_si128(_mm_and_si128(clear, px), _mm_andnot_si128(clear, limited)));
    }
  }
#endif
  for (; x < w; ++x) one(x);
}

}  // namespace

// Red moves by (dx, dy) and blue by the opposite amount, while green and alpha stay in place.
// Offsets are rounded to whole pixels first, so a move under half a pixel both ways leaves the
// colours alone.
void splitRedBlue(QImage& image, double dx, double dy) {
  toPremultipliedArgb(image);
  const int ix = pixelOffset(dx), iy = pixelOffset(dy);
  if (image.isNull() || (ix == 0 && iy == 0)) return;
  const int w = image.width(), h = image.height();
  // Moved along the rows only, each row reads its own old pixels: a copy of the row is enough.
  const bool alongRows = iy == 0;
  // A vertical move reads rows that another band may be writing, so it needs the whole old
  // picture. In the row-only case the copy stays null and rowAt is not called.
  const QImage copy = alongRows ? QImage() : image.copy();
  const uchar* bits = copy.constBits();
  const qsizetype stride = copy.bytesPerLine();
  const auto rowAt = [&](int y) {
    return reinterpret_cast<const quint32*>(bits + stride * std::clamp(y, 0, h - 1));
  };
  // One pass for both channels. Bytes moved between pixels of different alpha are clamped to the
  // alpha they land on: unclamped they would make an invalid premultiplied pixel that source-over
  // adds onto the layer below. Rows are read once a row, columns clamped by index.
  uchar* out = image.bits();
  const qsizetype outStride = image.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    // Allocated inside the band so that bands running at the same time do not share a buffer.
    std::vector<quint32> old(alongRows ? static_cast<size_t>(w) : 0);
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(out + outStride * y);
      if (alongRows) {
        std::copy(line, line + w, old.begin());
        splitRow(line, old.data(), old.data(), w, ix);
      } else {
        // Reading red from iy rows above moves it down; blue is read from below and moves up.
        splitRow(line, rowAt(y - iy), rowAt(y + iy), w, ix);
      }
    }
  });
}

// Adds one random brightness offset to red, green and blue alike over square cells, so the grain
// is grey. The same seed and cell size give the same pattern.
void addFilmGrain(QImage& image, std::int32_t seed, double amount, double cell) {
  toPremultipliedArgb(image);
  // Amount 0.45 gives a strength of 31; anything below 1/70 gives 0 and adds no grain.
  const int strength = int(std::floor(std::clamp(std::isfinite(amount) ? amount : 0.0, 0.0, 4.0) * 70.0));
  if (image.isNull() || strength == 0) return;
  const double c0 = std::isfinite(cell) ? std::clamp(cell, 1.0, 1.0e6) : 1.0;
  const std::uint32_t c = std::uint32_t(std::max(1L, std::lround(c0)));
  const std::uint32_t salt = std::uint32_t(seed) * 0x85EBCA77u - 0x3E30C03Du;
  const int w = image.width();
  // Rounded up so a partly filled last cell has an offset too: width 10 with cells of 4 needs 3
  // columns.
  const std::uint32_t cellColumns = (std::uint32_t(w) + c - 1) / c;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    // The offset is the same over each c x c cell: hashed once a cell, not once a pixel, and laid
    // out once a row of cells as the bytes each pixel's colour gains and loses (saturating at 255,
    // which any alpha limits alike).
    std::vector<int> offsets(cellColumns);
    std::vector<quint32> gains(static_cast<size_t>(w)), losses(static_cast<size_t>(w));
    // No real cell row has this number, so the first row of a band fills the tables, even when the
    // band starts in the middle of a cell.
    std::uint32_t offsetsRow = ~0u;
    for (int y = begin; y < end; ++y) {
      const std::uint32_t cy = std::uint32_t(y) / c;
      if (cy != offsetsRow) {
        offsetsRow = cy;
        for (std::uint32_t cx = 0; cx < cellColumns; ++cx) {
          const std::uint32_t hashed = hash32(((cx * 73856093u) ^ (cy * 19349663u)) * 0x9E3779B1u ^ salt);
          // The low 24 bits become a fraction from 0 to just under 1, then a value from -strength
          // to just under +strength, cut towards zero. With strength 31, a fraction of 0.75 gives
          // 15.
          offsets[cx] = int((double(hashed & 0xFFFFFFu) / 16777216.0 - 0.5) * 2.0 * strength);
        }
        for (int x = 0; x < w; ++x) {
          const int offset = offsets[std::uint32_t(x) / c];
          // At least one of gain and loss is zero, so adding one and subtracting the other equals
          // adding the signed offset. The multiplier repeats the byte in the three colour bytes
          // and leaves the alpha byte 0, which keeps alpha unchanged.
          gains[size_t(x)] = quint32(std::clamp(offset, 0, 255)) * 0x010101u;
          losses[size_t(x)] = quint32(std::clamp(-offset, 0, 255)) * 0x010101u;
        }
      }
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      int x = 0;
#if defined(__SSE2__)
      // clamp(channel + offset, 0, alpha) as a saturating add and subtract and a minimum.
      for (; x + 4 <= w; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains.data() + x));
        const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(losses.data() + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x),
                         _mm_min_epu8(_mm_subs_epu8(_mm_adds_epu8(px, up), down), alphaBytes(px)));
      }
#endif
      // Finishes the last pixels of the row with the same result: red 90 at alpha 100 with offset
      // 15 would be 105 and is held to 100.
      for (; x < w; ++x) {
        const int offset = offsets[std::uint32_t(x) / c];
        const quint32 px = line[x];
        const int a = pixelAlpha(px);
        line[x] = makePixel(a, std::clamp(pixelRed(px) + offset, 0, a), std::clamp(pixelGreen(px) + offset, 0, a),
                            std::clamp(pixelBlue(px) + offset, 0, a));
      }
    }
  });
}

void applyGlitch(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const double amount = clampedValue(values, "amount", 0.0, 1.0);
  double rate = clampedValue(values, "rate", 0.0, 30.0);
  // Written as a negated test so that NaN also becomes 1.
  if (!(rate > 1.0)) rate = 1.0;
  const std::uint32_t seed = timeSeed(intervalIndex(effectSeconds(context), rate));
  // Amount also sets how often the effect shows: at 0.3, an interval that draws 0.4 is left
  // untouched. The seed depends on the interval and not on the frame, so frames within one
  // interval share the decision and the same slices.
  if (hashUnit(seed, 0x82F0F2E0u) > amount) return;
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double scale = outputScale(context);
  // A strength for the whole interval, applied to both the slices and the colour split.
  const double k = 0.4 + 0.6 * hashUnit(seed, 0x08DCBD57u);
  const int n = int(clampedValue(values, "slices", 1.0, kMaxSlices, 1.0));
  const int w = picture.width(), h = picture.height();
  // Slices run one after another on the same picture, so rows covered by two slices are shifted
  // twice.
  for (int i = 0; i < n; ++i) {
    const std::uint32_t o = 0x11EA563Fu + std::uint32_t(i) * 0x85EBCA77u;
    const int y0 = int(std::floor(hashUnit(seed, o + 0x501B167Cu) * h));
    // The draw is spread over -1 to 1: 0.75 at full amount, k and scale 1 gives 90 pixels to the
    // right.
    const int shift = int(std::trunc((2.0 * hashUnit(seed, o - 0x5FC9D308u) - 1.0) * 180.0 * amount * k * scale));
    // Between 1% and 9% of the height, but at least one row on tiny pictures.
    const int thickness = std::max(1, int(std::floor((0.01 + 0.08 * hashUnit(seed, o)) * h)));
    if (shift == 0) continue;
    for (int y = y0; y < std::min(h, y0 + thickness); ++y)
      shiftRow(reinterpret_cast<quint32*>(picture.scanLine(y)), w, shift);
  }
  // Comes after the slices so that the displaced strips are split too; the zero dy takes the path
  // that copies single rows.
  splitRedBlue(picture, 28.0 * amount * k * scale, 0.0);
}

void applyRgbSplit(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const double wobble = clampedValue(values, "wobble", 0.0, 1.0);
  // The distance swings one and a half times a second around its set value: 10 with wobble 0.5
  // moves between 5 and 15.
  const double d = clampedValue(values, "distance", 0.0, 80.0) * outputScale(context) *
                   (1.0 + wobble * std::sin(kTwoPi * 1.5 * effectSeconds(context)));
  const double theta = valueOr(values, "angle") * std::numbers::pi / 180.0;
  splitRedBlue(picture, d * std::cos(theta), d * std::sin(theta));
}

void applyFlicker(QImage& picture, const EffectValues& values, const EffectContext& context) {
  double rate = clampedValue(values, "speed", 0.0, 30.0);
  if (!(rate > 1.0)) rate = 1.0;
  const std::uint32_t seed = timeSeed(intervalIndex(effectSeconds(context), rate));
  // The factor only darkens: amount 0.4 with a draw of 0.5 gives 0.8, taking 200 to 160.
  const double f = 1.0 - hashUnit(seed, 0xBE26DB86u) * clampedValue(values, "amount", 0.0, 1.0);
  const ChannelLut table = scaledTable(f);
  applyChannelLuts(picture, table, table, table);
}

void applyFilmGrain(QImage& picture, const EffectValues& values, const EffectContext& context) {
  // Size 3 at scale 1 gives cells of 6 pixels; the floor of 1 keeps a cell from shrinking below a
  // pixel.
  const double cell = std::max(2.0 * clampedValue(values, "size", 0.0, 6.0) * outputScale(context), 1.0);
  addFilmGrain(picture, effectFrameIndex(context), clampedValue(values, "amount", 0.0, 1.0), cell);
}

// Layers the look in a fixed order: saturation, tint, flicker, grain, scratches, vignette. Later
// steps act on the result of earlier ones, so the grain is not tinted and the vignette also covers
// the scratches.
void applyOldFilm(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const double a = clampedValue(values, "amount", 0.0, 1.0);
  const std::int32_t frame = effectFrameIndex(context);
  const std::uint32_t seed = timeSeed(frame);
  const double scale = outputScale(context);
  adjustSaturation(picture, -a);
  ChannelLut red{}, green{}, blue{};
  for (int v = 0; v < 256; ++v) {
    // Each table mixes the original value with a warm tone by a; at full amount black becomes 20,
    // 8, 0 and white 255, 227, 163. Red is capped before mixing so that a partial amount heads for
    // 255 and not beyond: 240 at half amount gives 247.5 before rounding.
    red[size_t(v)] = roundToByte(v + (std::min(1.07 * v + 20.0, 255.0) - v) * a);
    green[size_t(v)] = roundToByte(v + (0.86 * v + 8.0 - v) * a);
    blue[size_t(v)] = roundToByte(v + (0.64 * v - v) * a);
  }
  applyChannelLuts(picture, red, green, blue);
  const ChannelLut flicker = scaledTable(1.0 - hashUnit(seed, 0xF95CC42Cu) * 0.18 * a);
  applyChannelLuts(picture, flicker, flicker, flicker);
  addFilmGrain(picture, frame, 0.45 * a, std::max(4.0 * scale, 1.0));
  // Checked here because a painter cannot draw on a null image.
  if (picture.isNull()) return;
  {
    const double m = 0.6 * a, w = picture.width(), h = picture.height();
    // Lives in its own block so that painting has ended before the vignette changes the same
    // pixels.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QBrush(QColor(250, 240, 220, int(std::floor(120.0 * a)))), std::max(3.0 * scale, 1.0),
                        Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const struct {
      std::uint32_t shown, position, slant;
    } scratches[2] = {{0xAEA6E25Bu, 0xE9DCCB01u, 0x2512B3A7u}, {0x3492ACD2u, 0x6FC89578u, 0xAAFE7E1Eu}};
    for (const auto& s : scratches) {
      // Each scratch is drawn or skipped by its own draw, against a limit of 0.6 at full amount.
      if (hashUnit(seed, s.shown) > m) continue;
      const double x = hashUnit(seed, s.position) * w;
      // The slant moves the lower end by at most 4 pixels either way.
      painter.drawLine(QPointF(x, 0), QPointF(x + 8.0 * (hashUnit(seed, s.slant) - 0.5), h));
    }
  }
  applyVignette(picture, 0.6 * a, 0.55, 0.6);
}

void applyWave(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  const double scale = outputScale(context);
  const double amplitude = clampedValue(values, "amplitude", 0.0, 150.0) * scale;
  if (picture.isNull() || amplitude == 0.0) return;
  // The floor of 1 keeps the division in offsetAt away from zero.
  const double wavelength = std::max(clampedValue(values, "wavelength", 0.0, 800.0) * scale, 1.0);
  const double phi = kTwoPi * clampedValue(values, "speed", 0.0, 10.0) * effectSeconds(context);
  const int w = picture.width(), h = picture.height();
  const auto offsetAt = [&](int i) { return pixelOffset(amplitude * std::sin(kTwoPi * i / wavelength + phi)); };
  if (choiceValue(values, "direction", 1) == 0) {
    uchar* bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    // Sideways motion stays within a row and shiftRow keeps its own copy of it, so no copy of the
    // picture is needed.
    runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
      for (int y = begin; y < end; ++y) shiftRow(reinterpret_cast<quint32*>(bits + stride * y), w, offsetAt(y));
    });
    return;
  }
  // Vertical motion reads other rows, which may already be overwritten, so the old picture is kept
  // whole.
  const QImage copy = picture.copy();
  std::vector<int> offsets(static_cast<size_t>(w));
  // Worked out once a column, which saves a sine for each pixel.
  for (int x = 0; x < w; ++x) offsets[size_t(x)] = offsetAt(x);
  forEachPixelInBands(picture, [&](quint32& px, int x, int y) {
    px = rowOf(copy, int(std::clamp<long long>(static_cast<long long>(y) - offsets[size_t(x)], 0, h - 1)))[x];
  });
}

}  // namespace kd
