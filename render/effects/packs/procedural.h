#pragma once

// The procedural pieces of packs 2 to 4: hashes on lowBiasHash, a value noise and its fractal sum,
// an 8-bit bilinear sampler and a float grid sampler that clamp at the edges, the reduced working
// size of noise grids, smooth steps and the 8-bit blend. Pure functions; any thread. All 32-bit
// hash arithmetic wraps modulo 2^32.

#include <QImage>
#include <QSize>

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

// The size scaled so that its longer side is at most limit (never enlarged), each side at least 2.
QSize reducedSize(QSize size, int limit);

// t clamped to 0..1, then t^2 (3 - 2t); the two-edge form falls when e1 < e0.
inline float smoothStep(float t) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return t * t * (3.0f - 2.0f * t);
}
inline float smoothStep(float e0, float e1, float x) {
  return smoothStep((x - e0) / (e1 - e0));
}

// a blended towards b by w (0 gives a, 1 gives b), all four 8-bit channels, in 1/256 steps.
quint32 blendPixels8(quint32 a, quint32 b, float w);

// Runs band over the rows of a grid: bands of at least 8 grid rows.
inline void runGridBands(int rows, const BandFunction& band) {
  runInRowBands(rows, kSamplerRowsPerBand, band);
}

}  // namespace kd
