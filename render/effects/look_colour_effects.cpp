#include "render/effects/look_colour_effects.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

#include "render/blur.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/look_pass.h"
#include "render/effects/look_planes.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// std::clamp(v, 0.0, 1.0), also lane by lane.
template <class T>
T clamp01(T v) {
  return pick(v < 0.0, T{}, pick(1.0 < v, splat<T>(1.0), v));
}

template <class T>
void setGrey(T* t, T v) {
  t[0] = t[1] = t[2] = v;
}

// The strength rule of the amount looks: 0 or less leaves the picture, above 1 counts as 1.
// Returns 0 when nothing is to be done.
double strengthOf(const EffectValues& values) {
  return clampedValue(values, "amount", 0.0, 1.0);
}

// Runs the look of the colour alone with the amount as strength, unless the amount is 0.
template <typename Target>
void amountLook(QImage& picture, const EffectValues& values, Target&& target) {
  toPremultipliedArgb(picture);
  const double k = strengthOf(values);
  if (k <= 0.0 || picture.isNull()) return;
  lookPassByColour(picture, k, target);
}

// amountLook for a target written for doubles and double lanes alike (generic parameters).
template <typename Target>
void amountLookInLanes(QImage& picture, const EffectValues& values, Target&& target) {
  toPremultipliedArgb(picture);
  const double k = strengthOf(values);
  if (k <= 0.0 || picture.isNull()) return;
  lookPassByColourInLanes(picture, k, target);
}

// The hue of a straight colour in sixths of the circle, [0, 6), with the colour's largest and
// smallest channel; false for a grey, which has no hue. Computed directly in double: a QColor
// round trip per pixel cost more than the rest of the look together.
bool hueInSixths(const double* c, double& hue, double& largest, double& smallest) {
  largest = std::max({c[0], c[1], c[2]});
  smallest = std::min({c[0], c[1], c[2]});
  const double d = largest - smallest;
  if (!(d > 0.0)) return false;
  if (largest == c[0]) {
    hue = (c[1] - c[2]) / d;
    if (hue < 0.0) hue += 6.0;
  } else if (largest == c[1]) {
    hue = (c[2] - c[0]) / d + 2.0;
  } else {
    hue = (c[0] - c[1]) / d + 4.0;
  }
  return true;
}

// The colour c with its hue turned by shift (in turns), its HSV value and saturation kept; a grey
// stays as it is. Branch-free, so that it runs on double lanes too: every lane computes what
// hueInSixths, the turn and the sector switch of the one-pixel form compute (one quotient, the
// same operations), and the selects keep the sector's channels.
template <class T>
void turnedHue(const T* c, double shift, T* t) {
  T largest = c[0];  // std::max({c0, c1, c2}) and std::min likewise
  largest = pick(largest < c[1], c[1], largest);
  largest = pick(largest < c[2], c[2], largest);
  T smallest = c[0];
  smallest = pick(c[1] < smallest, c[1], smallest);
  smallest = pick(c[2] < smallest, c[2], smallest);
  const T d = largest - smallest;
  const auto grey = !(d > 0.0);
  const auto redLargest = largest == c[0], greenLargest = largest == c[1];
  // A grey divides by 1 instead of 0: its lanes are not kept, and no lane sees a NaN.
  const T q = pick(redLargest, c[1] - c[2], pick(greenLargest, c[2] - c[0], c[0] - c[1])) / pick(grey, splat<T>(1.0), d);
  const T hue = pick(redLargest, pick(q < 0.0, q + 6.0, q), pick(greenLargest, q + 2.0, q + 4.0));
  // std::fmod(x, 1.0) is x less its truncation, exactly, for these small x.
  const T x = hue / 6.0 + shift + 1.0;
  T turned = x - truncation(x);
  turned = pick(turned < 0.0, turned + 1.0, turned);
  const T p = turned * 6.0;
  const T truncated = truncation(p);
  const T sector = pick(truncated > 5.0, splat<T>(5.0), truncated);  // std::min(int(p), 5)
  const T f = p - sector;
  const T falling = largest - d * f, rising = smallest + d * f;
  const auto s0 = sector == 0.0, s1 = sector == 1.0, s2 = sector == 2.0, s3 = sector == 3.0, s4 = sector == 4.0;
  const auto in = [](auto m, T a, T b) { return pick(m, a, b); };
  const T t0 = in(s0, largest, in(s1, falling, in(s2 || s3, smallest, in(s4, rising, largest))));
  const T t1 = in(s0, rising, in(s1 || s2, largest, in(s3, falling, smallest)));
  const T t2 = in(s0 || s1, smallest, in(s2, rising, in(s3 || s4, largest, falling)));
  t[0] = pick(grey, c[0], t0);
  t[1] = pick(grey, c[1], t1);
  t[2] = pick(grey, c[2], t2);
}

