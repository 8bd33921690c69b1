#pragma once

// Two or four pixels at a time for the per-pixel colour passes. A pass writes its colour arithmetic
// once, as a template over the number type, and runs it on the lanes of an SSE register (two
// doubles, Lanes2d, or four floats, Lanes4f) for the body of a row and on plain double or float for
// the rest: each lane does the same IEEE operations in the same order as the plain form (the
// baseline target has no fused multiply-add), so the bytes are the same. Branches are written as pick(condition, then, else), which for a
// plain number is the ?: it stands for. Header only; any thread.

#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kd {

typedef double Lanes2d __attribute__((vector_size(16)));
typedef std::int64_t Lanes2l __attribute__((vector_size(16)));  // a comparison of Lanes2d
typedef std::int32_t Lanes2i __attribute__((vector_size(8)));
typedef std::uint32_t Lanes2u __attribute__((vector_size(8)));
typedef float Lanes4f __attribute__((vector_size(16)));
typedef std::int32_t Lanes4i __attribute__((vector_size(16)));  // also a comparison of Lanes4f
typedef std::uint32_t Lanes4u __attribute__((vector_size(16)));
// Eight floats, one AVX register: only for code that runs under target("avx2").
typedef float Lanes8f __attribute__((vector_size(32)));
typedef std::int32_t Lanes8i __attribute__((vector_size(32)));  // also a comparison of Lanes8f
typedef std::uint32_t Lanes8u __attribute__((vector_size(32)));

// v in every lane of T (or v itself for a plain number).
template <class T>
Q_ALWAYS_INLINE T splat(double v) {
  if constexpr (std::is_same_v<T, Lanes2d>) {
    return Lanes2d{v, v};
  } else if constexpr (std::is_same_v<T, Lanes4f>) {
    const float f = float(v);
    return Lanes4f{f, f, f, f};
  } else if constexpr (std::is_same_v<T, Lanes8f>) {
    const float f = float(v);
    return Lanes8f{f, f, f, f, f, f, f, f};
  } else {
    return T(v);
  }
}

// condition ? a : b, lane by lane for lanes.
template <class M, class T>
Q_ALWAYS_INLINE T pick(M condition, T a, T b) {
  return condition ? a : b;
}

// f(lane) for each lane: for the library functions (pow, hypot) that have no lane form.
template <class F>
Q_ALWAYS_INLINE Lanes2d eachLane(Lanes2d x, F f) {
  return Lanes2d{f(x[0]), f(x[1])};
}
template <class F>
Q_ALWAYS_INLINE Lanes4f eachLane(Lanes4f x, F f) {
  return Lanes4f{f(x[0]), f(x[1]), f(x[2]), f(x[3])};
}
template <class F>
Q_ALWAYS_INLINE double eachLane(double x, F f) {
  return f(x);
}
template <class F>
Q_ALWAYS_INLINE float eachLane(float x, F f) {
  return f(x);
}

// The first lane (or the number itself): the column of a group's first pixel, say.
Q_ALWAYS_INLINE float firstLane(Lanes4f v) {
  return v[0];
}
Q_ALWAYS_INLINE float firstLane(float v) {
  return v;
}

// std::sqrt on each lane (correctly rounded, as the one-lane instruction).
Q_ALWAYS_INLINE Lanes2d squareRoots(Lanes2d x) {
#if defined(__SSE2__)
  return __builtin_ia32_sqrtpd(x);
#else
  return eachLane(x, [](double v) { return std::sqrt(v); });
#endif
}

Q_ALWAYS_INLINE Lanes4f squareRoots(Lanes4f x) {
#if defined(__SSE__)
  return __builtin_ia32_sqrtps(x);
#else
  return eachLane(x, [](float v) { return std::sqrt(v); });
#endif
}
Q_ALWAYS_INLINE float squareRoots(float x) {
  return std::sqrt(x);
}

Q_ALWAYS_INLINE Lanes2d lanesOf(Lanes2i v) {
  return __builtin_convertvector(v, Lanes2d);
}

// v rounded toward zero, as a double: double(static_cast<int>(v)) for v within the int range.
Q_ALWAYS_INLINE Lanes2d truncation(Lanes2d v) {
  return __builtin_convertvector(__builtin_convertvector(v, Lanes2i), Lanes2d);
}
Q_ALWAYS_INLINE double truncation(double v) {
  return double(static_cast<int>(v));
}

