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
  return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

float fbmNoise(float x, float y, std::uint32_t seed, int octaves) {
  octaves = std::clamp(octaves, 1, 12);
  float weight = 0.5f, sum = 0.0f, total = 0.0f;
  for (int k = 0; k < octaves; ++k) {
    const std::uint32_t s = seed - std::uint32_t(k) * 0x7857651Bu;
    sum += valueNoise(x, y, lowBiasHash(s)) * weight;
    total += weight;
    weight *= 0.5f;
    x = x * 2.03f + 17.1f;
    y = y * 2.03f - 9.7f;
  }
  return sum / total;
}

FbmNoiseCache::FbmNoiseCache(std::uint32_t seed, int octaves) : octaves_(std::clamp(octaves, 1, kMaxOctaves)) {
  for (int k = 0; k < octaves_; ++k) octave_[k] = ValueNoiseCache(lowBiasHash(seed - std::uint32_t(k) * 0x7857651Bu));
}

quint32 sampleBilinear8(const QImage& picture, float x, float y) {
  if (picture.isNull()) return 0;
  return BilinearSource(picture)(x, y);
}

namespace {

void gridAxis(float v, int size, int& low, int& high, float& fraction) {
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
  const double f = longer > 1 ? std::min(1.0, double(limit) / double(longer)) : 1.0;
  return {std::max(2, int(std::lround(size.width() * f))), std::max(2, int(std::lround(size.height() * f)))};
}

}  // namespace kd