// A channel in 0..1 as QColor keeps it, in 16 bits (exactly QColor::fromRgbF(v).redF()).
// The quotients come from levels, sixteenBitLevels(): the same floats, without a division.
const std::vector<float>& sixteenBitLevels() {
  static const std::vector<float> levels = [] {
    std::vector<float> t(65536);
    for (int q = 0; q < 65536; ++q) t[size_t(q)] = float(q) / 65535.0f;
    return t;
  }();
  return levels;
}

inline double sixteenBit(const std::vector<float>& levels, double v) {
  return double(levels[size_t(std::clamp(qRound(float(v) * 65535.0f), 0, 65535))]);
}

int levelsOf(const EffectValues& values) {
  return std::max(2, int(std::lround(clampedValue(values, "levels", 2.0, 256.0, 2.0))));
}

// k / steps for every whole k the posterizing looks can round to (from -lowest): a table read in
// place of a division per channel, the same doubles.
class LevelTable {
 public:
  LevelTable(double steps, int lowest, int highest) : lowest_(lowest), values_(size_t(highest - lowest + 1)) {
    for (int k = lowest; k <= highest; ++k) values_[size_t(k - lowest)] = k / steps;
  }
  double operator()(int k) const {
    return values_[size_t(std::clamp(k - lowest_, 0, int(values_.size()) - 1))];
  }

 private:
  int lowest_;
  std::vector<double> values_;
};

}  // namespace

double lookScale(const EffectContext& context) {
  return std::isfinite(context.scale) ? std::min(context.scale, 64.0) : 0.0;
}

void applyBlackWhite(QImage& picture, const EffectValues& values, const EffectContext&) {
  const double q = clampedValue(values, "contrast", -1.0, 4.0);
  amountLookInLanes(picture, values,
                    [q](const auto*, auto l, auto* t) { setGrey(t, clamp01((l - 0.5) * (1.0 + q) + 0.5)); });
}

void applySepia(QImage& picture, const EffectValues& values, const EffectContext&) {
  amountLookInLanes(picture, values, [](const auto*, auto l, auto* t) {
    t[0] = 1.07 * l + 0.06;
    t[1] = 0.93 * l + 0.02;
    t[2] = 0.72 * l;
  });
}

void applyCinematic(QImage& picture, const EffectValues& values, const EffectContext&) {
  amountLookInLanes(picture, values, [](const auto* c, auto l, auto* t) {
    const auto w = clamp01(2.0 * (l - 0.35));
    t[0] = clamp01((c[0] + 0.1 * w - 0.06 * (1.0 - w) - 0.5) * 1.15 + 0.5);
    t[1] = clamp01((c[1] + 0.03 * w + 0.02 * (1.0 - w) - 0.5) * 1.15 + 0.5);
    t[2] = clamp01((c[2] + 0.08 * (1.0 - w) - 0.08 * w - 0.5) * 1.15 + 0.5);
  });
}

