/*
 * Turns a picture into one of five graded looks, in place. A look reads its settings, prepares
 * what is the same for the whole picture (power tables, a blurred luma plane, the light of the
 * moment), then runs one body over the straight pixels, written once for single floats and for
 * lanes. Most bodies compute a target colour and end in blendTowards with the amount. applyHdrPop
 * has the amount inside its formulas instead. Lane code cannot branch per pixel, so choices are
 * made with pick, which takes values already computed for both sides.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/power_table.h"
#include "render/effects/packs/procedural.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Float and float lanes alike (see pixel_lanes.h).
template <class T>
Q_ALWAYS_INLINE T luma(T r, T g, T b) {
  // The weights add up to 1, so a grey keeps its value and spreading channels about their luma
  // leaves that luma unchanged.
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

template <class T>
Q_ALWAYS_INLINE T clampedUnit(T x) {  // clamp01f
  // A NaN fails both comparisons and comes out as NaN.
  return pick(x < 0.0f, T{}, pick(x > 1.0f, splat<T>(1.0), x));
}

// c + (target - c) * amount on all three channels, also lane by lane.
template <class T>
Q_ALWAYS_INLINE void blendTowards(T& r, T& g, T& b, T tr, T tg, T tb, float amount) {
  // With c = 0.2, target 0.8 and amount 0.5 the result is 0.5; amount 0 leaves the channel as it
  // was.
  r += (tr - r) * amount;
  g += (tg - g) * amount;
  b += (tb - b) * amount;
}

}  // namespace

void applyEsportsVivid(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const float amount = float(packNumber(values, "amount"));
  const double radius = std::max(30.0 * context.scale, 1.0);
  // The amount belongs in the strength because sharpening happens before the pixel pass: the final
  // blend starts from the sharpened picture and could not undo it at amount 0.
  const double strength = double(amount) * 0.9 * packNumber(values, "clarity");
  sharpenImage(picture, strength, radius);
  toPremultipliedArgb(picture);
  forEachStraightPixelInWideLanes(picture, [amount](auto& r, auto& g, auto& b, auto, int) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    // std::max(v, 0) and the std::max / std::min of three, lane by lane.
    const auto lifted = [](T c) KD_WIDE_BODY {
      // Moves the black point to 0.07 while 1 stays 1, so 0.535 becomes 0.5. Darker values turn
      // negative and are cut to 0.
      const T v = (c - 0.07f) / 0.93f;
      return pick(v < 0.0f, T{}, v);
    };
    const auto larger = [](T x, T y) KD_WIDE_BODY { return pick(x < y, y, x); };
    const auto smaller = [](T x, T y) KD_WIDE_BODY { return pick(y < x, y, x); };
    const T r1 = lifted(r), g1 = lifted(g), b1 = lifted(b);
    const T chroma = larger(larger(r1, g1), b1) - smaller(smaller(r1, g1), b1);
    // Dull colours gain more than strong ones: the factor is 1.9 for a grey (chroma 0) and falls
    // to 1.0 at chroma 1.
    const T v = 1.0f + 0.9f * (1.0f - chroma);
    const T y1 = luma(r1, g1, b1);
    const T r2 = y1 + (r1 - y1) * v, g2 = y1 + (g1 - y1) * v, b2 = y1 + (b1 - y1) * v;
    const T y2 = luma(r2, g2, b2);
    // Red grows by its lead over the mean of green and blue, then shifts with luma: -0.05 at
    // black, +0.05 at white. Green and blue get their largest lift at black and none at white,
    // which cools the shadows and warms the highlights.
    const T r3 = r2 + 0.1f * (r2 - (g2 + b2) / 2.0f) + 0.05f * y2 - 0.05f * (1.0f - y2);
    const T g3 = g2 + 0.03f * (1.0f - y2);
    const T b3 = b2 + 0.07f * (1.0f - y2);
    const auto curve = [](T c) KD_WIDE_BODY {  // sCurve(c, 0.6) within 0..1
      // 0, 0.5 and 1 stay put; 0.75 rises to about 0.806 and 0.25 falls to about 0.194. The cut at
      // both ends is needed because the toning above can leave 0..1.
      return pick(c < 0.0f, T{}, pick(c > 1.0f, splat<T>(1.0), c + 0.6f * c * (1.0f - c) * (2.0f * c - 1.0f)));
    };
    blendTowards<T>(r, g, b, curve(r3), curve(g3), curve(b3), amount);
  });
}

void applyFrozen(QImage& picture, const EffectValues& values, const EffectContext&) {
  const float amount = float(packNumber(values, "amount")), lift = float(packNumber(values, "lift"));
  toPremultipliedArgb(picture);
  forEachStraightPixelInWideLanes(picture, [amount, lift](auto& r, auto& g, auto& b, auto, int) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    const T y = luma(r, g, b);
    // Keeps 40 percent of the colour's distance from grey.
    const T r1 = y + (r - y) * 0.4f, g1 = y + (g - y) * 0.4f, b1 = y + (b - y) * 0.4f;
    const T m = luma(r1, g1, b1);
    // Blue may pass 1 here: a white pixel gives 1.02 + 0.12 = 1.14. The step towards 1 below then
    // pulls it down rather than up.
    const T r2 = 0.8f * r1 + 0.02f, g2 = 0.94f * g1 + 0.05f, b2 = 1.02f * b1 + 0.12f;
    // Highlights fade towards white, starting at luma 0.3 and reaching 0.45 * lift at luma 1.
    const T t = 0.45f * lift * smoothStep((m - 0.3f) / 0.7f);
    // Shadow weight for the blue tint: 1 at black, 0.25 at luma 0.5, 0 at white.
    const T w = (1.0f - m) * (1.0f - m);
    blendTowards<T>(r, g, b, r2 + (1.0f - r2) * t + 0.02f * w, g2 + (1.0f - g2) * t + 0.06f * w,
                    b2 + (1.0f - b2) * t + 0.11f * w, amount);
  });
}

void applySodiumNight(QImage& picture, const EffectValues& values, const EffectContext&) {
  const float amount = float(packNumber(values, "amount")), k = float(packNumber(values, "contrast"));
  struct Stop {
    float position, r, g, b;
  };
  // Positions must rise strictly from 0 to 1: the segment search counts the stops below s, and u
  // divides by the gap between two neighbours.
  static constexpr Stop kStops[] = {{0.0f, 0.0f, 0.0f, 0.0f},
                                    {0.30f, 0.26f, 0.07f, 0.01f},
                                    {0.62f, 0.95f, 0.45f, 0.06f},
                                    {0.85f, 1.00f, 0.72f, 0.22f},
                                    {1.00f, 1.00f, 0.93f, 0.66f}};
  toPremultipliedArgb(picture);
  // The table depends only on the contrast, so it is fetched once. This pointer must live until
  // the pass is over, as the body holds it by reference.
  const std::shared_ptr<const UnitPowerTable> power = unitPowerTable(1.0f + 0.4f * k);
  const auto look = [amount, k, &power](auto& r, auto& g, auto& b, auto, int) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    const T l = luma(r, g, b);
    const T h = sameTablePower(pick(l < 0.0f, T{}, l), *power);
    // An S-curve about 0.5 whose strength follows the contrast: with k = 1, h = 0.25 drops to
    // about 0.161.
    const T s = h + 0.95f * k * h * (1.0f - h) * (2.0f * h - 1.0f);
    // The stops are in order: the segment is the number of inner stops s lies above.
    const auto above1 = s > kStops[1].position, above2 = s > kStops[2].position, above3 = s > kStops[3].position;
    // Reads one field of the stop that begins the segment (offset 0) or ends it (offset 1). The
    // highest index is 3 + 1 = 4, the last stop.
    const auto segment = [&](float Stop::*field, int offset) KD_WIDE_BODY {
      return pick(above3, splat<T>(kStops[3 + offset].*field),
                  pick(above2, splat<T>(kStops[2 + offset].*field),
                       pick(above1, splat<T>(kStops[1 + offset].*field), splat<T>(kStops[offset].*field))));
    };
    // Position within the segment: s = 0.46 lies between 0.30 and 0.62, so u = 0.5 and red becomes
    // 0.26 + 0.69 * 0.5 = 0.605.
    const T u = (s - segment(&Stop::position, 0)) / (segment(&Stop::position, 1) - segment(&Stop::position, 0));
    const auto mapped = [&](float Stop::*field) KD_WIDE_BODY {
      const T lo = segment(field, 0), hi = segment(field, 1);
      // Outside 0..1 the end stops' colours hold, where u would extrapolate past them.
      return pick(s > 1.0f, splat<T>(kStops[4].*field),
                  pick(s > 0.0f, lo + (hi - lo) * u, splat<T>(kStops[0].*field)));
    };
    blendTowards<T>(r, g, b, mapped(&Stop::r), mapped(&Stop::g), mapped(&Stop::b), amount);
  };
  forEachStraightPixelInWideLanes(picture, look);
}

void applyHorrorGreen(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const float amount = float(packNumber(values, "amount"));
  // 14 light ticks a second; the low 32 bits of the tick number seed the hash.
  const double ticks = std::floor(clampFinite(packSeconds(context) * 14.0, -9.0e15, 9.0e15));
  // The clamp above keeps the conversion to a 64-bit integer defined for huge or infinite times.
  // The same tick gives the same light, whatever order frames are rendered in.
  const std::uint32_t x = std::uint32_t(static_cast<std::int64_t>(ticks)) * 0x9E3779B1u;
  const float u1 = hashUnit(lowBiasHash(x ^ 0xD88D9DBEu));
  // Two XOR constants draw two numbers from one tick. A first draw above 0.9 is a deep drop of
  // 0.45; otherwise the second sets a drop of up to 0.18. At flicker 1 the deep drop leaves a
  // light of 0.55.
  const float drop = u1 > 0.9f ? 0.45f : 0.18f * hashUnit(lowBiasHash(x ^ 0x45D3FFF9u));
  const float light = 1.0f - drop * float(packNumber(values, "flicker"));
  toPremultipliedArgb(picture);
  const float width = float(picture.width()), height = float(picture.height());
  const std::shared_ptr<const UnitPowerTable> redPower = unitPowerTable(1.4f), power = unitPowerTable(1.3f);
  const auto look = [=, &redPower, &power](auto& r, auto& g, auto& b, auto column, int py) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    const T y = luma(r, g, b);
    const T r1 = y + (r - y) * 0.38f, g1 = y + (g - y) * 0.38f, b1 = y + (b - y) * 0.38f;
    // mid peaks at 1 for m = 0.5 and is 0 at black and white, so the green push below acts on
    // midtones.
    const T m = luma(r1, g1, b1), mid = 4.0f * m * (1.0f - m);
    // The clamp keeps the table's input within 0..1. Red's larger exponent darkens its midtones
    // more than those of green and blue.
    const T r2 = sameTablePower(clampedUnit(0.8f * r1 + 0.03f * mid), *redPower);
    const T g2 = sameTablePower(clampedUnit(1.02f * g1 + 0.07f * mid), *power);
    const T b2 = sameTablePower(clampedUnit(0.62f * b1 + 0.02f), *power);
    // Both axes run from -0.5 to 0.5 whatever the picture's shape, so the vignette is an ellipse
    // in a wide picture.
    const T dx = (column + 0.5f) / width - 0.5f;
    const float dy = (float(py) + 0.5f) / height - 0.5f;
    const T e = (1.4f * squareRoots(dx * dx + dy * dy) - 0.2f) / 0.55f;  // correctly rounded, as std::sqrt
    const T t = clampedUnit(e);  // smoothStep
    // In the centre e is negative and the factor is 1; towards the corners e passes 1 (about 1.44)
    // and the factor stays at 0.4.
    const T vignette = pick(e < 0.0f, splat<T>(1.0), pick(e > 1.0f, splat<T>(0.4), 1.0f - 0.6f * (t * t * (3.0f - 2.0f * t))));
    const T c = vignette * light;
    blendTowards<T>(r, g, b, r2 * c, g2 * c, b2 * c, amount);
  };
  forEachStraightPixelInWideLanes(picture, look);
}

void applyHdrPop(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float a = float(packNumber(values, "amount")), detail = float(packNumber(values, "detail"));
  // The blur works on a copy because the pass needs the sharp pixels and their blurred
  // surroundings together.
  QImage base = picture.copy();
  blurImageFast(base, std::max(packNumber(values, "radius") * context.scale, 1.0));
  std::vector<float> plane;
  straightLumaPlane(base, plane);
  const int w = picture.width();
  forEachStraightPixelInWideLanes(picture, [&](auto& r, auto& g, auto& b, auto column, int y) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    // The plane has one float per pixel with no row padding, so the index is y * w plus the first
    // column of the lanes.
    const float* blurred = plane.data() + std::size_t(y) * std::size_t(w) + std::size_t(firstLane(column));
    T f;
    std::memcpy(&f, blurred, sizeof f);  // one float, or four for lanes
    const T l = luma(r, g, b);
    // Detail (l - f) is amplified while the broad contrast (f - 0.5) is flattened. With a = 1,
    // detail = 1, l = 0.6 and f = 0.5 this gives 0.9. At a = 0 the terms cancel to l, so the
    // picture keeps its values without a final blend.
    const T lifted = (1.0f + 3.0f * detail * a) * (l - f) + (f - 0.5f) * (1.0f - 0.6f * a) + 0.5f;
    const T delta = lifted - l;
    // One shift for the three channels changes brightness but not their differences; the sigma
    // step then widens those by up to 30 percent at a = 1.
    const T r1 = r + delta, g1 = g + delta, b1 = b + delta;
    const T m = luma(r1, g1, b1);
    const float sigma = 1.0f + 0.3f * a;
    r = m + (r1 - m) * sigma;
    g = m + (g1 - m) * sigma;
    b = m + (b1 - m) * sigma;
  });
}

}  // namespace kd
