#pragma once

// Pixel helpers every transition drawer shares: the lane blend of two premultiplied ARGB32 pixels,
// the smooth step, the fraction blend and the two-key hash behind every pseudo-random choice, so a
// transition frame depends only on its pictures and its progress. Inline, no state; any thread.

#include <QtGlobal>

#include <cstdint>

namespace kd {

// a with weight 256 - k and b with weight k (k in 0..256), red/blue and alpha/green lanes at once.
inline quint32 laneBlend(quint32 a, quint32 b, int k) {
  const quint32 w = static_cast<quint32>(k);
  const quint32 inv = 256u - w;
  const quint32 rb = (((a & 0x00ff00ffu) * inv + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
  const quint32 ag = (((a >> 8) & 0x00ff00ffu) * inv + ((b >> 8) & 0x00ff00ffu) * w) & 0xff00ff00u;
  return ag | rb;
}

// 0 at or below 0, 1 at or above 1, t^2 (3 - 2t) between.
inline double smoothStep(double t) {
  if (!(t > 0.0)) return 0.0;
  if (t >= 1.0) return 1.0;
  return t * t * (3.0 - 2.0 * t);
}

// f when m <= 0, t when m >= 1, else the lane blend with weight trunc(256 m + 0.5) on t.
inline quint32 fractionMix(quint32 f, quint32 t, double m) {
  if (!(m > 0.0)) return f;
  if (m >= 1.0) return t;
  return laneBlend(f, t, static_cast<int>(256.0 * m + 0.5));
}

// a: the number of an object or time step; b: a salt choosing one of its independent values.
// Returns a value in 0..1.
double cellHash(std::uint32_t a, std::uint32_t b);

}  // namespace kd