void applyVintage(QImage& picture, const EffectValues& values, const EffectContext&) {
  const double cx = 0.5 * picture.width(), cy = 0.5 * picture.height();
  const double rho = std::sqrt(cx * cx + cy * cy);
  toPremultipliedArgb(picture);
  const double k = strengthOf(values);
  if (k <= 0.0 || picture.isNull()) return;
  lookPass(picture, k, [&](const double* c, double l, int x, int y, double* t) {
    const double v = (std::hypot(x - cx, y - cy) / rho - 0.55) / 0.45;
    const double f = v < 0 ? 1.0 : v > 1 ? 0.65 : 1.0 - 0.35 * v;
    t[0] = (0.88 * ((c[0] - l) * 0.7 + l) + 0.08 + 0.04) * f;
    t[1] = (0.86 * ((c[1] - l) * 0.7 + l) + 0.07) * f;
    t[2] = (0.75 * ((c[2] - l) * 0.7 + l) + 0.1) * f;
  });
}

void applyBleachBypass(QImage& picture, const EffectValues& values, const EffectContext&) {
  amountLookInLanes(picture, values, [](const auto* c, auto l, auto* t) {
    for (int i = 0; i < 3; ++i) t[i] = clamp01(((c[i] - l) * 0.45 + l - 0.5) * 1.35 + 0.5);
  });
}

void applyCrossProcess(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double k = strengthOf(values);
  if (k <= 0.0 || picture.isNull()) return;
  lookPassPerChannel(picture, k, [](int i, double c) {
    return i == 0   ? clamp01((c - 0.5) * 1.35 + 0.5)
           : i == 1 ? 1.02 * clamp01((c - 0.5) * 1.2 + 0.5)
                    : 0.62 * c + 0.18;
  });
}

void applyColorPop(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double keptHue = std::fmod(360.0 + std::fmod(valueOr(values, "hue"), 360.0), 360.0);
  const double range = std::max(clampedValue(values, "range", 1.0, 360.0, 1.0), 1.0);
  lookPassByColour(picture, 1.0, [&](const double* c, double l, double* t) {
    double hue = 0, largest = 0, smallest = 0, kappa = 0.0;
    if (hueInSixths(c, hue, largest, smallest)) {
      const double delta = std::abs(hue * 60.0 - keptHue), d = std::min(delta, 360.0 - delta);
      kappa = clamp01(1.0 - (d - range) / 20.0) * std::min(3.0 * (largest - smallest) / largest, 1.0);
    }
    for (int i = 0; i < 3; ++i) t[i] = (c[i] - l) * kappa + l;
  });
}

void applyNightVision(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  const double noise = clampedValue(values, "noise", 0.0, 1.0);
  const double time = std::isfinite(context.time) ? std::clamp(context.time, -2.0e9, 2.0e9) : 0.0;
  const std::uint32_t seed = std::uint32_t(static_cast<std::int64_t>(std::lround(time)));
  const double cx = 0.5 * picture.width(), cy = 0.5 * picture.height(), rho = 1.25 * std::min(cx, cy);
  lookPass(picture, 1.0, [&](const double*, double l, int x, int y, double* t) {
    const std::uint32_t ux = std::uint32_t(x), uy = std::uint32_t(y);
    const double n = noise * lookNoise(131071u * uy + 7u * ux, 0x552A864Fu * uy + 0x538453D7u * ux, seed);
    const double u = clamp01(1.6 * l + n);
    const double w = rho > 0 ? clamp01(1.3 - std::hypot(x - cx, y - cy) / rho) : 0.0;
    t[0] = 0.25 * u * w;
    t[1] = u * w;
    t[2] = 0.2 * u * w;
  });
}

