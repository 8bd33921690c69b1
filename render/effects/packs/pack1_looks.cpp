#include <algorithm>
#include <array>
#include <cmath>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/float_look_lanes.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/pixel_lanes.h"
#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// The double looks are templates over the number type: double for one pixel, Lanes2d for two (see
// pixel_lanes.h); every lane does what the one-pixel form does, so both give the same bytes. The
// float looks below them work in float, eight pixels a register.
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
Q_ALWAYS_INLINE Rgb<T> tealOrange(Rgb<T> c, T, int, int, int) {
  static constexpr SplitTone kTone{0.0, {-0.08, 0.02, 0.10}, {0.12, 0.03, -0.10}};
  const Rgb<T> s = splitToned(c, kTone);
  return {contrast(s.r, 1.12), contrast(s.g, 1.12), contrast(s.b, 1.12)};
}

int lookByte(double newValue, double c, double amount, double alpha, int alphaWhole) {
  const double out = (clamp01(newValue) - c) * amount + c;
  const double v = out * alpha + 0.5;
  if (!(v > 0.0)) return 0;
  return std::min(static_cast<int>(v), alphaWhole);
}

// lookByte on each lane.
Lanes2i lookBytes(Lanes2d newValue, Lanes2d c, double amount, Lanes2d alpha, Lanes2i alphaWhole) {
  const Lanes2d out = (clamp01(newValue) - c) * amount + c;
  const Lanes2d v = out * alpha + 0.5;
  const Lanes2i whole = truncatedLanes(pick(v > 0.0, v, splat<Lanes2d>(0.0)));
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
  const Lanes2i r = lookBytes(n.r, c.r, amount, a, q.a), g = lookBytes(n.g, c.g, amount, a, q.a),
                b = lookBytes(n.b, c.b, amount, a, q.a);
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

#define KD_LOOK(name)                                                                      \
  template <class T>                                                                       \
  struct name##Look {                                                                      \
    static Rgb<T> look(Rgb<T> c, T x, int y, int w, int h) { return name(c, x, y, w, h); } \
  };
KD_LOOK(tealOrange)
#undef KD_LOOK

// The float looks (float_look_lanes.h): T is float or eight float lanes.
// The split tone's shift of one channel: the shadow shift below 0, the highlight shift above 1, a
// smooth step between.
// Saturating around the luma keeps it, so the split tone's position is the input's luma's.
template <class T>
struct TonePosition {
  T t, step;
  explicit TonePosition(T y) : t((y - 0.25f) * (1.0f / 0.55f)), step(t * t * (3.0f - 2.0f * t)) {}
  Q_ALWAYS_INLINE T shift(float shadow, float highlight) const {
    return pick(t > 1.0f, filledWith<T>(highlight),
                pick(t >= 0.0f, shadow + (highlight - shadow) * step, filledWith<T>(shadow)));
  }
};

struct CyberpunkLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = false;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    const T y = floatLuma(c);
    const T rest = -0.35f * y;  // (c - y) 1.35 + y as 1.35 c - 0.35 y
    const TonePosition<T> tone(y);
    const auto channel = [&](T v, float shadow, float highlight, float k) {
      return (1.35f * v + rest + tone.shift(shadow, highlight) - 0.5f) * k + 0.5f;
    };
    return {channel(c.r, -0.02f, 0.16f, 1.18f), channel(c.g, 0.06f, -0.06f, 1.10f),
            channel(c.b, 0.16f, 0.14f, 1.18f)};
  }
};

// The columns of a pixel (float) or of eight from x (lanes).
template <class T>
Q_ALWAYS_INLINE T columnsFrom(int x) {
  if constexpr (std::is_same_v<T, float>) {
    return float(x);
  } else {
    return T{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f} + float(x);
  }
}

struct GoldenHourLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = false;
  float width, height;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int x, int y) const {
    // The glow falls from the top left corner to nothing at 1.2 of the frame's unit diagonal.
    const T u = columnsFrom<T>(x) / width;
    const float v = float(y) / height;
    const T d = squareRoots(u * u + v * v) * (1.0f / 1.2f);
    const T glow = pick(d <= 1.0f, 1.0f - d, filledWith<T>(0.0f));
    const FloatRgb<T> warm{1.08f * c.r + 0.1f * glow + 0.03f, 1.02f * c.g + 0.05f * glow, 0.86f * c.b};
    const T rest = -0.1f * floatLuma(warm);  // (c - y) 1.1 + y as 1.1 c - 0.1 y
    return {1.1f * warm.r + rest, 1.1f * warm.g + rest, 1.1f * warm.b + rest};
  }
};

// The split tone's shift added to v, clamped, raised to 1.25 and lifted: one channel of moody.
template <class T>
Q_ALWAYS_INLINE T moodyChannel(T v, const TonePosition<T>& tone, float shadow, float highlight) {
  const T x = unitClamped(v + tone.shift(shadow, highlight));
  return x * squareRoots(squareRoots(x)) * 0.86f + 0.06f;  // x^1.25
}

