#pragma once

// The procedural pieces of packs 2 to 4: hashes on lowBiasHash, a value noise and its fractal sum,
// an 8-bit bilinear sampler and a float grid sampler that clamp at the edges, the reduced working
// size of noise grids, smooth steps and the 8-bit blend. Pure functions; any thread. All 32-bit
// hash arithmetic wraps modulo 2^32.

#include <QImage>
#include <QSize>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/effects/packs/pack_frame.h"
#include "render/effects/pixel_lanes.h"
#include "render/row_bands.h"

namespace kd {

// lowBiasHash(x) as a number in [0, 1).
inline float unitHash(std::uint32_t x) {
  return hashUnit(lowBiasHash(x));
}
// lowBiasHash(lowBiasHash(a + 0x632BE5AB) ^ (b * 0x9E3779B1) ^ salt) and its unit value.
inline std::uint32_t lowBiasHash2(std::uint32_t a, std::uint32_t b, std::uint32_t salt) {
  return lowBiasHash(lowBiasHash(a + 0x632BE5ABu) ^ (b * 0x9E3779B1u) ^ salt);
}
inline float unitHash2(std::uint32_t a, std::uint32_t b, std::uint32_t salt) {
  return hashUnit(lowBiasHash2(a, b, salt));
}

// lowBiasHash and hashUnit on each of four lanes.
inline Lanes4u lowBiasHashLanes(Lanes4u x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
inline Lanes4f hashUnitLanes(Lanes4u h) {
  return __builtin_convertvector(Lanes4i(h >> 8), Lanes4f) * (1.0f / 16777216.0f);
}

// std::floor on four lanes (exact: truncation stands in within the int range, std::floor beyond it).
inline Lanes4f floorLanes(Lanes4f v) {
  const Lanes4f limit = splat<Lanes4f>(1.0e9);
  const Lanes4i near = (v > -limit) & (v < limit);
  if ((near[0] & near[1] & near[2] & near[3]) == 0)
    return Lanes4f{std::floor(v[0]), std::floor(v[1]), std::floor(v[2]), std::floor(v[3])};
  const Lanes4f t = __builtin_convertvector(__builtin_convertvector(v, Lanes4i), Lanes4f);
  return t > v ? t - 1.0f : t;
}

// straightToByte (pack_frame.h) on four lanes: v clamped to 0..1, times alpha, + 0.5 truncated.
inline Lanes4i straightToByteLanes(Lanes4f v, Lanes4f alpha) {
  v = v < 0.0f ? Lanes4f{} : (v > 1.0f ? splat<Lanes4f>(1.0) : v);
  const Lanes4f scaled = v * alpha + 0.5f;
  return scaled > 0.0f ? __builtin_convertvector(scaled, Lanes4i) : Lanes4i{};
}
// Channel shift (0, 8, 16 or 24) of four pixels as floats.
inline Lanes4f channelLanes(Lanes4u pixels, int shift) {
  return __builtin_convertvector(Lanes4i((pixels >> shift) & 0xFFu), Lanes4f);
}
// makePixel on four lanes, every channel already within 0..255.
inline Lanes4u makePixelLanes(Lanes4i a, Lanes4i r, Lanes4i g, Lanes4i b) {
  return (Lanes4u(a) << 24) | (Lanes4u(r) << 16) | (Lanes4u(g) << 8) | Lanes4u(b);
}

// Smooth value noise in [0, 1): lattice corner (column i, row j) is unitHash2(j, i, salt), blended
// with the cubic smooth step; equals the corner value at integer positions.
float valueNoise(float x, float y, std::uint32_t salt);
// Sum of octaves of valueNoise (weights 0.5, 0.25, ...; frequency 2.03 per octave) over the total
// weight, in [0, 1). octaves is clamped to 1..12.
float fbmNoise(float x, float y, std::uint32_t seed, int octaves);

// Bilinear sample of a premultiplied ARGB32 picture at pixel-index position (x, y) with fractions
// in 1/256 steps and truncating shifts; positions outside clamp to the edge pixels. 0 for a null
// picture.
quint32 sampleBilinear8(const QImage& picture, float x, float y);
// Bilinear sample of a row-major float grid with float fractions, clamped like sampleBilinear8;
// 0 for an empty grid.
float sampleGrid(const float* grid, int width, int height, float x, float y);

// The lattice cell of a noise coordinate: floor(v) as an unsigned 32-bit index; far outside the
// int range the field simply repeats its clamped cell.
inline std::uint32_t noiseCell(float floored) {
  // NaN takes the lowest cell.
  const float v = floored >= -2.0e9f ? (floored <= 2.0e9f ? floored : 2.0e9f) : -2.0e9f;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

// valueNoise with its four lattice corners kept from the previous call: the same values, but the
// corner hashes are computed again only when the position leaves its cell. For loops that walk a
// smooth field (one cache per loop and salt, on one thread).
class ValueNoiseCache {
 public:
  explicit ValueNoiseCache(std::uint32_t salt = 0) : salt_(salt) {}
  // Inlined into the grid loops, which call it for every cell and octave.
  Q_ALWAYS_INLINE float operator()(float x, float y) {
    const float floorX = std::floor(x), floorY = std::floor(y);
    const float fx = x - floorX, fy = y - floorY;
    const std::uint32_t i = noiseCell(floorX), j = noiseCell(floorY);
    if (!valid_ || i != i_ || j != j_) {
      a_ = unitHash2(j, i, salt_);
      b_ = unitHash2(j, i + 1u, salt_);
      c_ = unitHash2(j + 1u, i, salt_);
      d_ = unitHash2(j + 1u, i + 1u, salt_);
      i_ = i;
      j_ = j;
      valid_ = true;
    }
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    return a_ + (b_ - a_) * sx + (c_ - a_) * sy + (a_ - b_ - c_ + d_) * sx * sy;
  }

 private:
  std::uint32_t salt_;
  std::uint32_t i_ = 0, j_ = 0;
  bool valid_ = false;
  float a_ = 0, b_ = 0, c_ = 0, d_ = 0;
};

// valueNoise of one salt with the corners of a box of lattice cells worked out once: the same
// values. Built before a pass over a field whose positions stay in a known box, then read by every
// band at once (a position outside the box works its corners out as valueNoise does).
class NoiseLattice {
 public:
  NoiseLattice() = default;
  // The cells under [x0, x1] x [y0, y1] with a cell of margin all round; no table (every call works
  // out its corners) when the bounds are not finite or the table would pass maxCorners.
  NoiseLattice(std::uint32_t salt, float x0, float x1, float y0, float y1, std::size_t maxCorners);
  // One axis of a position: its cell and its smoothed fraction, for passes that reuse a row's or a
  // column's axis.
  struct Axis {
    std::uint32_t cell = 0;
    float smooth = 0.0f;
  };
  static Q_ALWAYS_INLINE Axis axisOf(float v) {
    const float floored = std::floor(v);
    const float f = v - floored;
    return {noiseCell(floored), f * f * (3.0f - 2.0f * f)};
  }
  // The corner values of lattice cell (i, j): top left, top right, bottom left, bottom right.
  struct Corners {
    float a, b, c, d;
  };
  Q_ALWAYS_INLINE Corners corners(std::uint32_t i, std::uint32_t j) const {
    // Wrapping differences: a cell before the box gives a huge index and takes the slow way.
    const std::uint32_t column = i - column0_, row = j - row0_;
    if (column < columnLimit_ && row < rowLimit_) {
      const float* upper = corners_.data() + std::size_t(row) * columns_ + column;
      const float* lower = upper + columns_;
      return {upper[0], upper[1], lower[0], lower[1]};
    }
    return {unitHash2(j, i, salt_), unitHash2(j, i + 1u, salt_), unitHash2(j + 1u, i, salt_),
            unitHash2(j + 1u, i + 1u, salt_)};
  }
  Q_ALWAYS_INLINE float at(Axis x, Axis y) const {
    const auto [a, b, c, d] = corners(x.cell, y.cell);
    const float sx = x.smooth, sy = y.smooth;
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
  }
  Q_ALWAYS_INLINE float operator()(float x, float y) const {
    return at(axisOf(x), axisOf(y));
  }
  // Four positions at once, each lane the same operations as the call above.
  Q_ALWAYS_INLINE Lanes4f operator()(Lanes4f x, Lanes4f y) const {
    // Truncation stands in for floor only within the int range (NaN fails the test too).
    const Lanes4f limit = splat<Lanes4f>(1.0e9);
    const Lanes4i near = (x > -limit) & (x < limit) & (y > -limit) & (y < limit);
    if ((near[0] & near[1] & near[2] & near[3]) == 0)
      return Lanes4f{(*this)(x[0], y[0]), (*this)(x[1], y[1]), (*this)(x[2], y[2]), (*this)(x[3], y[3])};
    const Lanes4i truncatedX = __builtin_convertvector(x, Lanes4i), truncatedY = __builtin_convertvector(y, Lanes4i);
    const Lanes4f tx = __builtin_convertvector(truncatedX, Lanes4f), ty = __builtin_convertvector(truncatedY, Lanes4f);
    const Lanes4i belowX = tx > x, belowY = ty > y;  // negative, not whole: one cell further down
    const Lanes4f floorX = belowX ? tx - 1.0f : tx, floorY = belowY ? ty - 1.0f : ty;
    const Lanes4f fx = x - floorX, fy = y - floorY;
    const Lanes4u i = Lanes4u(truncatedX + belowX), j = Lanes4u(truncatedY + belowY);
    const Lanes4u column = i - column0_, row = j - row0_;
    const Lanes4i kept = (column < columnLimit_) & (row < rowLimit_);
    if ((kept[0] & kept[1] & kept[2] & kept[3]) == 0)
      return Lanes4f{(*this)(x[0], y[0]), (*this)(x[1], y[1]), (*this)(x[2], y[2]), (*this)(x[3], y[3])};
    const float* t = corners_.data();
    const std::size_t o0 = std::size_t(row[0]) * columns_ + column[0], o1 = std::size_t(row[1]) * columns_ + column[1],
                      o2 = std::size_t(row[2]) * columns_ + column[2], o3 = std::size_t(row[3]) * columns_ + column[3];
    const Lanes4f a{t[o0], t[o1], t[o2], t[o3]}, b{t[o0 + 1], t[o1 + 1], t[o2 + 1], t[o3 + 1]};
    t += columns_;
    const Lanes4f c{t[o0], t[o1], t[o2], t[o3]}, d{t[o0 + 1], t[o1 + 1], t[o2 + 1], t[o3 + 1]};
    const Lanes4f sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
  }

 private:
  std::uint32_t salt_ = 0;
  std::uint32_t column0_ = 0, row0_ = 0;
  std::uint32_t columns_ = 0;
  std::uint32_t columnLimit_ = 0, rowLimit_ = 0;  // the cells with all four corners kept; 0 for no table
  std::vector<float> corners_;                    // row-major, columns_ a row
};

// fbmNoise of one seed and octave count with a corner cache per octave: the same values.
class FbmNoiseCache {
 public:
  FbmNoiseCache(std::uint32_t seed, int octaves);
  Q_ALWAYS_INLINE float operator()(float x, float y) {
    float weight = 0.5f, sum = 0.0f, total = 0.0f;
    for (int k = 0; k < octaves_; ++k) {
      sum += octave_[k](x, y) * weight;
      total += weight;
      weight *= 0.5f;
      x = x * 2.03f + 17.1f;
      y = y * 2.03f - 9.7f;
    }
    return sum / total;
  }

 private:
  static constexpr int kMaxOctaves = 12;
  ValueNoiseCache octave_[kMaxOctaves];
  int octaves_;
};

// fbmNoise of one seed and octave count over positions in [x0, x1] x [y0, y1], each octave read
// from a NoiseLattice over the box its positions reach: the same values. Read-only after building.
class FbmNoiseLattice {
 public:
  FbmNoiseLattice(std::uint32_t seed, int octaves, float x0, float x1, float y0, float y1, std::size_t maxCorners);
  // x and y both float or both Lanes4f.
  template <class T>
  Q_ALWAYS_INLINE T operator()(T x, T y) const {
    T sum = splat<T>(0.0);
    float weight = 0.5f, total = 0.0f;
    for (const NoiseLattice& octave : octaves_) {
      sum += octave(x, y) * weight;
      total += weight;
      weight *= 0.5f;
      x = x * 2.03f + 17.1f;
      y = y * 2.03f - 9.7f;
    }
    return sum / total;
  }

  // The lattice of each octave; octave k reads the position scaled k times as above.
  const std::vector<NoiseLattice>& octaves() const { return octaves_; }

 private:
  std::vector<NoiseLattice> octaves_;
};

// One axis of sampleGrid worked out once: for a pass that samples a grid at the same columns on
// every row.
struct GridStep {
  int low = 0, high = 0;
  float fraction = 0.0f;
};
GridStep gridStep(float v, int size);
// sampleGrid from steps made with gridStep for this grid's width and height.
inline float sampleGridAt(const float* grid, int width, const GridStep& column, const GridStep& row) {
  const float* upper = grid + std::size_t(row.low) * std::size_t(width);
  const float* lower = grid + std::size_t(row.high) * std::size_t(width);
  const float t = upper[column.low] + (upper[column.high] - upper[column.low]) * column.fraction;
  const float b = lower[column.low] + (lower[column.high] - lower[column.low]) * column.fraction;
  return t + (b - t) * row.fraction;
}

// sampleBilinear8 over rows taken once, for passes that sample a picture per pixel: the same
// bytes, two channels at a time. The picture (premultiplied ARGB32, not null) must outlive it
// and must not change while it is read.
class BilinearSource {
 public:
  explicit BilinearSource(const QImage& picture)
      : bits_(picture.constBits()), stride_(picture.bytesPerLine()), width_(picture.width()),
        height_(picture.height()) {}
  Q_ALWAYS_INLINE quint32 operator()(float x, float y) const {
    int left, right, fx, top, bottom, fy;
    axis(x, width_, left, right, fx);
    axis(y, height_, top, bottom, fy);
    const auto* upper = reinterpret_cast<const quint32*>(bits_ + qsizetype(top) * stride_);
    const auto* lower = reinterpret_cast<const quint32*>(bits_ + qsizetype(bottom) * stride_);
    const quint32 p00 = upper[left], p10 = upper[right], p01 = lower[left], p11 = lower[right];
    const quint32 gx = quint32(fx), hx = 256u - gx, gy = quint32(fy), hy = 256u - gy;
    // Each 16-bit lane holds one channel times at most 256: no carry into the next lane.
    const auto lanes = [&](quint32 mask, int shift) {
      const quint32 t = ((((p00 >> shift) & mask) * hx + ((p10 >> shift) & mask) * gx) >> 8) & mask;
      const quint32 b = ((((p01 >> shift) & mask) * hx + ((p11 >> shift) & mask) * gx) >> 8) & mask;
      return (((t * hy + b * gy) >> 8) & mask) << shift;
    };
    return lanes(0x00FF00FFu, 0) | lanes(0x00FF00FFu, 8);
  }

 private:
  static void axis(float v, int size, int& low, int& high, int& fraction) {
    if (!(v >= 0.0f)) {
      low = 0;
      fraction = 0;
    } else if (v > float(size - 1)) {
      low = size - 1;
      fraction = 0;
    } else {
      low = static_cast<int>(v);
      fraction = static_cast<int>((v - float(low)) * 256.0f);
    }
    high = low + 1 < size ? low + 1 : size - 1;
  }
  const uchar* bits_;
  qsizetype stride_;
  int width_, height_;
};

// The size scaled so that its longer side is at most limit (never enlarged), each side at least 2.
QSize reducedSize(QSize size, int limit);

// t clamped to 0..1, then t^2 (3 - 2t); the two-edge form falls when e1 < e0.
inline float smoothStep(float t) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return t * t * (3.0f - 2.0f * t);
}
// smoothStep lane by lane, the same operations.
inline Lanes4f smoothStep(Lanes4f t) {
  t = t < 0.0f ? Lanes4f{} : (t > 1.0f ? splat<Lanes4f>(1.0) : t);
  return t * t * (3.0f - 2.0f * t);
}
inline float smoothStep(float e0, float e1, float x) {
  return smoothStep((x - e0) / (e1 - e0));
}
// smoothStep(t) on four lanes.
inline Lanes4f smoothStepLanes(Lanes4f t) {
  t = t < 0.0f ? Lanes4f{} : (t > 1.0f ? splat<Lanes4f>(1.0) : t);
  return t * t * (3.0f - 2.0f * t);
}

// The weight of blendPixels8 in 256ths: 0 for w <= 0 (or NaN), 256 for w >= 1.
inline quint32 blendWeight8(float w) {
  if (!(w > 0.0f)) return 0u;
  if (w >= 1.0f) return 256u;
  return static_cast<quint32>(w * 256.0f);
}

// a blended towards b by k/256 (k in 0..256): k 0 gives a and 256 gives b exactly.
inline quint32 blendPixelsBy(quint32 a, quint32 b, quint32 k) {
  const quint32 l = 256u - k;
  // Two channels per 16-bit lane pair: each lane stays below 2^16.
  const quint32 evens = (((a & 0x00FF00FFu) * l + (b & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
  const quint32 odds = ((((a >> 8) & 0x00FF00FFu) * l + ((b >> 8) & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
  return evens | (odds << 8);
}

// a blended towards b by w (0 gives a, 1 gives b), all four 8-bit channels, in 1/256 steps.
inline quint32 blendPixels8(quint32 a, quint32 b, float w) {
  if (!(w > 0.0f)) return a;
  if (w >= 1.0f) return b;
  return blendPixelsBy(a, b, blendWeight8(w));
}

// Runs band over the rows of a grid: bands of at least 8 grid rows.
inline void runGridBands(int rows, const BandFunction& band) {
  runInRowBands(rows, kSamplerRowsPerBand, band);
}

}  // namespace kd
