/*
 * Gives pictures two camera looks: one blends in coarse colour blocks and a flash falloff, the
 * other softens, sharpens, smears colour to the right, adds a glow and regrades. Both grade
 * unpremultiplied colour through lane helpers and mix the result with the input by an amount. The
 * flash falloff is kept between calls in a static store; the colour smear keeps its working memory
 * per row band. The smear has scalar, four-lane and eight-lane forms that must perform the same
 * operations in the same order, since rounding would otherwise differ between pixels of one row.
 */
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/banded_painting.h"
#include "render/effects/opaque_lanes.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/kept_fields.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/pixel_lanes.h"
#include "render/effects/packs/procedural.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/image_geometry.h"
#include "render/image_mix.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Float and float lanes alike (see pixel_lanes.h).
template <class T>
Q_ALWAYS_INLINE T luma(T r, T g, T b) {
  // The weights add up to 1, so a grey keeps its value. The colour smear below uses another set
  // (0.299, 0.587, 0.114), and the two must not be mixed.
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

template <class T>
Q_ALWAYS_INLINE T sCurve(T x, float k) {
  // Leaves 0, 0.5 and 1 in place, darkens below the middle and brightens above it: with k 0.35,
  // 0.25 becomes about 0.217 and 0.75 about 0.783. Outside 0..1 the cubic bends the wrong way, so
  // callers clamp first.
  return x + k * x * (1.0f - x) * (2.0f * x - 1.0f);
}

// Sizes far beyond any picture are cut, so scale factors from outside cannot overflow.
int boundedRound(double v, int lo, int hi) {
  // The clamp comes before the rounding because lround has no defined result for a value too large
  // for its type.
  return static_cast<int>(std::lround(clampFinite(v, lo, hi)));
}

}  // namespace

namespace {

// Holds everything flashPlaneOf reads. A new input to the plane has to join this key, or a kept
// plane made for another value could be reused.
struct FlashKey {
  int w, h;
  float flash;
};

// The flash's factor of every pixel, the hot spot times the dark corners: it depends on the size
// and the flash alone, so a clip's plane (4 bytes a pixel) is made once and kept.
using FlashPlane = std::vector<float>;

FlashPlane flashPlaneOf(const FlashKey& key) {
  const int w = key.w, h = key.h;
  const float flash = key.flash;
  const float halfDiagonal = 0.5f * std::sqrt(float(w) * float(w) + float(h) * float(h));
  FlashPlane plane(std::size_t(w) * std::size_t(h));
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      // The hot spot's middle lies at 45% of the height, a little above the centre, so the bottom
      // corners are further from it and d passes 1 there.
      const float dy = float(y) - 0.45f * float(h);
      float* out = plane.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        const float dx = float(x) - 0.5f * float(w);
        const float d = std::sqrt(dx * dx + dy * dy) / halfDiagonal;
        const float hot = std::exp(-d * d / 0.1f);
        const float e = (d - 0.5f) / 0.45f;
        // No darkening up to d = 0.5, then a smooth rise to 0.8 x flash at d = 0.95. With flash 1
        // the factor is 2.5 at the hot spot's middle and about 0.2 at d = 0.95; with flash 0 it is
        // 1 everywhere.
        const float dark = e < 0.0f ? 0.0f : (e > 1.0f ? 0.8f * flash : 0.8f * flash * smoothStep(e));
        out[x] = (1.0f - dark) * (1.0f + 1.5f * flash * hot);
      }
    }
  });
  return plane;
}

}  // namespace