struct MoodyLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = false;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    const T y = floatLuma(c);
    const T rest = 0.35f * y;  // (c - y) 0.65 + y as 0.65 c + 0.35 y
    const FloatRgb<T> s{0.65f * c.r + rest, 0.65f * c.g + rest, 0.65f * c.b + rest};
    const TonePosition<T> tone(y);
    return {moodyChannel(s.r, tone, -0.02f, 0.02f), moodyChannel(s.g, tone, 0.03f, 0.0f),
            moodyChannel(s.b, tone, 0.03f, -0.03f)};
  }
};

struct PastelLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = false;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    // 0.8 ((c - y) 0.75 + y) + lift, gathered as 0.6 c + 0.2 y + lift.
    const T grey = 0.2f * floatLuma(c);
    return {0.6f * c.r + grey + 0.21f, 0.6f * c.g + grey + 0.16f, 0.6f * c.b + grey + 0.2f};
  }
};

// 1.05 y^0.8 at y = i / kSteps (at most 1, as the pass would clamp it), read at the nearest step:
// within a sixth of a byte's step of the power (its steepest, near black) and far closer above, so
// the byte moves by at most one.
struct GreenOfLuma {
  static constexpr int kSteps = 4096;
  float at[kSteps + 1];
};

const GreenOfLuma& greenOfLuma() {
  static const GreenOfLuma table = [] {
    GreenOfLuma t{};
    for (int i = 0; i <= GreenOfLuma::kSteps; ++i)
      t.at[i] = float(std::min(1.05 * std::pow(double(i) / GreenOfLuma::kSteps, 0.8), 1.0));
    return t;
  }();
  return table;
}

struct MatrixLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = true;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    const T y = floatLuma(c);
    // Above 1 the green is 1.05 or more, clamped to 1 all the same. A clear lane (not a number,
    // not kept) reads the first entry.
    const T unit = pick(y > 0.0f, smallerOf(y, filledWith<T>(1.0f)), filledWith<T>(0.0f));
    const T green = entriesAt(greenOfLuma().at, truncatedToInt(unit * float(GreenOfLuma::kSteps) + 0.5f));
    return {0.35f * y, green, 0.3f * y};
  }
};

struct InfraredLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = false;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    // The foliage measure's three values are none below 0, full above 1 and a ramp between, all
    // three linear in the measure clamped to 0..1.
    const T f = unitClamped(3.0f * (c.g - largerOf(c.r, c.b)));
    const T blueLift = 0.1f * (1.0f - f), greenFactor = 0.85f - 0.1f * f, redBoost = 0.6f * f;
    const T y = floatLuma(c);
    const T m = unitClamped(y + redBoost);
    const T g = greenFactor * m;
    const T b = unitClamped(0.7f * y + blueLift);
    const T k = c.b - g;
    return {0.05f + m, g, pick(k >= 0.0f, b * (1.0f - 0.8f * smallerOf(k, filledWith<T>(1.0f))), b)};
  }
};

struct FadedFilmLook {
  static constexpr bool kClampsLook = true;
  static constexpr bool kOpaqueWithinUnit = true;
  template <class T>
  Q_ALWAYS_INLINE FloatRgb<T> colour(FloatRgb<T> c, int, int) const {
    // f = 0.8 c + lift saturated by 0.85 around its luma 0.8 y + luma(lift) is 0.85 f + 0.15 luma(f),
    // gathered as 0.68 c + 0.12 y + (0.85 lift + 0.15 luma(lift)).
    static constexpr double kLift[3] = {0.1 + 0.01, 0.1 + 0.02, 0.1 - 0.01};
    static constexpr double kLiftLuma = 0.2126 * kLift[0] + 0.7152 * kLift[1] + 0.0722 * kLift[2];
    const auto raised = [](int i) { return float(0.85 * kLift[i] + 0.15 * kLiftLuma); };
    const T grey = 0.12f * floatLuma(c);
    return {0.68f * c.r + grey + raised(0), 0.68f * c.g + grey + raised(1), 0.68f * c.b + grey + raised(2)};
  }
};

template <class Look>
void applyFloatLook(QImage& picture, const EffectValues& values, const Look& look = Look{}) {
  const double amount = packNumber(values, "amount");
  toPremultipliedArgb(picture);
  if (!(amount > 0.0) || picture.isNull()) return;
  runFloatLook(picture, float(std::min(amount, 1.0)), look);
}

}  // namespace

void applyTealOrange(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook<tealOrangeLook>(picture, values);
}
void applyCyberpunk(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyFloatLook<CyberpunkLook>(picture, values);
}
void applyGoldenHour(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyFloatLook(picture, values, GoldenHourLook{float(picture.width()), float(picture.height())});
}
void applyGoldenHourPixelByPixel(QImage& picture, double amount) {
  toPremultipliedArgb(picture);
  if (!(amount > 0.0) || picture.isNull()) return;
  const GoldenHourLook look{float(picture.width()), float(picture.height())};
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) line[x] = floatLookPixel(line[x], float(std::min(amount, 1.0)), look, x, y);
  }
}
void applyMoody(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyFloatLook<MoodyLook>(picture, values);
}
void applyPastel(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyFloatLook<PastelLook>(picture, values);
}
void applyMatrix(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyFloatLook<MatrixLook>(picture, values);
}
void applyInfrared(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyFloatLook<InfraredLook>(picture, values);
}
void applyFadedFilm(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyFloatLook<FadedFilmLook>(picture, values);
}

}  // namespace kd
