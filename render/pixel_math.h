#pragma once

// Small numeric helpers shared by the pixel kernels (inline, no state).

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kd {

// std::lround for a v in (-0.5, 2^31) without the library call: v - trunc(v) is exact there.
inline int roundNonNegative(double v) {
  const int i = static_cast<int>(v);
  return v - i >= 0.5 ? i + 1 : i;
}

// std::lround for |v| < 2^31 without the library call.
inline int roundHalfAway(double v) {
  return v < 0 ? -roundNonNegative(-v) : roundNonNegative(v);
}

// Rounded half away from zero (as lround) and clamped to 0..255; NaN gives 0.
inline std::uint8_t roundToByte(double v) {
  if (!(v > -0.5)) return 0;
  if (v >= 254.5) return 255;
  return static_cast<std::uint8_t>(roundNonNegative(v));
}

// Rounded half away from zero and clamped to 0..hi (hi <= 255); NaN gives 0.
inline int roundClamped(double v, int hi) {
  if (!(v > -0.5)) return 0;
  if (v >= hi) return hi;
  return std::min(hi, roundNonNegative(v));
}

// Clamped into lo..hi; NaN gives lo, so a bad setting from outside never reaches a loop bound.
inline double clampFinite(double v, double lo, double hi) {
  if (std::isnan(v)) return lo;
  return std::clamp(v, lo, hi);
}

// 8-bit channels of a premultiplied ARGB32 pixel.
inline int pixelAlpha(quint32 p) {
  return static_cast<int>(p >> 24);
}
inline int pixelRed(quint32 p) {
  return static_cast<int>((p >> 16) & 0xFF);
}
inline int pixelGreen(quint32 p) {
  return static_cast<int>((p >> 8) & 0xFF);
}
inline int pixelBlue(quint32 p) {
  return static_cast<int>(p & 0xFF);
}
inline quint32 makePixel(int a, int r, int g, int b) {
  return (static_cast<quint32>(a) << 24) | (static_cast<quint32>(r) << 16) | (static_cast<quint32>(g) << 8) |
         static_cast<quint32>(b);
}

// c * a / 255 rounded, as Qt's qPremultiply does per channel.
inline int premultiplyChannel(int c, int a) {
  const int s = c * a;
  return (s + (s >> 8) + 0x80) >> 8;
}

// Every channel (alpha included) times k / 256, floored (k 0..256).
inline quint32 scaledChannels(quint32 px, quint32 k) {
  return ((((px & 0x00ff00ffu) * k) >> 8) & 0x00ff00ffu) | ((((px >> 8) & 0x00ff00ffu) * k) & 0xff00ff00u);
}

// Premultiplied c over d: each channel c + floor(d (256 - alpha of c) / 256), held at 255.
inline quint32 overPremultiplied(quint32 c, quint32 d) {
  const quint32 kept = scaledChannels(d, 256u - (c >> 24));
  quint32 rb = (c & 0x00ff00ffu) + (kept & 0x00ff00ffu);
  quint32 ag = ((c >> 8) & 0x00ff00ffu) + ((kept >> 8) & 0x00ff00ffu);
  rb |= (rb & 0x01000100u) - ((rb & 0x01000100u) >> 8);
  ag |= (ag & 0x01000100u) - ((ag & 0x01000100u) >> 8);
  return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

}  // namespace kd