void applyDigicamFlash(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float amount = float(packNumber(values, "amount")), flash = float(packNumber(values, "flash")),
              blocks = float(packNumber(values, "blocks"));
  const int w = picture.width(), h = picture.height();
  // At least 2 pixels a side, so the divisions by bs below cannot divide by zero even at a scale
  // of 0.
  const int bs = std::max(boundedRound(16.0 * context.scale, 0, 1 << 20), 2);
  // The smooth downscale does the averaging, one pixel for each block. The division drops a
  // remainder: a width of 100 with blocks of 16 gives 6 blocks, and columns 96 to 99 would ask for
  // a seventh, so the lookups below hold the index to the last one.
  QImage blockPicture =
      picture.scaled(std::max(w / bs, 1), std::max(h / bs, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(blockPicture);
  const int sw = blockPicture.width(), sh = blockPicture.height();
  static KeptFields<FlashKey, FlashPlane> kept(2);
  const FlashKey key{w, h, flash};
  // The shared pointer keeps the plane alive for this call, whatever the store does with its own
  // reference meanwhile.
  const std::shared_ptr<const FlashPlane> plane = kept.get(key, qint64(w) * h, [&] { return flashPlaneOf(key); });
  const float* factors = plane->data();
  // Each block's colour unpremultiplied (by 1 where its alpha is below 2) once, not for every pixel.
  std::vector<float> blockColours(std::size_t(sw) * std::size_t(sh) * 3);
  for (int j = 0; j < sh; ++j) {
    const auto* line = reinterpret_cast<const quint32*>(blockPicture.constScanLine(j));
    for (int i = 0; i < sw; ++i) {
      const quint32 block = line[i];
      const int ba = pixelAlpha(block);
      // Dividing a premultiplied channel by alpha gives straight colour in 0..1, the range the
      // pixel loop works in. Replacing alpha 0 by 1 avoids a division by zero.
      const float inverse = 1.0f / float(ba < 2 ? 1 : ba);
      float* out = blockColours.data() + (std::size_t(j) * std::size_t(sw) + std::size_t(i)) * 3;
      out[0] = float(pixelRed(block)) * inverse;
      out[1] = float(pixelGreen(block)) * inverse;
      out[2] = float(pixelBlue(block)) * inverse;
    }
  }
  // The body is compiled for a single float pixel and for four lanes, so it uses pick instead of
  // branches wherever lanes may differ.
  forEachStraightPixelInLanes(picture, [&](auto& r, auto& g, auto& b, auto column, int y) {
    using T = std::remove_reference_t<decltype(r)>;
    const float* blockRow = blockColours.data() + std::size_t(std::min(y / bs, sh - 1)) * std::size_t(sw) * 3;
    const auto blockColour = [&](int x, float& red, float& green, float& blue) {
      const float* block = blockRow + std::size_t(std::min(x / bs, sw - 1)) * 3;
      red = block[0];
      green = block[1];
      blue = block[2];
    };
    const int x = static_cast<int>(firstLane(column));
    T rb, gb, bb;
    if constexpr (std::is_same_v<T, float>) {
      blockColour(x, rb, gb, bb);
    } else {
      // Four neighbouring pixels can straddle a block border, so each lane looks up its own block.
      for (int i = 0; i < 4; ++i) {
        float red, green, blue;
        blockColour(x + i, red, green, blue);
        rb[i] = red;
        gb[i] = green;
        bb[i] = blue;
      }
    }
    const T bl = luma(rb, gb, bb), cl = luma(r, g, b);
    // With blocks at 0 this is the pixel's own brightness and blocky returns c unchanged. At 1 the
    // brightness moves 30% of the way to the block's, while the colour difference becomes entirely
    // the block's, so detail survives better than colour.
    const T d0 = cl + (bl - cl) * 0.3f * blocks;
    const auto blocky = [&](T c, T cb) { return d0 + (c - cl) + blocks * ((cb - bl) - (c - cl)); };
    const T r1 = blocky(r, rb), g1 = blocky(g, gb), b1 = blocky(b, bb);
    T factor;
    // Copies one factor or four, depending on the size of T, without needing an aligned address.
    // The plane has w factors a row with no padding, which this index relies on.
    std::memcpy(&factor, factors + std::size_t(y) * std::size_t(w) + std::size_t(x), sizeof factor);
    // Weighs the shadows, 1 at black and 0 at white, so the cast below (less red, slightly more
    // green, most blue) fades out towards the highlights.
    const T ws = (1.0f - cl) * (1.0f - cl);
    const auto curve = [](T v) { return pick(v < 0.0f, T{}, pick(v > 1.0f, splat<T>(1.0), sCurve(v, 0.35f))); };
    const T r3 = curve(r1 * factor - 0.05f * ws), g3 = curve(g1 * factor + 0.01f * ws),
            b3 = curve(b1 * factor + 0.12f * ws);
    const T m = luma(r3, g3, b3);
    // Moves each channel 15% further from the brightness m, which raises saturation and leaves m
    // itself as it was.
    const T r4 = m + (r3 - m) * 1.15f, g4 = m + (g3 - m) * 1.15f, b4 = m + (b3 - m) * 1.15f;
    r += (r4 - r) * amount;
    g += (g4 - g) * amount;
    b += (b4 - b) * amount;
  });
}

namespace {

// The bled colour of one pixel (float) or four (float lanes) from its brightness l, the two sums
// over its window and the window's length n: the same operations in either.
template <class T>
void bledColour(T l, T redSum, T blueSum, T n, T& red, T& green, T& blue) {
  // The sums hold differences from brightness, so their mean plus l puts smeared colour on the
  // pixel's own brightness. Green is then solved so that the weighted sum is l again: with l 100,
  // a mean red difference of 20 and blue 0, red is 120, blue 100 and green about 89.8, and 35.88 +
  // 52.72 + 11.4 gives 100.
  red = redSum / n + l;
  blue = blueSum / n + l;
  green = (l - 0.299f * red - 0.114f * blue) / 0.587f;
}

// v + 0.5 truncated and clamped to 0..a, four lanes.
Lanes4i bledByteLanes(Lanes4f v, Lanes4i a) {
  // The conversion truncates toward zero, as the scalar form does. The upper limit is alpha rather
  // than 255, because a premultiplied channel may not exceed its alpha.
  const Lanes4i t = __builtin_convertvector(v + 0.5f, Lanes4i);
  const Lanes4i low = t < 0 ? Lanes4i{} : t;
  return low > a ? a : low;
}

// The pixels j..j+3 of a row from its sums, four lanes.
void bleedFour(quint32* line, int j, int shift, const float* sumRed, const float* sumBlue, const float* brightness) {
  Lanes4f l, redSum, blueSum, n;
  for (int k = 0; k < 4; ++k) {
    // The window is the pixel and up to shift pixels to its left, cut off at the row's start, so
    // each lane needs its own start and length: with shift 16, pixel 3 starts at 0 and has length
    // 4.
    const int start = std::max(j + k - shift, 0);
    n[k] = float(j + k - start + 1);
    l[k] = brightness[j + k];
    redSum[k] = sumRed[j + k + 1] - sumRed[start];
    blueSum[k] = sumBlue[j + k + 1] - sumBlue[start];
  }
  Lanes4f red, green, blue;
  bledColour(l, redSum, blueSum, n, red, green, blue);
  // Only the alpha is taken from the row here. The colours come from the sums, so overwriting
  // pixels in place does not disturb later windows.
  Lanes4u p;
  std::memcpy(&p, line + j, sizeof p);
  const Lanes4i a = Lanes4i(p >> 24);
  const Lanes4u made = makePixelLanes(a, bledByteLanes(red, a), bledByteLanes(green, a), bledByteLanes(blue, a));
  std::memcpy(line + j, &made, sizeof made);
}

// The pixel j of a row from its sums.
void bleedOne(quint32* line, int j, int shift, const float* sumRed, const float* sumBlue, const float* brightness) {
  const int start = std::max(j - shift, 0);
  float red, green, blue;
  bledColour(brightness[j], sumRed[j + 1] - sumRed[start], sumBlue[j + 1] - sumBlue[start], float(j - start + 1), red,
             green, blue);
  const int a = pixelAlpha(line[j]);
  const auto byte = [a](float v) { return std::clamp(int(std::trunc(v + 0.5f)), 0, a); };
  line[j] = makePixel(a, byte(red), byte(green), byte(blue));
}

#if defined(__x86_64__)
// bleedDifferences for the pixels 0..count-1 of a row, eight to a register, the same operations in
// the same order. Returns count, w rounded down to eight.
__attribute__((target("avx2"))) int bleedDifferencesEights(const quint32* line, int w, float* sumRed, float* sumBlue,
                                                           float* brightness) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const int count = w / 8 * 8;
  for (int i = 0; i < count; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i));
    const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte));
    const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte));
    const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(p, byte));
    const __m256 l = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), r), _mm256_mul_ps(_mm256_set1_ps(0.587f), g)),
        _mm256_mul_ps(_mm256_set1_ps(0.114f), b));
    _mm256_storeu_ps(brightness + i, l);
    // Stored one place to the right, since place 0 is reserved for the zero that starts the
    // running sum. The last write ends at place count, which the w + 1 places of the array can
    // hold.
    _mm256_storeu_ps(sumBlue + i + 1, _mm256_sub_ps(b, l));
    _mm256_storeu_ps(sumRed + i + 1, _mm256_sub_ps(r, l));
  }
  return count;
}
#endif

