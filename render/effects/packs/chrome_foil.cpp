#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/near_cosine.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

std::vector<float> blurredLumaPlane(const QImage& picture, double radius) {
  QImage blurred = picture.copy();
  blurImageFast(blurred, radius);
  toPremultipliedArgb(blurred);
  std::vector<float> plane;
  straightLumaPlane(blurred, plane);
  return plane;
}

namespace {

float fract(float x) {
  return x - std::floor(x);
}
Lanes4f fract(Lanes4f x) {
  return x - floorLanes(x);
}

// Reads of the plane clamp to the picture.
struct Plane {
  const std::vector<float>& values;
  int width, height;
  float at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
  // at(x + k, y) for k = 0..3 in lanes.
  Lanes4f four(int x, int y) const {
    if (x >= 0 && x + 4 <= width && y >= 0 && y < height) {
      Lanes4f v;
      std::memcpy(&v, values.data() + std::size_t(y) * std::size_t(width) + std::size_t(x), sizeof(v));
      return v;
    }
    return Lanes4f{at(x, y), at(x + 1, y), at(x + 2, y), at(x + 3, y)};
  }
  // at(x, y) for a float column or the four columns of a lane group, whose first is column[0].
  float read(float column, int dx, int y) const { return at(int(column) + dx, y); }
  Lanes4f read(Lanes4f column, int dx, int y) const { return four(int(column[0]) + dx, y); }
};

struct Metal {
  float dark[3], bright[3];
};
constexpr Metal kMetals[3] = {{{0.10f, 0.11f, 0.14f}, {0.95f, 0.97f, 1.00f}},
                              {{0.30f, 0.17f, 0.03f}, {1.00f, 0.88f, 0.52f}},
                              {{0.28f, 0.09f, 0.05f}, {1.00f, 0.72f, 0.56f}}};

// The studio reflection: nine stops, first and last equal so that it repeats without a seam.
constexpr float kReflectionPositions[9] = {0.0f, 0.18f, 0.32f, 0.42f, 0.48f, 0.56f, 0.74f, 0.9f, 1.0f};
constexpr float kReflectionValues[9] = {0.08f, 0.55f, 0.97f, 0.32f, 0.04f, 0.88f, 1.0f, 0.42f, 0.08f};

float reflection(float o) {
  int i = 0;
  while (i < 7 && o > kReflectionPositions[i + 1]) ++i;
  const float u = (o - kReflectionPositions[i]) / (kReflectionPositions[i + 1] - kReflectionPositions[i]);
  return kReflectionValues[i] + (kReflectionValues[i + 1] - kReflectionValues[i]) * smoothStep(u);
}
// The stops rise, so the stop the loop above stops at is the number of later stops o passes.
Lanes4f reflection(Lanes4f o) {
  Lanes4i passed{};
  for (int k = 1; k < 8; ++k) passed -= o > kReflectionPositions[k];
  Lanes4f p0, p1, v0, v1;
  for (int k = 0; k < 4; ++k) {
    const int i = passed[k];
    p0[k] = kReflectionPositions[i];
    p1[k] = kReflectionPositions[i + 1];
    v0[k] = kReflectionValues[i];
    v1[k] = kReflectionValues[i + 1];
  }
  const Lanes4f u = (o - p0) / (p1 - p0);
  return v0 + (v1 - v0) * smoothStepLanes(u);
}

// std::min, std::clamp to 0..1 and std::exp for a float or four lanes.
float smallerOf(float a, float b) {
  return std::min(a, b);
}
Lanes4f smallerOf(Lanes4f a, Lanes4f b) {
  return b < a ? b : a;
}
float unitClamped(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
Lanes4f unitClamped(Lanes4f v) {
  return v < 0.0f ? Lanes4f{} : (1.0f < v ? splat<Lanes4f>(1.0) : v);
}
float expOf(float v) {
  return std::exp(v);
}
Lanes4f expOf(Lanes4f v) {
  return Lanes4f{std::exp(v[0]), std::exp(v[1]), std::exp(v[2]), std::exp(v[3])};
}

const Metal& metalOf(const EffectValues& values) {
  const auto it = values.numbers.find(QStringLiteral("metal"));
  if (it == values.numbers.end() || !(it->second >= 0.0)) return kMetals[0];
  return kMetals[it->second > 2.0 ? 2 : static_cast<int>(it->second)];
}

}  // namespace

void applyLiquidChrome(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const Metal& metal = metalOf(values);
  const float amount = float(packNumber(values, "amount"));
  const double scale = clampFinite(context.scale, 0.0, 1.0e4);
  const std::vector<float> luma = blurredLumaPlane(picture, std::max(packNumber(values, "smooth") * scale, 0.5));
  const Plane plane{luma, picture.width(), picture.height()};
  const float gain = float(40.0 * scale);
  const float phase = fract(float(packNumber(values, "speed") * packSeconds(context) * 0.5));
  const float shineWidth = 0.9f * float(picture.width());
  // One pixel, or four in float lanes: the same operations either way.
  forEachStraightPixelInLanes(picture, [&](auto& r, auto& g, auto& b, auto column, int y) {
    using T = std::remove_reference_t<decltype(r)>;
    const T dx = (plane.read(column, 1, y) - plane.read(column, -1, y)) * gain;
    const T dy = (plane.read(column, 0, y + 1) - plane.read(column, 0, y - 1)) * gain;
    const T env = reflection(fract(0.85f * plane.read(column, 0, y) + 0.6f * dy + 0.15f * dx));
    const T highlight = 0.25f * smallerOf(dx * dx + dy * dy, splat<T>(1.0));
    const T s = fract((0.6f * float(y) + column) / shineWidth - phase);
    const T shine = 0.7f * expOf(-((s - 0.5f) / 0.045f) * ((s - 0.5f) / 0.045f));
    const T a = env + highlight + shine;
    const T tone = unitClamped(a);
    const T white = pick(a <= 1.0f, splat<T>(0.0), pick(a <= 1.3f, (a - 1.0f) * 3.0f, splat<T>(0.9)));
    T* channels[3] = {&r, &g, &b};
    for (int c = 0; c < 3; ++c) {
      const T target = metal.dark[c] + (metal.bright[c] - metal.dark[c]) * tone + white;
      *channels[c] += (target - *channels[c]) * amount;
    }
  });
}

namespace {

// The holo foil of one pixel, or four in float lanes, with its cosines from cosine: the same
// operations either way (the sine one lane at a time, as the library has it).
struct HoloFoilPass {
  const Plane& plane;
  float amount, bands, sparkle, gain, t, phase, cell, width;

