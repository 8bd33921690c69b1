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

float FbmNoiseCache::operator()(float x, float y) {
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

namespace {

// Lower index and 1/256 fraction along one axis, clamped at both ends.
void axis(float v, int size, int& low, int& high, int& fraction) {
  if (!(v >= 0.0f)) {  // NaN reads as the first pixel too
    low = 0;
    fraction = 0;
  } else if (v > float(size - 1)) {
    low = size - 1;
    fraction = 0;
  } else {
    low = static_cast<int>(v);
    fraction = static_cast<int>((v - float(low)) * 256.0f);
  }
  high = std::min(low + 1, size - 1);
}

}  // namespace

quint32 sampleBilinear8(const QImage& picture, float x, float y) {
  if (picture.isNull()) return 0;
  int left, right, fx, top, bottom, fy;
  axis(x, picture.width(), left, right, fx);
  axis(y, picture.height(), top, bottom, fy);
  const auto* upper = reinterpret_cast<const quint32*>(picture.constScanLine(top));
  const auto* lower = reinterpret_cast<const quint32*>(picture.constScanLine(bottom));
  const quint32 p00 = upper[left], p10 = upper[right], p01 = lower[left], p11 = lower[right];
  quint32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto c = [shift](quint32 p) { return int((p >> shift) & 0xFFu); };
    const int t = (c(p00) * (256 - fx) + c(p10) * fx) >> 8;
    const int b = (c(p01) * (256 - fx) + c(p11) * fx) >> 8;
    out |= quint32((t * (256 - fy) + b * fy) >> 8) << shift;
  }
  return out;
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

quint32 blendPixels8(quint32 a, quint32 b, float w) {
  if (!(w > 0.0f)) return a;
  if (w >= 1.0f) return b;
  const quint32 k = static_cast<quint32>(w * 256.0f);
  quint32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const quint32 ca = (a >> shift) & 0xFFu, cb = (b >> shift) & 0xFFu;
    out |= (((ca * (256u - k) + cb * k) >> 8) & 0xFFu) << shift;
  }
  return out;
}

}  // namespace kd
