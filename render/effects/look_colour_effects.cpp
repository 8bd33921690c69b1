#include "render/effects/look_colour_effects.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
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

// amountLookInLanes with four opaque pixels a register by quad where the processor has AVX2.
template <class Quad, typename Target>
void amountLookInQuads(QImage& picture, const EffectValues& values, const Quad& quad, Target&& target) {
  toPremultipliedArgb(picture);
  const double k = strengthOf(values);
  if (k <= 0.0 || picture.isNull()) return;
  if (!lookPassByColourInQuads(picture, k, quad, target)) lookPassByColourInLanes(picture, k, target);
}

#if defined(__x86_64__)
#define KD_AVX2_QUAD __attribute__((target("avx2"), always_inline))
#else
#define KD_AVX2_QUAD
#endif

// Black & white's target on quads: clamp01((l - 0.5) * contrast + 0.5) in every channel.
struct BlackWhiteQuad {
  double contrast;  // 1 + the contrast setting
#if defined(__x86_64__)
  KD_AVX2_QUAD void target(const __m256d*, __m256d l, __m256d* t) const {
    const __m256d v =
        _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(l, _mm256_set1_pd(0.5)), _mm256_set1_pd(contrast)), _mm256_set1_pd(0.5));
    __m256d g = _mm256_blendv_pd(v, _mm256_set1_pd(1.0), _mm256_cmp_pd(_mm256_set1_pd(1.0), v, _CMP_LT_OQ));
    g = _mm256_blendv_pd(g, _mm256_setzero_pd(), _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_LT_OQ));
    t[0] = t[1] = t[2] = g;
  }
#endif
};

// Sepia's target on quads.
struct SepiaQuad {
#if defined(__x86_64__)
  KD_AVX2_QUAD void target(const __m256d*, __m256d l, __m256d* t) const {
    t[0] = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(1.07), l), _mm256_set1_pd(0.06));
    t[1] = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.93), l), _mm256_set1_pd(0.02));
    t[2] = _mm256_mul_pd(_mm256_set1_pd(0.72), l);
  }
#endif
};

// Thermal's target on quads: the palette entries of the luma's sixth by lane, their blend in
// double, and the 16-bit level of each (qRound of the float, as Qt rounds it with SSE2).
struct ThermalQuad {
  alignas(32) double channels[3][8];  // the seven palette entries of each channel, then 0
#if defined(__x86_64__)
  // The entries at the lanes' indices 0..7 of a channel: a permutation of each half of the
  // table, the half chosen by the index.
  KD_AVX2_QUAD __m256d entries(int ch, __m256i index) const {
    const __m256i within = _mm256_slli_epi64(_mm256_and_si256(index, _mm256_set1_epi64x(3)), 1);
    const __m256i pieces = _mm256_or_si256(within, _mm256_slli_epi64(_mm256_add_epi64(within, _mm256_set1_epi64x(1)), 32));
    const __m256 low = _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_load_pd(channels[ch])), pieces);
    const __m256 high = _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_load_pd(channels[ch] + 4)), pieces);
    const __m256i upper = _mm256_cmpgt_epi64(index, _mm256_set1_epi64x(3));
    return _mm256_blendv_pd(_mm256_castps_pd(low), _mm256_castps_pd(high), _mm256_castsi256_pd(upper));
  }

  KD_AVX2_QUAD void target(const __m256d*, __m256d l, __m256d* t) const {
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m256d unit = _mm256_blendv_pd(l, one, _mm256_cmp_pd(one, l, _CMP_LT_OQ));  // clamp01
    unit = _mm256_blendv_pd(unit, zero, _mm256_cmp_pd(l, zero, _CMP_LT_OQ));
    const __m256d p = _mm256_mul_pd(_mm256_set1_pd(6.0), unit);
    const __m128i i = _mm_min_epi32(_mm256_cvttpd_epi32(p), _mm_set1_epi32(5));
    const __m256d f = _mm256_sub_pd(p, _mm256_cvtepi32_pd(i));
    const __m256i at = _mm256_cvtepi32_epi64(i), next = _mm256_add_epi64(at, _mm256_set1_epi64x(1));
    for (int ch = 0; ch < 3; ++ch) {
      const __m256d lo = entries(ch, at), hi = entries(ch, next);
      const __m128 v = _mm_mul_ps(_mm256_cvtpd_ps(_mm256_add_pd(lo, _mm256_mul_pd(_mm256_sub_pd(hi, lo), f))),
                                  _mm_set1_ps(65535.0f));
      const __m128 half = _mm_or_ps(_mm_and_ps(v, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.5f));  // copysign(0.5, v)
      const __m128i q = _mm_min_epi32(_mm_max_epi32(_mm_cvttps_epi32(_mm_add_ps(v, half)), _mm_setzero_si128()),
                                      _mm_set1_epi32(65535));
      // The table's entry, float(q) / 65535.0f, divided here: a lane division costs less than a read
      // of a table too large for the nearest cache.
      t[ch] = _mm256_cvtps_pd(_mm_div_ps(_mm_cvtepi32_ps(q), _mm_set1_ps(65535.0f)));
    }
  }
