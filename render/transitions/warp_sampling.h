#pragma once

// What the warp pack's kinds share: the clamped bilinear sample with 256 weight steps, the mirror
// fold and the radial tables in half-pixel steps. Inline, for the pack's own files; any thread.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"

namespace kd::warp {

// A picture read by bands: its bits taken once, on the calling thread.
struct Source {
  explicit Source(const QImage& image)
      : bits(image.constBits()), stride(image.bytesPerLine()), w(image.width()), h(image.height()) {}
  quint32 at(int x, int y) const { return reinterpret_cast<const quint32*>(bits + y * stride)[x]; }
  const quint32* row(int y) const { return reinterpret_cast<const quint32*>(bits + y * stride); }
  const uchar* bits;
  qsizetype stride;
  int w, h;
};

// The clamped bilinear sample at (sx, sy) in sample coordinates (pixel centres at whole numbers);
// a coordinate that is not a number counts as 0.
[[gnu::always_inline]] inline quint32 sample(const Source& s, double sx, double sy) {
  sx = sx >= 0.0 ? std::min(sx, s.w - 1.0) : 0.0;
  sy = sy >= 0.0 ? std::min(sy, s.h - 1.0) : 0.0;
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  const int x1 = std::min(x0 + 1, s.w - 1), y1 = std::min(y0 + 1, s.h - 1);
  const int fx = static_cast<int>((sx - x0) * 256.0), fy = static_cast<int>((sy - y0) * 256.0);
  const quint32* top = s.row(y0);
  const quint32* bottom = s.row(y1);
  // Samples on whole rows (and pixel centres) are common in the kinds that leave areas unwarped.
  if (fy == 0) return fx == 0 ? top[x0] : laneBlend(top[x0], top[x1], fx);
  return bilinearBlend(top[x0], top[x1], bottom[x0], bottom[x1], fx, fy);
}

// The column part of sample at sx: its two texels and the weight of the second, for kernels whose
// sample x depends on the column alone.
struct Tap {
  int first = 0, second = 0, weight = 0;
};

inline Tap columnTap(const Source& s, double sx) {
  sx = sx >= 0.0 ? std::min(sx, s.w - 1.0) : 0.0;
  const int x0 = static_cast<int>(sx);
  return {x0, std::min(x0 + 1, s.w - 1), static_cast<int>((sx - x0) * 256.0)};
}

// A coordinate folded into [0, L - 1], the picture repeating mirrored beyond its edges.
inline double mirrorFold(double c, int L) {
  if (L <= 1 || !std::isfinite(c)) return 0.0;
  const double span = 2.0 * (L - 1);
  double folded = std::fmod(std::abs(c), span);
  if (folded > L - 1) folded = span - folded;
  return folded;
}

// mirrorFold for many coordinates of one side: a multiplication by 1 / (2 (L - 1)) and a floor in
// place of fmod's division, off by a rounding of c at most (far below a weight step).
struct MirrorFold {
  explicit MirrorFold(int length) : L(length), span(2.0 * (length - 1)), perSpan(length > 1 ? 1.0 / span : 0.0) {}
  double operator()(double c) const {
    if (L <= 1 || !std::isfinite(c)) return 0.0;
    const double a = std::abs(c);
    double folded = a - span * std::floor(a * perSpan);
    if (folded > L - 1) folded = span - folded;
    return std::clamp(folded, 0.0, L - 1.0);
  }
  int L;
  double span, perSpan;
};

// The weight 0..256 of a fraction m (0..1).
inline int weightOf(double m) { return static_cast<int>(std::floor(std::clamp(m, 0.0, 1.0) * 256.0 + 0.5)); }

// A radial table of n + 3 entries for a W x H picture, n = floor(2 (hypot(W, H) / 2 + 2)); entry i
// holds fn(i / 2).
template <typename Fn>
std::vector<float> radialTable(double W, double H, const Fn& fn) {
  const auto n = static_cast<size_t>(std::floor(2.0 * (0.5 * std::hypot(W, H) + 2.0)));
  std::vector<float> table(n + 3);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(fn(static_cast<double>(i) / 2.0));
  return table;
}

// The table's value at radius r, linear between its half-pixel entries.
inline float radialLookup(const std::vector<float>& table, double r) {
  const double j = std::min(2.0 * std::max(r, 0.0), static_cast<double>(table.size()) - 2.0);
  const auto i = static_cast<size_t>(j);
  return table[i] + (table[i + 1] - table[i]) * static_cast<float>(j - static_cast<double>(i));
}

}  // namespace kd::warp