// static_cast<int>(v) on each lane (v within the int range).
Q_ALWAYS_INLINE Lanes2i truncatedLanes(Lanes2d v) {
  return __builtin_convertvector(v, Lanes2i);
}

// A lane comparison of doubles as 0 / -1 in int lanes.
Q_ALWAYS_INLINE Lanes2i laneMask(Lanes2l mask) {
  return __builtin_convertvector(mask, Lanes2i);
}

// roundClamped (pixel_math.h) on each lane: half away from zero, clamped to 0..hi, NaN gives 0.
Q_ALWAYS_INLINE Lanes2i roundClampedLanes(Lanes2d v, int hi) {
  const Lanes2l inside = v > -0.5;
  const Lanes2d top = splat<Lanes2d>(double(hi));
  const Lanes2d kept = inside ? (v >= top ? top : v) : Lanes2d{};  // v >= hi gives hi
  const Lanes2i whole = truncatedLanes(kept);
  const Lanes2i rounded = whole - laneMask(kept - lanesOf(whole) >= 0.5);
  const Lanes2i limit = {hi, hi};
  return laneMask(inside) & (rounded > limit ? limit : rounded);
}

// The channels of two premultiplied ARGB32 pixels, as whole numbers 0..255 a lane each.
struct PixelPair {
  Lanes2i a, r, g, b;
};

Q_ALWAYS_INLINE PixelPair loadPixelPair(const quint32* p) {
  Lanes2u v;
  std::memcpy(&v, p, sizeof v);
  const Lanes2u byte = {0xFFu, 0xFFu};
  return {Lanes2i(v >> 24), Lanes2i((v >> 16) & byte), Lanes2i((v >> 8) & byte), Lanes2i(v & byte)};
}

// makePixel on each lane: channels already within 0..255.
Q_ALWAYS_INLINE void storePixelPair(quint32* p, Lanes2i a, Lanes2i r, Lanes2i g, Lanes2i b) {
  const Lanes2u v = (Lanes2u(a) << 24) | (Lanes2u(r) << 16) | (Lanes2u(g) << 8) | Lanes2u(b);
  std::memcpy(p, &v, sizeof v);
}

// storePixelPair for the pair q was loaded from, except that a pixel whose alpha is 0 keeps its
// word: the passes leave transparent pixels as they are.
Q_ALWAYS_INLINE void storePixelPairKeepingClear(quint32* p, const PixelPair& q, Lanes2i r, Lanes2i g, Lanes2i b) {
  const quint32 kept[2] = {p[0], p[1]};
  storePixelPair(p, q.a, r, g, b);
  for (int i = 0; i < 2; ++i) {
    if (q.a[i] == 0) p[i] = kept[i];
  }
}

// The channels of four pixels, as PixelPair.
struct PixelQuad {
  Lanes4i a, r, g, b;
};

Q_ALWAYS_INLINE PixelQuad loadPixelQuad(const quint32* p) {
  Lanes4u v;
  std::memcpy(&v, p, sizeof v);
  const Lanes4u byte = {0xFFu, 0xFFu, 0xFFu, 0xFFu};
  return {Lanes4i(v >> 24), Lanes4i((v >> 16) & byte), Lanes4i((v >> 8) & byte), Lanes4i(v & byte)};
}

Q_ALWAYS_INLINE void storePixelQuad(quint32* p, Lanes4i a, Lanes4i r, Lanes4i g, Lanes4i b) {
  const Lanes4u v = (Lanes4u(a) << 24) | (Lanes4u(r) << 16) | (Lanes4u(g) << 8) | Lanes4u(b);
  std::memcpy(p, &v, sizeof v);
}

Q_ALWAYS_INLINE void storePixelQuadKeepingClear(quint32* p, const PixelQuad& q, Lanes4i r, Lanes4i g, Lanes4i b) {
  const quint32 kept[4] = {p[0], p[1], p[2], p[3]};
  storePixelQuad(p, q.a, r, g, b);
  for (int i = 0; i < 4; ++i) {
    if (q.a[i] == 0) p[i] = kept[i];
  }
}

}  // namespace kd