#endif
};

#undef KD_AVX2_QUAD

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
#if defined(__x86_64__)
  // operator() on four lanes.
  __attribute__((target("avx2"))) __m256d quad(__m128i k) const {
    const __m128i i = _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(k, _mm_set1_epi32(lowest_)), _mm_setzero_si128()),
                                    _mm_set1_epi32(int(values_.size()) - 1));
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), values_.data(), i, all, 8);
  }
#endif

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
  amountLookInQuads(picture, values, BlackWhiteQuad{1.0 + q},
                    [q](const auto*, auto l, auto* t) { setGrey(t, clamp01((l - 0.5) * (1.0 + q) + 0.5)); });
}

void applySepia(QImage& picture, const EffectValues& values, const EffectContext&) {
  amountLookInQuads(picture, values, SepiaQuad{}, [](const auto*, auto l, auto* t) {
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
  const auto target = [&palette, &levels](const double*, double l, double* t) {
    const double p = 6.0 * clamp01(l);
    const int i = std::min(int(p), 5);  // p >= 0: truncation is the floor
    const double f = p - i;
    for (int ch = 0; ch < 3; ++ch) {
      const double lo = palette[size_t(i)][size_t(ch)], hi = palette[size_t(i + 1)][size_t(ch)];
      t[ch] = sixteenBit(levels, lo + (hi - lo) * f);
    }
  };
  toPremultipliedArgb(picture);
  const double k = strengthOf(values);
  if (k <= 0.0 || picture.isNull()) return;
  ThermalQuad quad{};
  for (size_t e = 0; e < palette.size(); ++e)
    for (int ch = 0; ch < 3; ++ch) quad.channels[ch][e] = palette[e][size_t(ch)];
  if (!lookPassByColourInQuads(picture, k, quad, target))
    lookPassByColour(picture, k, target);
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

namespace {

// The cartoon's level of a channel, (c - l) * 1.25 + l in steps rounded half away from zero.
inline double cartoonLevel(const LevelTable& level, double c, double l, double steps) {
  return level(roundHalfAway(((c - l) * 1.25 + l) * steps));
}

#if defined(__x86_64__)
// roundHalfAway (pixel_math.h) on four lanes of whole-number range.
__attribute__((target("avx2"), always_inline)) inline __m128i roundedHalfAwayQuad(__m256d v) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  const __m256d whole = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(magnitude));
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(magnitude, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  const __m256d rounded = _mm256_add_pd(whole, _mm256_and_pd(up, _mm256_set1_pd(1.0)));
  const __m256d negative = _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_LT_OQ);
  return _mm256_cvttpd_epi32(_mm256_blendv_pd(rounded, _mm256_sub_pd(_mm256_setzero_pd(), rounded), negative));
}

// The cartoon's pixel for four opaque pixels, the operations of lookPixel and cartoonLevel a lane
// each; ink holds the four pixels' ink.
__attribute__((target("avx2"))) void cartoonQuad(quint32* four, const float* ink, const LevelTable& level,
                                                 double steps) {
  __m256d c[3];
  const __m256d l = opaqueQuadColour(four, c);
  const __m256d keep = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_cvtps_pd(_mm_loadu_ps(ink)));
  const __m256d one = _mm256_set1_pd(1.0);
  __m128i out[3];
  for (int i = 0; i < 3; ++i) {
    const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(c[i], l), _mm256_set1_pd(1.25)), l);
    const __m256d v = _mm256_mul_pd(shifted, _mm256_set1_pd(steps));
    const __m256d t = _mm256_mul_pd(level.quad(roundedHalfAwayQuad(v)), keep);
    out[i] = finishedQuad(c[i], t, one);
  }
  storeOpaqueQuad(four, out[0], out[1], out[2]);
}
#endif

}  // namespace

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
  const auto target = [&](const double* c, double l, int x, int y, double* t) {
    const double keep = 1.0 - inkAt(x, y);
    for (int i = 0; i < 3; ++i) t[i] = cartoonLevel(level, c[i], l, steps) * keep;
  };
  // Four opaque pixels a register where the processor has AVX2; the rest one by one.
  const auto opaqueFour = [&](quint32* four, int x, int y) {
#if defined(__x86_64__)
    cartoonQuad(four, &ink[size_t(x) + size_t(y) * size_t(w)], level, steps);
#else
    (void)four, (void)x, (void)y;
#endif
  };
  if (!lookPassInOpaqueQuads(picture, 1.0, opaqueFour, target)) lookPassByKey(picture, 1.0, inkAt, target);
}

}  // namespace kd
