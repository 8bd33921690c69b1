#pragma once

// The float per-pixel pass of the colour looks: every pixel with alpha above 0 is unpremultiplied,
// given the look's colour, mixed with it by an amount and premultiplied again; clear pixels stay.
// A look (see floatLookPixel) writes its colour once as a template over float and Lanes8f (eight floats, one
// AVX2 register). The lanes do the same IEEE operations in the same order as the plain float (the AVX2 target
// has no fused multiply-add), so the bytes do not depend on where a row's groups of eight begin, nor on the
// processor having AVX2. Row bands on the shared effects pool; header only; any thread. The eight-lane
// helpers are only ever inlined into the AVX2 member, so GCC's note that a 32-byte vector is passed
// differently without AVX does not apply: the library compiles with -Wno-psabi
// (render/effects/CMakeLists.txt).

#include <QImage>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "render/effects/opaque_lanes.h"
#include "render/effects/pixel_lanes.h"
#include "render/row_bands.h"

namespace kd {

// Red, green and blue of straight colour, one pixel or eight.
template <class T>
struct FloatRgb {
  T r, g, b;
};

// The larger and the smaller of a and b (not numbers aside), lane by lane for lanes: written as
// the instructions' own comparisons, so that lanes take one maximum or minimum instruction.
template <class T>
Q_ALWAYS_INLINE T largerOf(T a, T b) {
  return a > b ? a : b;
}
template <class T>
Q_ALWAYS_INLINE T smallerOf(T a, T b) {
  return a < b ? a : b;
}

// v in every lane of T (or v itself for a float).
template <class T>
Q_ALWAYS_INLINE T filledWith(float v) {
  if constexpr (std::is_same_v<T, Lanes8f>) {
    return Lanes8f{} + v;
  } else {
    return T(v);
  }
}

template <class T>
Q_ALWAYS_INLINE T unitClamped(T x) {  // clamp01 in float: a maximum and a minimum for lanes
  return smallerOf(largerOf(x, filledWith<T>(0.0f)), filledWith<T>(1.0f));
}

template <class T>
Q_ALWAYS_INLINE T floatLuma(const FloatRgb<T>& c) {
  return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// static_cast<int>(v) on each lane (v within the int range; NaN lanes are never kept).
Q_ALWAYS_INLINE int truncatedToInt(float v) {
  return static_cast<int>(v);
}
Q_ALWAYS_INLINE Lanes8i truncatedToInt(Lanes8f v) {
  return __builtin_convertvector(v, Lanes8i);
}
Q_ALWAYS_INLINE float floatOf(int v) {
  return float(v);
}
Q_ALWAYS_INLINE Lanes8f floatOf(Lanes8i v) {
  return __builtin_convertvector(v, Lanes8f);
}

// std::sqrt on each lane, correctly rounded: two four-lane roots, as the baseline target has them.
Q_ALWAYS_INLINE Lanes8f squareRoots(Lanes8f x) {
  const Lanes4f low = squareRoots(Lanes4f(__builtin_shufflevector(x, x, 0, 1, 2, 3)));
  const Lanes4f high = squareRoots(Lanes4f(__builtin_shufflevector(x, x, 4, 5, 6, 7)));
  return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// table[i], lane by lane for lanes (i within the table). The lanes' form is one AVX2 gather; not
// forced inline (a look's template cannot take an AVX2 member inline), it is inlined once the look
// that reads it has been inlined into the AVX2 member.
Q_ALWAYS_INLINE float entriesAt(const float* table, int i) {
  return table[i];
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) inline Lanes8f entriesAt(const float* table, Lanes8i i) {
  return Lanes8f(_mm256_i32gather_ps(table, __m256i(i), 4));
}
#else
inline Lanes8f entriesAt(const float* table, Lanes8i i) {
  return Lanes8f{table[i[0]], table[i[1]], table[i[2]], table[i[3]],
                 table[i[4]], table[i[5]], table[i[6]], table[i[7]]};
}
#endif

// One channel's byte: (clamp01(look) - c) * amount + c (look unclamped unless clamped), times
// alpha, + 0.5 truncated, within 0..alpha (kept within them before truncating, the same as after,
// as alpha is whole): for v of 0 or more the truncation of v + 0.5 is v rounded half up.
template <bool clamped, class T>
Q_ALWAYS_INLINE auto floatLookByte(T look, T c, float amount, T alpha) {
  const T v = (((clamped ? unitClamped(look) : look) - c) * amount + c) * alpha + 0.5f;
  return truncatedToInt(smallerOf(largerOf(v, filledWith<T>(0.0f)), alpha));
}

// One pixel of the pass. look.colour(FloatRgb<T>, x, y) gives the look's colour of a straight colour
// at column x (the first of eight for lanes) of row y;
// Look::kClampsLook says whether it is clamped to 0..1 before the mix (else it is mixed as it is
// and only the byte kept within 0..alpha), Look::kOpaqueWithinUnit whether it lies within 0..1
// wherever the straight colour does (see opaqueEight), as it must for a look not clamped.
template <class Look>
quint32 floatLookPixel(quint32 p, float amount, const Look& look, int x, int y) {
  static_assert(Look::kClampsLook || Look::kOpaqueWithinUnit);
  const int a = int(p >> 24);
  if (a == 0) return p;
  const float alpha = float(a), unit = 1.0f / alpha;
  const FloatRgb<float> c{float((p >> 16) & 0xFF) * unit, float((p >> 8) & 0xFF) * unit,
                          float(p & 0xFF) * unit};
  const FloatRgb<float> n = look.colour(c, x, y);
  constexpr bool clamped = Look::kClampsLook;
  return quint32(a) << 24 | quint32(floatLookByte<clamped>(n.r, c.r, amount, alpha)) << 16 |
         quint32(floatLookByte<clamped>(n.g, c.g, amount, alpha)) << 8 |
         quint32(floatLookByte<clamped>(n.b, c.b, amount, alpha));
}

#if defined(__x86_64__)
// The straight colour of eight pixels, unit the reciprocal of their alpha.
__attribute__((target("avx2"), always_inline)) inline FloatRgb<Lanes8f> straightEight(Lanes8u v,
                                                                                      Lanes8f unit) {
  const Lanes8u byte = Lanes8u{} + 0xFFu;
  return {floatOf(Lanes8i((v >> 16) & byte)) * unit, floatOf(Lanes8i((v >> 8) & byte)) * unit,
          floatOf(Lanes8i(v & byte)) * unit};
}

// floatLookPixel on eight opaque pixels. Their colour lies within 0..1, so each channel's v lies
// within 0.5 and 255.5 but for a rounding error: limiting it to 0..255 would change no byte. A look
// whose kOpaqueWithinUnit says its colour of such a colour lies within 0..1 is not clamped either.
template <class Look>
__attribute__((target("avx2"), always_inline)) inline Lanes8u opaqueEight(Lanes8u v, float amount,
                                                                          const Look& look, int x, int y) {
  const FloatRgb<Lanes8f> c = straightEight(v, Lanes8f{} + 1.0f / 255.0f);  // 1 / alpha at 255
  const FloatRgb<Lanes8f> n = look.colour(c, x, y);
  const auto byteOf = [amount](Lanes8f look, Lanes8f channel) {
    const Lanes8f within = Look::kOpaqueWithinUnit ? look : unitClamped(look);
    return Lanes8u(truncatedToInt(((within - channel) * amount + channel) * 255.0f + 0.5f));
  };
  return (v & 0xFF000000u) | byteOf(n.r, c.r) << 16 | byteOf(n.g, c.g) << 8 | byteOf(n.b, c.b);
}

// floatLookPixel on eight pixels of any alpha.
template <class Look>
__attribute__((target("avx2"), always_inline)) inline Lanes8u anyEight(Lanes8u v, float amount,
                                                                       const Look& look, int x, int y) {
  const Lanes8i a = Lanes8i(v >> 24);
  const Lanes8f alpha = floatOf(a);
  const FloatRgb<Lanes8f> c = straightEight(v, 1.0f / alpha);  // infinite in a clear lane, which is kept
  const FloatRgb<Lanes8f> n = look.colour(c, x, y);
  constexpr bool clamped = Look::kClampsLook;
  const Lanes8u out = Lanes8u(a) << 24 | Lanes8u(floatLookByte<clamped>(n.r, c.r, amount, alpha)) << 16 |
                      Lanes8u(floatLookByte<clamped>(n.g, c.g, amount, alpha)) << 8 |
                      Lanes8u(floatLookByte<clamped>(n.b, c.b, amount, alpha));
  return a == 0 ? v : out;
}

// floatLookPixel on the first count pixels of a row (count a multiple of 8), eight at a time.
template <class Look>
__attribute__((target("avx2"))) void floatLookEights(quint32* line, int count, float amount, const Look& look,
                                                     int y) {
  for (int x = 0; x < count; x += 8) {
    Lanes8u v;
    std::memcpy(&v, line + x, sizeof v);
    const bool opaque = _mm256_movemask_ps(__m256(v >= 0xFF000000u)) == 0xFF;
    const Lanes8u out = opaque ? opaqueEight(v, amount, look, x, y) : anyEight(v, amount, look, x, y);
    std::memcpy(line + x, &out, sizeof out);
  }
}
#endif

// The float look pass with a look for each row: bandLooks() runs once on each band's thread and gives a
// callable that, for each row y of the band in turn, returns the look of that row (one that reads
// values the band has just computed for the row, say). look.colour still receives the pixel's row.
template <class BandLooks>
void runFloatLookByRow(QImage& picture, float amount, BandLooks&& bandLooks) {
  const int w = picture.width();
  uchar* bits = picture.bits();  // detaches once, before the bands start
  const qsizetype stride = picture.bytesPerLine();
#if defined(__x86_64__)
  const int eights = hasAvx2() ? w / 8 * 8 : 0;
#else
  const int eights = 0;
#endif
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    auto lookOfRow = bandLooks();
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      const auto& look = lookOfRow(y);
#if defined(__x86_64__)
      if (eights > 0) floatLookEights(line, eights, amount, look, y);
#endif
      for (int x = eights; x < w; ++x) line[x] = floatLookPixel(line[x], amount, look, x, y);
    }
  });
}

// floatLookPixel on every pixel of a premultiplied ARGB32 picture, amount within 0..1.
template <class Look>
void runFloatLook(QImage& picture, float amount, const Look& look) {
  runFloatLookByRow(picture, amount, [&look] { return [&look](int) -> const Look& { return look; }; });
}

}  // namespace kd