  template <class T, class Cosine>
  Q_ALWAYS_INLINE void operator()(T& r, T& g, T& b, T column, int y, Cosine&& cosine) const {
    constexpr float kTurn = 6.2831855f;
    const T e = plane.read(column, 0, y);
    const T dx = plane.read(column, 1, y) - plane.read(column, -1, y);
    const T d = dx * gain * 0.6f + (0.7f * column + 0.4f * float(y)) / width * bands + bands * e * 0.8f - phase;
    const auto tint = [](T c) { return (c * 0.5f + 0.5f) * 0.8f + 0.2f; };
    const T tints[3] = {tint(cosine(kTurn * d)), tint(cosine(kTurn * (0.667f + d))), tint(cosine(kTurn * (0.333f + d)))};
    const T strength = (0.65f * e + 0.35f) * amount;
    // lowBiasHash2 of the cell's row and column: the row's inner hash is the same for every column.
    const std::uint32_t rowHash = lowBiasHash(std::uint32_t(static_cast<int>(float(y) / cell)) + 0x632BE5ABu);
    T glint{};
    if constexpr (std::is_same_v<T, float>) {
      const float glintHash = hashUnit(lowBiasHash(rowHash ^ (std::uint32_t(static_cast<int>(column / cell)) * 0x9E3779B1u) ^ 0xB780E33Eu));
      glint = glintHash > 0.94f ? sparkle * e * (std::sin(7.0f * t + 300.0f * glintHash) * 0.5f + 0.5f) : 0.0f;
    } else {
      const Lanes4u cells = Lanes4u(__builtin_convertvector(column / cell, Lanes4i));
      const Lanes4f glintHash = hashUnitLanes(lowBiasHashLanes(rowHash ^ (cells * 0x9E3779B1u) ^ 0xB780E33Eu));
      for (int k = 0; k < 4; ++k) {
        if (glintHash[k] > 0.94f) glint[k] = sparkle * e[k] * (std::sin(7.0f * t + 300.0f * glintHash[k]) * 0.5f + 0.5f);
      }
    }
    T* channels[3] = {&r, &g, &b};
    for (int c = 0; c < 3; ++c) {
      const T screen = 1.0f - (1.0f - *channels[c]) * (1.0f - tints[c]);
      *channels[c] += (screen - *channels[c]) * strength + glint;
    }
  }
};

}  // namespace

void applyHoloFoil(QImage& picture, const EffectValues& values, const EffectContext& context) {
  applyHoloFoilWith(picture, values, context, FoilLanes::NearCosines);
}

void applyHoloFoilWith(QImage& picture, const EffectValues& values, const EffectContext& context, FoilLanes lanes) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double scale = clampFinite(context.scale, 0.0, 1.0e4);
  const std::vector<float> luma = blurredLumaPlane(picture, std::max(3.0 * scale, 0.5));
  const Plane plane{luma, picture.width(), picture.height()};
  const float t = float(packSeconds(context));
  const HoloFoilPass pass{plane,
                          float(packNumber(values, "amount")),
                          float(packNumber(values, "bands")),
                          float(packNumber(values, "sparkle")),
                          float(30.0 * scale),
                          t,
                          float(packNumber(values, "speed")) * t,
                          float(std::max(7.0 * scale, 2.0)),
                          float(picture.width())};
  const auto exact = [](auto v) { return eachLane(v, [](float f) { return std::cos(f); }); };
  // The near cosines' error, scaled by the strength and alpha, stays inside the margin only for the
  // strength the amount's range gives; other amounts (and the plain form) take std::cos throughout.
  if (lanes == FoilLanes::NearCosines && pass.amount >= 0.0f && pass.amount <= 1.0f) {
    forEachStraightPixelInLanesChecked(picture, kNearCosineMargin, [&](auto& r, auto& g, auto& b, auto column, int y) {
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(r)>, float>) {
        pass(r, g, b, column, y, exact);
      } else {
        pass(r, g, b, column, y, [](Lanes4f v) { return nearCosines(v); });
      }
    });
    return;
  }
  forEachStraightPixelInLanes(picture, [&](auto& r, auto& g, auto& b, auto column, int y) { pass(r, g, b, column, y, exact); });
}

}  // namespace kd
