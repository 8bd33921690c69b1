/*
 * Computes lattice noise and its octave sums, and samples pictures and float grids with positions
 * clamped at the edges. The cache and lattice constructors prepare corner hashes that their inline
 * operators read later. Both must follow fbmNoise in the salt of each octave and in the 2.03
 * scaling with its offsets; a change to one alone ends the equality of their values.
 */
#include "render/effects/packs/procedural.h"

#include <algorithm>
#include <cmath>

namespace kd {

float valueNoise(float x, float y, std::uint32_t salt) {
  const float floorX = std::floor(x), floorY = std::floor(y);
  const float fx = x - floorX, fy = y - floorY;
  const std::uint32_t i = noiseCell(floorX), j = noiseCell(floorY);
  const float a = unitHash2(j, i, salt), b = unitHash2(j, i + 1u, salt);
  const float c = unitHash2(j + 1u, i, salt), d = unitHash2(j + 1u, i + 1u, salt);
  const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
  // Bilinear blend multiplied out: with sx = sy = 1 the terms cancel to d, with both 0 only a is
  // left.
  return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

float fbmNoise(float x, float y, std::uint32_t seed, int octaves) {
  octaves = std::clamp(octaves, 1, 12);
  float weight = 0.5f, sum = 0.0f, total = 0.0f;
  for (int k = 0; k < octaves; ++k) {
    // A salt of its own per octave keeps the octaves from repeating one lattice; the subtraction
    // may wrap.
    const std::uint32_t s = seed - std::uint32_t(k) * 0x7857651Bu;
    sum += valueNoise(x, y, lowBiasHash(s)) * weight;
    total += weight;
    weight *= 0.5f;
    x = x * 2.03f + 17.1f;
    y = y * 2.03f - 9.7f;
  }
  // Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875; dividing by that keeps the range the same for
  // every octave count.
  return sum / total;
}

FbmNoiseCache::FbmNoiseCache(std::uint32_t seed, int octaves) : octaves_(std::clamp(octaves, 1, kMaxOctaves)) {
  for (int k = 0; k < octaves_; ++k) octave_[k] = ValueNoiseCache(lowBiasHash(seed - std::uint32_t(k) * 0x7857651Bu));
}

// An early return leaves both limits at 0, so corners() finds no cell inside and hashes each one
// directly.
NoiseLattice::NoiseLattice(std::uint32_t salt, float x0, float x1, float y0, float y1, std::size_t maxCorners)
    : salt_(salt) {
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) || x1 < x0 || y1 < y0)
    return;
  // Cells as noiseCell numbers them, one more on each side, and the far corner of the last.
  const auto cell = [](float v) { return static_cast<std::int64_t>(static_cast<std::int32_t>(noiseCell(std::floor(v)))); };
  // For x from 0.5 to 3.2 this gives corner columns -1 to 5, seven in all, which serve cells -1 to
  // 4.
  const std::int64_t left = cell(x0) - 1, right = cell(x1) + 2, top = cell(y0) - 1, bottom = cell(y1) + 2;
  const std::int64_t columns = right - left + 1, rows = bottom - top + 1;
  // Multiplied as doubles because two spans of about 4e9 would overflow 64-bit integers.
  if (double(columns) * double(rows) > double(maxCorners)) return;
  column0_ = static_cast<std::uint32_t>(left);
  row0_ = static_cast<std::uint32_t>(top);
  columns_ = static_cast<std::uint32_t>(columns);
  // The last column is only a right-hand corner, so it starts no cell of its own.
  columnLimit_ = columns_ - 1u;
  rowLimit_ = static_cast<std::uint32_t>(rows) - 1u;
  corners_.resize(std::size_t(columns) * std::size_t(rows));
  for (std::uint32_t r = 0; r <= rowLimit_; ++r) {
    for (std::uint32_t c = 0; c < columns_; ++c)
      corners_[std::size_t(r) * columns_ + c] = unitHash2(row0_ + r, column0_ + c, salt_);
  }
}

FbmNoiseLattice::FbmNoiseLattice(std::uint32_t seed, int octaves, float x0, float x1, float y0, float y1,
                                 std::size_t maxCorners) {
  octaves = std::clamp(octaves, 1, 12);
  octaves_.reserve(std::size_t(octaves));
  for (int k = 0; k < octaves; ++k) {
    // maxCorners applies to each octave separately: a high octave with a wide box may go without a
    // table while the lower ones keep theirs.
    octaves_.emplace_back(lowBiasHash(seed - std::uint32_t(k) * 0x7857651Bu), x0, x1, y0, y1, maxCorners);
    // Each octave's positions are the last ones scaled and moved: the ends stay the ends.
    x0 = x0 * 2.03f + 17.1f;
    x1 = x1 * 2.03f + 17.1f;
    y0 = y0 * 2.03f - 9.7f;
    y1 = y1 * 2.03f - 9.7f;
  }
}

quint32 sampleBilinear8(const QImage& picture, float x, float y) {
  if (picture.isNull()) return 0;
  return BilinearSource(picture)(x, y);
}

namespace {

void gridAxis(float v, int size, int& low, int& high, float& fraction) {
  // The negated test also sends NaN here, before any cast to int.
  if (!(v >= 0.0f)) {
    low = 0;
    fraction = 0.0f;
  } else if (v > float(size - 1)) {
    low = size - 1;
    fraction = 0.0f;
  } else {
    low = static_cast<int>(v);
    fraction = v - float(low);
  }
  // At v = size - 1 both neighbours are the last cell, so nothing is read past the end.
  high = std::min(low + 1, size - 1);
}

}  // namespace

GridStep gridStep(float v, int size) {
  GridStep step;
  if (size > 0) gridAxis(v, size, step.low, step.high, step.fraction);
  return step;
}

float sampleGrid(const float* grid, int width, int height, float x, float y) {
  if (!grid || width <= 0 || height <= 0) return 0.0f;
  int left, right, top, bottom;
  float fx, fy;
  gridAxis(x, width, left, right, fx);
  gridAxis(y, height, top, bottom, fy);
  const float* upper = grid + std::size_t(top) * std::size_t(width);
  const float* lower = grid + std::size_t(bottom) * std::size_t(width);
  const float t = upper[left] + (upper[right] - upper[left]) * fx;
  const float b = lower[left] + (lower[right] - lower[left]) * fx;
  return t + (b - t) * fy;
}

QSize reducedSize(QSize size, int limit) {
  const int longer = std::max(size.width(), size.height());
  // 1920 x 1080 with limit 480 gives f = 0.25 and 480 x 270; an empty size skips the division and
  // ends as 2 x 2.
  const double f = longer > 1 ? std::min(1.0, double(limit) / double(longer)) : 1.0;
  return {std::max(2, int(std::lround(size.width() * f))), std::max(2, int(std::lround(size.height() * f)))};
}

}  // namespace kd
