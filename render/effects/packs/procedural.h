#pragma once

// The procedural pieces of packs 2 to 4: hashes on lowBiasHash, a value noise and its fractal sum,
// an 8-bit bilinear sampler and a float grid sampler that clamp at the edges, the reduced working
// size of noise grids, smooth steps and the 8-bit blend. Pure functions; any thread. All 32-bit
// hash arithmetic wraps modulo 2^32.

#include <QImage>
#include <QSize>

#include <cmath>
#include <cstdint>

#include "render/effects/packs/pack_frame.h"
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
  quint32 operator()(float x, float y) const {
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

// a blended towards b by w (0 gives a, 1 gives b), all four 8-bit channels, in 1/256 steps.
inline quint32 blendPixels8(quint32 a, quint32 b, float w) {
  if (!(w > 0.0f)) return a;
  if (w >= 1.0f) return b;
  const quint32 k = static_cast<quint32>(w * 256.0f), l = 256u - k;
  // Two channels per 16-bit lane pair: each lane stays below 2^16.
  const quint32 evens = (((a & 0x00FF00FFu) * l + (b & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
  const quint32 odds = ((((a >> 8) & 0x00FF00FFu) * l + ((b >> 8) & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
  return evens | (odds << 8);
}

// Runs band over the rows of a grid: bands of at least 8 grid rows.
inline void runGridBands(int rows, const BandFunction& band) {
  runInRowBands(rows, kSamplerRowsPerBand, band);
}

}  // namespace kd
