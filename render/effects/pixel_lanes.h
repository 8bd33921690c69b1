#pragma once

// Four pixels at a time for the per-pixel colour passes. A pass writes its colour arithmetic once,
// as a template over the number type, and runs it on four lanes (Lanes4d, Lanes4f) for the body
// of a row and on plain double or float for the rest: each lane does the same IEEE operations in
// the same order as the plain form (the baseline target has no fused multiply-add), so the bytes
// are the same. Branches are written as pick(condition, then, else), which for a plain number is
// the ?: it stands for. Header only; any thread.

#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kd {

typedef double Lanes4d __attribute__((vector_size(32)));
typedef float Lanes4f __attribute__((vector_size(16)));
typedef std::int32_t Lanes4i __attribute__((vector_size(16)));
typedef std::uint32_t Lanes4u __attribute__((vector_size(16)));

// v in every lane of T (or v itself for a plain number).
template <class T>
inline T splat(double v) {
  if constexpr (sizeof(T) == sizeof(Lanes4d) || sizeof(T) == sizeof(Lanes4f)) {
    using E = decltype(T{}[0]);
    using Element = std::remove_cv_t<std::remove_reference_t<E>>;
    const Element e = Element(v);
    return T{e, e, e, e};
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
Q_ALWAYS_INLINE Lanes4d eachLane(Lanes4d x, F f) {
  return Lanes4d{f(x[0]), f(x[1]), f(x[2]), f(x[3])};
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

// The channels of four premultiplied ARGB32 pixels, as whole numbers 0..255 a lane each.
struct PixelQuad {
  Lanes4i a, r, g, b;
};

Q_ALWAYS_INLINE PixelQuad loadPixelQuad(const quint32* p) {
  Lanes4u v;
  std::memcpy(&v, p, sizeof v);
  const Lanes4u byte = {0xFFu, 0xFFu, 0xFFu, 0xFFu};
  return {Lanes4i(v >> 24), Lanes4i((v >> 16) & byte), Lanes4i((v >> 8) & byte), Lanes4i(v & byte)};
}

// makePixel on each lane: channels already within 0..255.
Q_ALWAYS_INLINE void storePixelQuad(quint32* p, Lanes4i a, Lanes4i r, Lanes4i g, Lanes4i b) {
  const Lanes4u v = (Lanes4u(a) << 24) | (Lanes4u(r) << 16) | (Lanes4u(g) << 8) | Lanes4u(b);
  std::memcpy(p, &v, sizeof v);
}

// True when all four pixels are fully transparent, so a pass can leave them.
Q_ALWAYS_INLINE bool quadClear(const quint32* p) {
  return (p[0] | p[1] | p[2] | p[3]) >> 24 == 0;
}

}  // namespace kd