// The brightness of every pixel of a row and its two colour differences from it, stored in the
// running sums' places (sumRed[i + 1], sumBlue[i + 1]) for bleedSums to add up.
void bleedDifferences(const quint32* line, int w, float* sumRed, float* sumBlue, float* brightness) {
  int i = 0;
#if defined(__x86_64__)
  if (hasAvx2()) i = bleedDifferencesEights(line, w, sumRed, sumBlue, brightness);
#endif
  // Finishes the pixels the eights left over, or does the whole row without AVX2. The three
  // products are added in the same order as there.
  for (; i < w; ++i) {
    const quint32 p = line[i];
    const float l = 0.299f * float(pixelRed(p)) + 0.587f * float(pixelGreen(p)) + 0.114f * float(pixelBlue(p));
    brightness[i] = l;
    sumBlue[i + 1] = float(pixelBlue(p)) - l;
    sumRed[i + 1] = float(pixelRed(p)) - l;
  }
}

// The running sums of Rows rows (one or two) after bleedDifferences, one after another along each
// row as they must be; two rows' four chains of additions go side by side.
template <int Rows>
void bleedSums(int w, float* const sumRed[2], float* const sumBlue[2]) {
  // Afterwards place i + 1 holds the total of pixels 0..i: differences 5, -2, 3 become 0, 5, 3, 6,
  // and the window of pixels 1 and 2 is 6 - 5 = 1.
  for (int k = 0; k < Rows; ++k) sumRed[k][0] = sumBlue[k][0] = 0.0f;
  for (int i = 0; i < w; ++i) {
    for (int k = 0; k < Rows; ++k) {
      sumBlue[k][i + 1] = sumBlue[k][i] + sumBlue[k][i + 1];
      sumRed[k][i + 1] = sumRed[k][i] + sumRed[k][i + 1];
    }
  }
}