void applyThermal(QImage& picture, const EffectValues& values, const EffectContext&) {
  // The palette's channels as byte / 255.0, divided once.
  std::array<std::array<double, 3>, thermalPalette.size()> palette{};
  for (size_t k = 0; k < thermalPalette.size(); ++k)
    for (int ch = 0; ch < 3; ++ch)
      palette[k][size_t(ch)] = ((thermalPalette[k] >> (16 - 8 * ch)) & 0xFF) / 255.0;
  const std::vector<float>& levels = sixteenBitLevels();
  amountLook(picture, values, [&palette, &levels](const double*, double l, double* t) {
    const double p = 6.0 * clamp01(l);
    const int i = std::min(int(p), 5);  // p >= 0: truncation is the floor
    const double f = p - i;
    for (int ch = 0; ch < 3; ++ch) {
      const double lo = palette[size_t(i)][size_t(ch)], hi = palette[size_t(i + 1)][size_t(ch)];
      t[ch] = sixteenBit(levels, lo + (hi - lo) * f);
    }
  });
}

void applyHueShift(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double shift = clampedValue(values, "degrees", -3600.0, 3600.0) / 360.0;
  lookPassByColourInLanes(picture, 1.0, [shift](const auto* c, auto, auto* t) { turnedHue(c, shift, t); });
}

void applyPosterize(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double steps = levelsOf(values) - 1;
  const LevelTable level(steps, 0, int(steps));
  lookPassPerChannel(picture, 1.0, [&](int, double c) { return level(roundNonNegative(c * steps)); });
}

void applyComicNoir(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double threshold = clampedValue(values, "threshold", 0.0, 1.0);
  const double softness = std::max(clampedValue(values, "softness", 0.0, 1.0, 0.005), 0.005);
  lookPassByColour(picture, 1.0, [=](const double*, double l, double* t) {
    setGrey(t, clamp01((l - threshold) / softness + 0.5));
  });
}

void applySketch(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double weight = 3.0 * clampedValue(values, "strength", 0.0, 3.0);
  const double shading = clampedValue(values, "shading", 0.0, 1.0);
  const int w = picture.width(), h = picture.height();
  const Plane luma = lumaPlane(picture);
  const Plane edges = sobelPlaneByResolutionRule(
      luma, w, h, lookScale(context), true, [weight](float s) { return float(std::min(s * weight, 1.0)); });
  const auto at = [w](int x, int y) { return size_t(x) + size_t(y) * size_t(w); };
  lookPassInLanes(picture, 1.0, [&](const auto*, auto, int x, int y, auto* t) {
    using T = std::remove_reference_t<decltype(*t)>;
    const size_t i = at(x, y);
    T l, e;
    if constexpr (std::is_same_v<T, double>) {
      l = luma[i];
      e = edges[i];
    } else {
      l = Lanes2d{luma[i], luma[i + 1]};
      e = Lanes2d{edges[i], edges[i + 1]};
    }
    const T v = clamp01((1.0 - (1.0 - l) * shading * 0.6) * (1.0 - e));
    t[0] = 0.97 * v;
    t[1] = 0.96 * v;
    t[2] = 0.93 * v;
  });
}

void applyCartoon(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double scale = lookScale(context);
  const double steps = levelsOf(values) - 1;
  const double lines = clampedValue(values, "lines", 0.0, 2.0);
  blurImage(picture, 1.5 * scale);
  const int w = picture.width(), h = picture.height();
  const Plane ink = sobelPlaneByResolutionRule(lumaPlane(picture), w, h, scale, true, [lines](float s) {
    return s * 2.5 * lines > 0.35 ? 1.0f : 0.0f;
  });
  const auto inkAt = [&](int x, int y) { return ink[size_t(x) + size_t(y) * size_t(w)]; };
  // (c - l) * 1.25 + l lies within -0.25..1.25 for straight colours.
  const LevelTable level(steps, -int(0.25 * steps) - 2, int(1.25 * steps) + 2);
  lookPassByKey(picture, 1.0, inkAt, [&](const double* c, double l, int x, int y, double* t) {
    const double keep = 1.0 - inkAt(x, y);
    for (int i = 0; i < 3; ++i) t[i] = level(roundHalfAway(((c[i] - l) * 1.25 + l) * steps)) * keep;
  });
}

}  // namespace kd
