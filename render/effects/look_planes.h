#pragma once

// The plane routines the looks share: the luma plane of a premultiplied picture, the Sobel
// magnitude, plane reduction and bilinear resize for the resolution rule, and the look noise.
// Planes are row-major float vectors of width x height values (index x + y * width). Pure
// functions; any thread; the banded ones run in row bands on the shared effects pool.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/row_bands.h"

namespace kd {

using Plane = std::vector<float>;

// (0.2126 R + 0.7152 G + 0.0722 B) / 255 of the stored (premultiplied) bytes, in double, stored
// as float. The image must be premultiplied ARGB32 (callers convert first). Row bands.
Plane lumaPlane(const QImage& image);
// min(|Sobel gradient|, 1) at (x, y), neighbours clamped to the plane, in single precision.
// Inline: the plane looks call it for every pixel.
Q_ALWAYS_INLINE float sobelMagnitude(const Plane& p, int width, int height, int x, int y) {
  const int xl = std::max(x - 1, 0), xr = std::min(x + 1, width - 1);
  const size_t w = size_t(width);
  const float* above = p.data() + size_t(std::max(y - 1, 0)) * w;
  const float* row = p.data() + size_t(y) * w;
  const float* below = p.data() + size_t(std::min(y + 1, height - 1)) * w;
  const float tl = above[xl], t = above[x], tr = above[xr];
  const float l = row[xl], r = row[xr];
  const float bl = below[xl], b = below[x], br = below[xr];
  const float gx = (tr + 2.0f * r + br) - (tl + 2.0f * l + bl);
  const float gy = (bl + 2.0f * b + br) - (tl + 2.0f * t + tr);
  return std::min(std::sqrt(gx * gx + gy * gy), 1.0f);
}
// Each reduced cell is the mean of the source values that fall into it. Calling thread.
Plane reducePlane(const Plane& plane, int width, int height, int reducedWidth, int reducedHeight);
// Bilinear resize with pixel centres at half-integers, edges clamped. Row bands.
Plane resizePlane(const Plane& plane, int width, int height, int newWidth, int newHeight);
// A reproducible draw in [-0.5, 0.5] from a position-like value, a second value and a seed.
double lookNoise(std::uint32_t a, std::uint32_t b, std::uint32_t seed);

// The reduced size of the resolution rule: max(1, lround(size / scale)).
int reducedSize(int size, double scale);

// The factor m of the resolution rule at scale <= 1: float(scale), 0 for scale <= 0.
inline float ruleFactor(double scale) {
  return scale > 0 ? float(scale) : 0.0f;
}

// The resolution rule over whole rows: rowValues(plane, width, height, y, out) writes the values
// of row y. The two forms below are built on it.
template <typename RowValues>
Plane planeByRuleInRows(const Plane& luma, int width, int height, double scale, bool withFactor,
                        RowValues&& rowValues) {
  if (width <= 0 || height <= 0) return {};
  if (scale > 1.0) {
    const int rw = reducedSize(width, scale), rh = reducedSize(height, scale);
    const Plane reduced = reducePlane(luma, width, height, rw, rh);
    Plane small(reduced.size());
    for (int y = 0; y < rh; ++y) rowValues(reduced, rw, rh, y, small.data() + size_t(y) * size_t(rw));
    return resizePlane(small, rw, rh, width, height);
  }
  const float m = withFactor ? ruleFactor(scale) : 1.0f;
  Plane out(luma.size());
  runInRowBands(height, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      float* line = out.data() + size_t(y) * size_t(width);
      rowValues(luma, width, height, y, line);
      for (int x = 0; x < width; ++x) line[x] = line[x] * m;
    }
  });
  return out;
}

// A neighbourhood plane by the resolution rule: at scale <= 1 valueAt runs at full size in row
// bands and, when withFactor, each value is multiplied by float(scale) (0 for scale <= 0); above 1
// it runs on the luma reduced to the sequence's own size on the calling thread and is resized back.
// valueAt(luma, width, height, x, y) -> float is a template parameter so that it inlines into the
// per-pixel loop.
template <typename ValueAt>
Plane planeByResolutionRule(const Plane& luma, int width, int height, double scale, bool withFactor,
                            ValueAt&& valueAt) {
  return planeByRuleInRows(luma, width, height, scale, withFactor,
                           [&](const Plane& p, int pw, int ph, int y, float* out) {
                             for (int x = 0; x < pw; ++x) out[x] = valueAt(p, pw, ph, x, y);
                           });
}

// The inner pixels 1, 2, ... of a row as sobelRow below computes them, eight a register with AVX2
// through the same operations in order: writes the first count rounded down to eight of them and
// returns how many (0 without AVX2).
int sobelInnerEights(const float* above, const float* row, const float* below, int count, float* out);

// sobelMagnitude of every pixel of row y: the inner pixels without clamping their neighbours,
// the same arithmetic.
inline void sobelRow(const Plane& p, int width, int height, int y, float* out) {
  if (width < 3) {
    for (int x = 0; x < width; ++x) out[x] = sobelMagnitude(p, width, height, x, y);
    return;
  }
  const size_t w = size_t(width);
  const float* above = p.data() + size_t(std::max(y - 1, 0)) * w;
  const float* row = p.data() + size_t(y) * w;
  const float* below = p.data() + size_t(std::min(y + 1, height - 1)) * w;
  out[0] = sobelMagnitude(p, width, height, 0, y);
  const int fast = sobelInnerEights(above, row, below, width - 2, out);
  for (int x = 1 + fast; x < width - 1; ++x) {
    const float gx =
        (above[x + 1] + 2.0f * row[x + 1] + below[x + 1]) - (above[x - 1] + 2.0f * row[x - 1] + below[x - 1]);
    const float gy =
        (below[x - 1] + 2.0f * below[x] + below[x + 1]) - (above[x - 1] + 2.0f * above[x] + above[x + 1]);
    out[x] = std::min(std::sqrt(gx * gx + gy * gy), 1.0f);
  }
  out[width - 1] = sobelMagnitude(p, width, height, width - 1, y);
}

// planeByResolutionRule with valueAt = ofMagnitude(sobelMagnitude(...)), a row at a time.
template <typename OfMagnitude>
Plane sobelPlaneByResolutionRule(const Plane& luma, int width, int height, double scale, bool withFactor,
                                 OfMagnitude&& ofMagnitude) {
  return planeByRuleInRows(luma, width, height, scale, withFactor,
                           [&](const Plane& p, int pw, int ph, int y, float* out) {
                             sobelRow(p, pw, ph, y, out);
                             for (int x = 0; x < pw; ++x) out[x] = ofMagnitude(out[x]);
                           });
}

}  // namespace kd