#if defined(__x86_64__)
// bledByteLanes on eight lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i bledBytesEight(__m256 v, __m256i a) {
  const __m256i t = _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
  return _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), a);
}

// The pixels j..j+7 for j >= shift, whose windows all hold shift + 1 pixels: bledColour and
// bledByteLanes in eight lanes, the same operations in the same order.
__attribute__((target("avx2"))) int bleedEights(quint32* line, int w, int shift, const float* sumRed,
                                                const float* sumBlue, const float* brightness) {
  // One length serves all lanes, which holds only from pixel shift onwards; there the window's
  // first place, j - shift, is also never negative. The caller must ensure shift < w and handle
  // the pixels before it.
  const __m256 n = _mm256_set1_ps(float(shift + 1));
  int j = shift;
  for (; j + 8 <= w; j += 8) {
    const __m256 l = _mm256_loadu_ps(brightness + j);
    const __m256 redSum = _mm256_sub_ps(_mm256_loadu_ps(sumRed + j + 1), _mm256_loadu_ps(sumRed + j - shift));
    const __m256 blueSum = _mm256_sub_ps(_mm256_loadu_ps(sumBlue + j + 1), _mm256_loadu_ps(sumBlue + j - shift));
    const __m256 red = _mm256_add_ps(_mm256_div_ps(redSum, n), l);
    const __m256 blue = _mm256_add_ps(_mm256_div_ps(blueSum, n), l);
    const __m256 green = _mm256_div_ps(
        _mm256_sub_ps(_mm256_sub_ps(l, _mm256_mul_ps(_mm256_set1_ps(0.299f), red)),
                      _mm256_mul_ps(_mm256_set1_ps(0.114f), blue)),
        _mm256_set1_ps(0.587f));
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + j));
    const __m256i a = _mm256_srli_epi32(p, 24);
    const __m256i made =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(bledBytesEight(red, a), 16)),
                        _mm256_or_si256(_mm256_slli_epi32(bledBytesEight(green, a), 8), bledBytesEight(blue, a)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + j), made);
  }
  // The first pixel not yet written, where the caller carries on.
  return j;
}
#endif

