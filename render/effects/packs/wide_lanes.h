#pragma once

// Eight pixels at a time for the pack passes written once over the number type (float and Lanes4f,
// see pixel_lanes.h): where the processor runs AVX2 the same pass body runs on the eight float
// lanes of one AVX register. Each lane does the one-pixel form's IEEE operations in its order (the
// target enables AVX2 without fused multiply-add), so the bytes are those of four at a time and of
// one pixel at a time. The body must be inlined into the AVX2 row: mark the pass's lambda (and the
// lambdas it calls on its numbers) KD_WIDE_BODY. Header only; any thread.

#include <QImage>

#include <cstdint>
#include <cstring>

#include "render/effects/float_look_lanes.h"
#include "render/effects/opaque_lanes.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/power_table.h"
#include "render/effects/pixel_lanes.h"
#include "render/row_bands.h"

#define KD_WIDE_BODY __attribute__((always_inline))

namespace kd {

Q_ALWAYS_INLINE float firstLane(Lanes8f v) {
  return v[0];
}

Q_ALWAYS_INLINE Lanes4f lowHalf(Lanes8f v) {
  return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
Q_ALWAYS_INLINE Lanes4f highHalf(Lanes8f v) {
  return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
Q_ALWAYS_INLINE Lanes8f joined(Lanes4f low, Lanes4f high) {
  return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// smoothStep (procedural.h) lane by lane, the same operations.
Q_ALWAYS_INLINE Lanes8f smoothStep(Lanes8f t) {
  t = t < 0.0f ? Lanes8f{} : (t > 1.0f ? splat<Lanes8f>(1.0) : t);
  return t * t * (3.0f - 2.0f * t);
}

// The table's power of eight numbers (UnitPowerTable's operations lane by lane), its two reads an
// AVX2 gather each. Not forced inline (a pass body cannot take an AVX2 function inline before it is
// itself inlined into the AVX2 row), as float_look_lanes.h's entriesAt.
__attribute__((target("avx2"))) inline Lanes8f tablePowers(Lanes8f x, const UnitPowerTable& table) {
  x = x > 0.0f ? x : Lanes8f{};
  x = x < 1.0f ? x : splat<Lanes8f>(1.0);
  const Lanes8f t = x * float(UnitPowerTable::kSteps);
  const Lanes8i i = __builtin_convertvector(t, Lanes8i);
  const Lanes8f f = t - __builtin_convertvector(i, Lanes8f);
  const Lanes8f low = Lanes8f(_mm256_i32gather_ps(table.values(), __m256i(i), 4));
  const Lanes8f high = Lanes8f(_mm256_i32gather_ps(table.values() + 1, __m256i(i), 4));
  return low + (high - low) * f;
}

// sameTablePower on eight lanes, each decided on its own as for one number: all eight from the
// table where it holds and they all lie within 0..1, else each half as four.
__attribute__((target("avx2"))) inline Lanes8f sameTablePower(Lanes8f x, const UnitPowerTable& table) {
  const Lanes8i inside = (x >= 0.0f) & (x <= 1.0f);
  if (table.close() && _mm256_movemask_ps(__m256(inside)) == 0xFF) return tablePowers(x, table);
  return joined(sameTablePower(lowHalf(x), table), sameTablePower(highHalf(x), table));
}

// straightToByte (pack_frame.h) lane by lane, the same operations.
__attribute__((target("avx2"), always_inline)) inline Lanes8u straightBytes(Lanes8f c, Lanes8f alpha) {
  c = c < 0.0f ? Lanes8f{} : (c > 1.0f ? splat<Lanes8f>(1.0) : c);
  const Lanes8f scaled = c * alpha + 0.5f;
  return Lanes8u(scaled > 0.0f ? __builtin_convertvector(scaled, Lanes8i) : Lanes8i{});
}

// The channel at shift of eight premultiplied pixels as straight floats (inverse: 1 / alpha, infinite
// in a clear lane, whose result is not kept).
__attribute__((target("avx2"), always_inline)) inline Lanes8f straightChannel(Lanes8u p, int shift, Lanes8f inverse) {
  return __builtin_convertvector(Lanes8i((p >> shift) & 0xFFu), Lanes8f) * inverse;
}

// Eight premultiplied pixels of alpha a from their straight colours, straightBytes a channel.
__attribute__((target("avx2"), always_inline)) inline Lanes8u premultipliedEights(Lanes8i a, Lanes8f alpha, Lanes8f r,
                                                                                 Lanes8f g, Lanes8f b) {
  return (Lanes8u(a) << 24) | (straightBytes(r, alpha) << 16) | (straightBytes(g, alpha) << 8) | straightBytes(b, alpha);
}

// The straight colour of the groups of eight of row y (line, w pixels) through f, as
// forEachStraightPixelInLanes does with four; returns the first column left for one at a time.
// Flattened, so that the AVX2 helpers the body calls (which it cannot take inline itself) are inlined
// here.
template <class F>
__attribute__((target("avx2"), flatten)) int straightRowInWideLanes(quint32* line, int w, int y, F& f) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    quint32* eight = line + x;
    if (((eight[0] | eight[1] | eight[2] | eight[3] | eight[4] | eight[5] | eight[6] | eight[7]) >> 24) == 0) continue;
    Lanes8u v;
    std::memcpy(&v, eight, sizeof v);
    const Lanes8i a = Lanes8i(v >> 24);
    const Lanes8f alpha = __builtin_convertvector(a, Lanes8f);
    const Lanes8f inverse = 1.0f / alpha;
    Lanes8f r = straightChannel(v, 16, inverse), g = straightChannel(v, 8, inverse), b = straightChannel(v, 0, inverse);
    f(r, g, b, Lanes8f{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f} + float(x), y);
    const Lanes8u made = premultipliedEights(a, alpha, r, g, b);
    const Lanes8u kept = a == 0 ? v : made;
    std::memcpy(eight, &kept, sizeof kept);
  }
  return x;
}

// forEachStraightPixelInLanes with eight pixels a register where the processor runs AVX2, the same
// bytes; f also takes Lanes8f (and is marked KD_WIDE_BODY).
template <class F>
void forEachStraightPixelInWideLanes(QImage& picture, F&& f) {
#if defined(__x86_64__)
  if (!hasAvx2()) {
    forEachStraightPixelInLanes(picture, f);
    return;
  }
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const int w = picture.width();
  const PixelRows rows(picture);
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      for (int x = straightRowInWideLanes(line, w, y, f); x < w; ++x) straightPixel(line[x], x, y, f);
    }
  });
#else
  forEachStraightPixelInLanes(picture, f);
#endif
}

}  // namespace kd
