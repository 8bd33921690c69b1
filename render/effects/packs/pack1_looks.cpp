#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/pixel_lanes.h"
#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// The looks are templates over the number type: double for one pixel, Lanes2d for two (see
// pixel_lanes.h); every lane does what the one-pixel form does, so both give the same bytes.
template <class T>
struct Rgb {
  T r, g, b;
};

template <class T>
Q_ALWAYS_INLINE T clamp01(T x) {
  return pick(x < 0.0, splat<T>(0.0), pick(x > 1.0, splat<T>(1.0), x));
}

template <class T>
Q_ALWAYS_INLINE T luma(const Rgb<T>& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> saturated(Rgb<T> c, double k) {
  const T y = luma(c);
  return {(c.r - y) * k + y, (c.g - y) * k + y, (c.b - y) * k + y};
}

template <class T>
Q_ALWAYS_INLINE T contrast(T c, double k) {
  return (c - 0.5) * k + 0.5;
}

struct SplitTone {
  struct Shift {
    double r, g, b;
  };
  double preSaturation;  // 0: none
  Shift shadow, highlight;
};

template <class T>
Q_ALWAYS_INLINE Rgb<T> splitToned(Rgb<T> c, const SplitTone& tone) {
  if (tone.preSaturation != 0.0) c = saturated(c, tone.preSaturation);
  const T t = (luma(c) - 0.25) / 0.55;
  // The shadow shift below 0, the highlight shift above 1, a smooth step between.
  const T s = t * t * (3.0 - 2.0 * t);
  const auto shift = [&](double shadow, double highlight) {
    const T between = shadow * (1.0 - s) + highlight * s;
    return pick(t > 1.0, splat<T>(highlight), pick(t >= 0.0, between, splat<T>(shadow)));
  };
  return {c.r + shift(tone.shadow.r, tone.highlight.r), c.g + shift(tone.shadow.g, tone.highlight.g),
          c.b + shift(tone.shadow.b, tone.highlight.b)};
}

template <class T>
Q_ALWAYS_INLINE T maxOf(T a, T b) {
  return pick(a < b, b, a);  // std::max
}

template <class T>
Q_ALWAYS_INLINE T minOf(T a, T b) {
  return pick(b < a, b, a);  // std::min
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> tealOrange(Rgb<T> c, T, int, int, int) {
  static constexpr SplitTone kTone{0.0, {-0.08, 0.02, 0.10}, {0.12, 0.03, -0.10}};
  const Rgb<T> s = splitToned(c, kTone);
  return {contrast(s.r, 1.12), contrast(s.g, 1.12), contrast(s.b, 1.12)};
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> cyberpunk(Rgb<T> c, T, int, int, int) {
  static constexpr SplitTone kTone{1.35, {-0.02, 0.06, 0.16}, {0.16, -0.06, 0.14}};
  const Rgb<T> s = splitToned(c, kTone);
  return {contrast(s.r, 1.18), contrast(s.g, 1.10), contrast(s.b, 1.18)};
}

// std::pow(x, 1.25) for one pixel; for lanes x times its fourth root, within a few units in the
// last place of std::pow (both are within one unit of the true power, and the square root is
// exact), so the bytes can differ only where a channel lies within about 1e-13 of a rounding
// step: the pass recomputes such pixels one by one (nearlyExact below).
template <class T>
Q_ALWAYS_INLINE T powerFiveQuarters(T x) {
  if constexpr (std::is_same_v<T, Lanes2d>) {
    return x * squareRoots(squareRoots(x));
  } else {
    return std::pow(x, 1.25);
  }
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> moody(Rgb<T> c, T, int, int, int) {
  static constexpr SplitTone kTone{0.65, {-0.02, 0.03, 0.03}, {0.02, 0.0, -0.03}};
  const Rgb<T> s = splitToned(c, kTone);
  const auto finish = [](T v) { return powerFiveQuarters(clamp01(v)) * 0.86 + 0.06; };
  return {finish(s.r), finish(s.g), finish(s.b)};
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> goldenHour(Rgb<T> c, T x, int y, int width, int height) {
  const double v = double(y) / height;
  const T d = eachLane(x / double(width), [v](double u) { return std::hypot(u, v); }) / 1.2;
  const T glow = pick(d <= 1.0, 1.0 - d, splat<T>(0.0));
  return saturated<T>({1.08 * c.r + 0.1 * glow + 0.03, 1.02 * c.g + 0.05 * glow, 0.86 * c.b}, 1.1);
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> pastel(Rgb<T> c, T, int, int, int) {
  const Rgb<T> s = saturated(c, 0.75);
  return {s.r * 0.8 + 0.18 + 0.03, s.g * 0.8 + 0.16, s.b * 0.8 + 0.18 + 0.02};
}

// std::pow(y, 0.8) for one pixel. For lanes 2^(0.8 e) m0^0.8 (1 + t)^0.8 from tables over the
// exponent e and the top 8 bits of the mantissa (m0 the middle of its step, |t| <= 1/512) and five
// terms of the binomial series: within a few units in the last place of std::pow, so the pass
// recomputes the rare pair near a rounding step (nearlyExact below). Lanes outside 2^-64..2^64
// (0 among them) take std::pow.
template <class T>
Q_ALWAYS_INLINE T powerFourFifths(T y) {
  if constexpr (std::is_same_v<T, Lanes2d>) {
    static constexpr int kLowest = -64, kHighest = 64;
    struct Tables {
      double exponent[kHighest - kLowest + 1];
      double middle[256], inverse[256], power[256];
    };
    static const Tables tables = [] {
      Tables t{};
      for (int e = kLowest; e <= kHighest; ++e) t.exponent[e - kLowest] = std::pow(2.0, 0.8 * e);
      for (int j = 0; j < 256; ++j) {
        t.middle[j] = 1.0 + (2 * j + 1) / 512.0;
        t.inverse[j] = 1.0 / t.middle[j];
        t.power[j] = std::pow(t.middle[j], 0.8);
      }
      return t;
    }();
    const Lanes2l inside = (y >= 0x1p-64) & (y < 0x1p64);
    if ((inside[0] & inside[1]) == 0) return eachLane(y, [](double v) { return std::pow(v, 0.8); });
    Lanes2l bits;
    std::memcpy(&bits, &y, sizeof bits);
    const Lanes2l e = ((bits >> 52) & 0x7FF) - 1023 - kLowest, j = (bits >> 44) & 0xFF;
    const Lanes2l mantissaBits = (bits & 0x000FFFFFFFFFFFFFll) | 0x3FF0000000000000ll;  // 1 <= m < 2
    Lanes2d m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    const Lanes2d middle = {tables.middle[j[0]], tables.middle[j[1]]};
    const Lanes2d t = (m - middle) * Lanes2d{tables.inverse[j[0]], tables.inverse[j[1]]};
    const Lanes2d series = 1.0 + t * (0.8 + t * (-0.08 + t * (0.032 + t * (-0.0176 + t * 0.011264))));
    return Lanes2d{tables.exponent[e[0]], tables.exponent[e[1]]} * Lanes2d{tables.power[j[0]], tables.power[j[1]]} *
           series;
  } else {
    return std::pow(y, 0.8);
  }
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> matrix(Rgb<T> c, T, int, int, int) {
  const T y = luma(c);
  return {0.35 * y, 1.05 * powerFourFifths(maxOf(y, splat<T>(0.0))), 0.3 * y};
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> infrared(Rgb<T> c, T, int, int, int) {
  const T f = 3.0 * (c.g - maxOf(c.r, c.b));
  // Above 1 the full effect, from 0 to 1 a ramp, below 0 none.
  const auto ramp = [&](double none, T between, double full) {
    return pick(f > 1.0, splat<T>(full), pick(f >= 0.0, between, splat<T>(none)));
  };
  const T blueLift = ramp(0.1, 0.1 * (1.0 - f), 0.0);
  const T greenFactor = ramp(0.85, 0.85 - 0.1 * f, 0.75);
  const T redBoost = ramp(0.0, 0.6 * f, 0.6);
  const T y = luma(c);
  const T m = clamp01(y + redBoost);
  const T g = greenFactor * m;
  T b = clamp01(0.7 * y + blueLift);
  const T k = c.b - g;
  b = pick(k >= 0.0, b * (1.0 - 0.8 * minOf(k, splat<T>(1.0))), b);
  return {0.05 + m, g, b};
}

template <class T>
Q_ALWAYS_INLINE Rgb<T> fadedFilm(Rgb<T> c, T, int, int, int) {
  return saturated<T>({0.8 * c.r + 0.1 + 0.01, 0.8 * c.g + 0.1 + 0.02, 0.8 * c.b + 0.1 - 0.01}, 0.85);
}

int lookByte(double newValue, double c, double amount, double alpha, int alphaWhole) {
  const double out = (clamp01(newValue) - c) * amount + c;
  const double v = out * alpha + 0.5;
  if (!(v > 0.0)) return 0;
  return std::min(static_cast<int>(v), alphaWhole);
}

// lookByte on each lane; near gains the lanes whose v lies within 1e-9 of a whole number.
Lanes2i lookBytes(Lanes2d newValue, Lanes2d c, double amount, Lanes2d alpha, Lanes2i alphaWhole, Lanes2l& near) {
  const Lanes2d out = (clamp01(newValue) - c) * amount + c;
  const Lanes2d v = out * alpha + 0.5;
  const Lanes2i whole = truncatedLanes(pick(v > 0.0, v, splat<Lanes2d>(0.0)));
  const Lanes2d step = v - lanesOf(whole);
  near |= (step < 1e-9) | (step > 1.0 - 1e-9);
  return pick(whole > alphaWhole, alphaWhole, whole);
}

// One pixel of the pass: transparent pixels stay.
template <template <class> class Colour>
quint32 lookPixel(quint32 p, double amount, int x, int y, int w, int h) {
  const int a = pixelAlpha(p);
  if (a == 0) return p;
  const double unit = 255.0 / a;
  const Rgb<double> c{pixelRed(p) * unit / 255.0, pixelGreen(p) * unit / 255.0, pixelBlue(p) * unit / 255.0};
  const Rgb<double> n = Colour<double>::look(c, double(x), y, w, h);
  return makePixel(a, lookByte(n.r, c.r, amount, double(a), a), lookByte(n.g, c.g, amount, double(a), a),
                   lookByte(n.b, c.b, amount, double(a), a));
}

// Pixels x and x + 1 of a row, transparent ones kept.
template <template <class> class Colour>
void lookPair(quint32* p, double amount, int x, int y, int w, int h) {
  if (((p[0] | p[1]) >> 24) == 0) return;
  const PixelPair q = loadPixelPair(p);
  const Lanes2d a = lanesOf(q.a);
  Rgb<Lanes2d> c;
  if ((p[0] & p[1]) >= 0xFF000000u) {
    // unit is 1 at alpha 255: the colour is byte / 255, read from a table of those quotients.
    static const std::array<double, 256> kQuotients = [] {
      std::array<double, 256> t{};
      for (int v = 0; v < 256; ++v) t[size_t(v)] = v * 1.0 / 255.0;
      return t;
    }();
    const auto channel = [](Lanes2i v) { return Lanes2d{kQuotients[size_t(v[0])], kQuotients[size_t(v[1])]}; };
    c = {channel(q.r), channel(q.g), channel(q.b)};
  } else {
    const Lanes2d unit = 255.0 / a;  // inf in a clear lane, whose result is not kept
    c = {lanesOf(q.r) * unit / 255.0, lanesOf(q.g) * unit / 255.0, lanesOf(q.b) * unit / 255.0};
  }
  const Lanes2d column = Lanes2d{0.0, 1.0} + double(x);
  const Rgb<Lanes2d> n = Colour<Lanes2d>::look(c, column, y, w, h);
  Lanes2l near = {};
  const Lanes2i r = lookBytes(n.r, c.r, amount, a, q.a, near), g = lookBytes(n.g, c.g, amount, a, q.a, near),
                b = lookBytes(n.b, c.b, amount, a, q.a, near);
  if (Colour<Lanes2d>::kNearlyExact && (near[0] | near[1]) != 0) {
    for (int i = 0; i < 2; ++i) p[i] = lookPixel<Colour>(p[i], amount, x + i, y, w, h);
    return;
  }
  storePixelPairKeepingClear(p, q, r, g, b);
}

template <template <class> class Colour>
void runLook(QImage& picture, double amount) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  amount = std::clamp(amount, 0.0, 1.0);
  const int w = picture.width(), h = picture.height();
  forEachPixelGroupInBands<2>(
      picture, [&](quint32* two, int x, int y) { lookPair<Colour>(two, amount, x, y, w, h); },
      [&](quint32& p, int x, int y) { p = lookPixel<Colour>(p, amount, x, y, w, h); });
}

template <template <class> class Colour>
void applyLook(QImage& picture, const EffectValues& values) {
  const double amount = packNumber(values, "amount");
  toPremultipliedArgb(picture);
  if (!(amount > 0.0)) return;
  runLook<Colour>(picture, std::min(amount, 1.0));
}

// kNearlyExact: the lanes form may differ from the one-pixel form in the last places, and the pass
// recomputes a pair whose bytes that could change.
#define KD_LOOK(name, nearlyExact)                                                            \
  template <class T>                                                                         \
  struct name##Look {                                                                        \
    static constexpr bool kNearlyExact = nearlyExact;                                        \
    static Rgb<T> look(Rgb<T> c, T x, int y, int w, int h) { return name(c, x, y, w, h); } \
  };
KD_LOOK(tealOrange, false)
KD_LOOK(cyberpunk, false)
KD_LOOK(goldenHour, false)
KD_LOOK(moody, true)
KD_LOOK(pastel, false)
KD_LOOK(matrix, true)
KD_LOOK(infrared, false)
KD_LOOK(fadedFilm, false)
#undef KD_LOOK

}  // namespace

void applyTealOrange(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<tealOrangeLook>(picture, values);
}
void applyCyberpunk(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<cyberpunkLook>(picture, values);
}
void applyGoldenHour(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<goldenHourLook>(picture, values);
}
void applyMoody(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<moodyLook>(picture, values);
}
void applyPastel(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<pastelLook>(picture, values);
}
void applyMatrix(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<matrixLook>(picture, values);
}
void applyInfrared(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<infraredLook>(picture, values);
}
void applyFadedFilm(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<fadedFilmLook>(picture, values);
}

}  // namespace kd