// One row from its sums: every pixel, eight at a time with AVX2 where its window is whole, else four.
void bleedRow(quint32* line, int w, int shift, const float* sumRed, const float* sumBlue, const float* brightness) {
  int j = 0;
#if defined(__x86_64__)
  // When shift is w or more no window is whole, and the two loops below, which run up to shift,
  // would write beyond the row. Such rows go entirely through the fours and ones after this block.
  if (hasAvx2() && shift < w) {
    for (; j + 4 <= shift; j += 4) bleedFour(line, j, shift, sumRed, sumBlue, brightness);
    for (; j < shift; ++j) bleedOne(line, j, shift, sumRed, sumBlue, brightness);
    j = bleedEights(line, w, shift, sumRed, sumBlue, brightness);
  }
#endif
  for (; j + 4 <= w; j += 4) bleedFour(line, j, shift, sumRed, sumBlue, brightness);
  for (; j < w; ++j) bleedOne(line, j, shift, sumRed, sumBlue, brightness);
}

}  // namespace

// Two running sums per row keep the cost per pixel constant whatever the shift.
void bleedColourRight(QImage& picture, int shift) {
  // The smear reads and writes 32-bit premultiplied pixels, so a picture in another format is left
  // unchanged. Callers convert first.
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  shift = std::max(shift, 1);
  const int w = picture.width();
  const PixelRows rows(picture);
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    const std::size_t n = std::size_t(w);
    // One allocation for each band: four arrays of w + 1 running sums, then two of w brightnesses.
    // No band shares it with another, so bands can run side by side.
    std::vector<float> sums(4 * (n + 1) + 2 * n);
    float* const sumRed[2] = {sums.data(), sums.data() + (n + 1)};
    float* const sumBlue[2] = {sums.data() + 2 * (n + 1), sums.data() + 3 * (n + 1)};
    float* const brightness[2] = {sums.data() + 4 * (n + 1), sums.data() + 4 * (n + 1) + n};
    for (int y = begin; y < end; y += 2) {
      // A band with an odd number of rows ends with a single row.
      const int pair = std::min(2, end - y);
      // A row's differences must all be taken before bleedRow overwrites it, and bleedSums has to
      // run between the two because it turns the differences into sums in place.
      for (int k = 0; k < pair; ++k) bleedDifferences(rows[y + k], w, sumRed[k], sumBlue[k], brightness[k]);
      if (pair == 2) bleedSums<2>(w, sumRed, sumBlue);
      else bleedSums<1>(w, sumRed, sumBlue);
      for (int k = 0; k < pair; ++k) bleedRow(rows[y + k], w, shift, sumRed[k], sumBlue[k], brightness[k]);
    }
  });
}

