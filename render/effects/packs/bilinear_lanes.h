#pragma once

// BilinearSource's sample (procedural.h) at eight positions a register, for the AVX2 rows of the
// passes that read a picture through a lens or a wobble: its integer operations lane by lane, so
// the same bytes. The reads load each left and right pixel pair at once from a copy of the picture
// with a row to spare (copyWithSpareRow). The eight-lane helpers are for target("avx2") code only;
// header only; any thread.

#include <QImage>

#include <cstdint>
#include <cstring>

#include "render/effects/packs/wide_lanes.h"

namespace kd {

// picture (premultiplied ARGB32) copied into kept, a buffer its caller keeps (thread_local, say: a
// frame then takes no fresh memory to fault in) with a row more than the picture, so that the pair
// of any pixel can be loaded; returned as a picture of picture's size over kept's rows. Null when
// kept cannot be had.
inline QImage copyWithSpareRow(const QImage& picture, QImage& kept) {
  const int w = picture.width(), h = picture.height();
  if (kept.width() != w || kept.height() != h + 1 || kept.format() != picture.format())
    kept = QImage(w, h + 1, picture.format());
  if (kept.isNull()) return QImage();
  for (int y = 0; y < h; ++y) std::memcpy(kept.scanLine(y), picture.constScanLine(y), std::size_t(w) * 4);
  return QImage(kept.constBits(), w, h, kept.bytesPerLine(), kept.format());
}

#if defined(__x86_64__)
// The cell and the 8-bit fraction of eight positions along an axis of size pixels, as
// BilinearSource takes them: 0 below the picture or not a number, the last pixel beyond it.
struct AxisLanes {
  Lanes8i low, high, fraction;
};

__attribute__((target("avx2"), always_inline)) inline AxisLanes axisLanes(Lanes8f v, int size) {
  const Lanes8i inside = v >= 0.0f, over = v > float(size - 1);
  const Lanes8i whole = __builtin_convertvector(v, Lanes8i);  // kept only inside
  const Lanes8i part = __builtin_convertvector((v - __builtin_convertvector(whole, Lanes8f)) * 256.0f, Lanes8i);
  const Lanes8i last = Lanes8i{} + (size - 1);
  const Lanes8i low = inside ? (over ? last : whole) : Lanes8i{};
  return {low, low + 1 < size ? low + 1 : last, (inside & ~over) ? part : Lanes8i{}};
}

// The pixels at i and i + 1 of bits for each of eight indices: the left and right pixels of eight
// bilinear reads, one 64-bit load each (the gathers' loads are slower). Where a read's right pixel
// is its left one (the last column) its fraction is 0, so what lies after it does not count; the
// buffer has a row to spare (copyWithSpareRow), so that it is always there to load.
__attribute__((target("avx2"), always_inline)) inline void pairsAt(const quint32* bits, Lanes8i i, Lanes8u& left,
                                                                   Lanes8u& right) {
  typedef std::uint64_t Lanes4q __attribute__((vector_size(32)));
  const auto pair = [bits](int at) KD_WIDE_BODY {
    std::uint64_t v;
    std::memcpy(&v, bits + at, sizeof v);
    return v;
  };
  const Lanes4q low = {pair(i[0]), pair(i[1]), pair(i[2]), pair(i[3])};
  const Lanes4q high = {pair(i[4]), pair(i[5]), pair(i[6]), pair(i[7])};
  const Lanes8u a = Lanes8u(low), b = Lanes8u(high);
  left = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
  right = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}

// BilinearSource's sample at eight positions: its integer operations lane by lane.
__attribute__((target("avx2"), always_inline)) inline Lanes8u sampleEight(const QImage& source, Lanes8f x,
                                                                          Lanes8f y) {
  const AxisLanes across = axisLanes(x, source.width()), down = axisLanes(y, source.height());
  const int perRow = int(source.bytesPerLine() / 4);
  const auto* bits = reinterpret_cast<const quint32*>(source.constBits());
  Lanes8u p00, p10, p01, p11;
  pairsAt(bits, down.low * perRow + across.low, p00, p10);
  pairsAt(bits, down.high * perRow + across.low, p01, p11);
  const Lanes8u gx = Lanes8u(across.fraction), hx = 256u - gx, gy = Lanes8u(down.fraction), hy = 256u - gy;
  const auto lanes = [&](int shift) KD_WIDE_BODY {
    const std::uint32_t mask = 0x00FF00FFu;
    const Lanes8u t = ((((p00 >> shift) & mask) * hx + ((p10 >> shift) & mask) * gx) >> 8) & mask;
    const Lanes8u b = ((((p01 >> shift) & mask) * hx + ((p11 >> shift) & mask) * gx) >> 8) & mask;
    return (((t * hy + b * gy) >> 8) & mask) << shift;
  };
  return lanes(0) | lanes(8);
}

#endif

}  // namespace kd