// The steps build on one another: soften, sharpen, smear, glow, then grade. The glow is taken from
// the smeared picture, and the final grade covers the glow as well.
void applyCamcorder(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double amount = packNumber(values, "amount");
  // The copy is made only when it will be mixed back in; a null original later means the full
  // effect is wanted.
  const QImage original = amount < 1.0 ? picture.copy() : QImage();
  const int w = picture.width(), h = picture.height();
  // Shrinking to about a third and enlarging again discards fine detail. Each side is kept at 1 or
  // more, so a tiny picture still has something to enlarge.
  const QImage soft = picture.scaled(std::max(int(0.33 * w), 1), std::max(int(0.33 * h), 1), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
  picture = resizedImage(soft, picture.size());
  sharpenImage(picture, 4.5 * packNumber(values, "halos"), std::max(4.0 * context.scale, 0.6));
  // Needed before the smear, which does nothing to a picture in any other format.
  toPremultipliedArgb(picture);
  bleedColourRight(picture, std::max(boundedRound(16.0 * packNumber(values, "bleed") * context.scale, 0, 1 << 20), 1));

  // The glow is made at a quarter of the size, which cuts the work and makes a given blur reach
  // about four times as far once stretched back.
  QImage highlights =
      picture.scaled(w >= 8 ? w / 4 : 1, h >= 8 ? h / 4 : 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(highlights);
  forEachStraightPixelInWideLanes(highlights, [](auto& r, auto& g, auto& b, auto, int) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    // Brightness 0.55 maps to 0 and 0.95 to 1. Anything darker turns black, which screen leaves
    // without effect, and the brightest parts are raised by 1.4.
    const T q = (luma(r, g, b) - 0.55f) / 0.4f;
    const T f = pick(q < 0.0f, T{}, pick(q > 1.0f, splat<T>(1.4f), 1.4f * smoothStep(q)));
    r *= f;
    g *= f;
    b *= f;
  });
  blurImage(highlights, std::max(5.5 * context.scale, 0.5));
  toPremultipliedArgb(picture);
  paintInRowBands(picture, [&](QPainter& painter) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.drawImage(QRectF(picture.rect()), highlights, QRectF(highlights.rect()));
  });
  forEachStraightPixelInWideLanes(picture, [](auto& r, auto& g, auto& b, auto, int) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    const T ws = (1.0f - luma(r, g, b)) * (1.0f - luma(r, g, b));
    const T r1 = 1.12f * r, g1 = 1.12f * g, b1 = 1.12f * b;
    // Below the limit a straight line lifts black and lowers white. It meets the constant where r1
    // reaches 1 (0.9 + 0.04 = 0.94), so there is no step. With the shadow terms, pure black
    // becomes 0.02 red, 0.08 green and 0.07 blue before the saturation step.
    const T r2 = pick(r1 < 1.0f, 0.9f * r1 + 0.04f, splat<T>(0.94f)) - 0.02f * ws;
    const T g2 = pick(g1 < 1.0f, 0.9f * g1 + 0.05f, splat<T>(0.95f)) + 0.03f * ws;
    const T b2 = pick(b1 < 1.0f, 0.88f * b1 + 0.05f, splat<T>(0.93f)) + 0.02f * ws;
    const T m = luma(r2, g2, b2);
    r = m + (r2 - m) * 1.25f;
    g = m + (g2 - m) * 1.25f;
    b = m + (b2 - m) * 1.25f;
  });
  // Mixing comes last, so the amount weighs the whole chain against the untouched input.
  if (!original.isNull()) picture = mixImages(original, picture, amount);
}

}  // namespace kd
