#include "render/effects/tilt_shift.h"

#include <algorithm>
#include <cmath>

#include "render/blur.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// The saturation amount the look adds, as the factor 1 + amount.
constexpr float kTiltSaturation = 1.2f;

// o + (b - o) t + 0.5 truncated, per channel (alpha too), in double.
quint32 tiltMix(quint32 o, quint32 b, double t) {
  quint32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double x = (o >> shift) & 0xFFu, y = (b >> shift) & 0xFFu;
    out |= quint32(x + (y - x) * t + 0.5) << shift;
  }
  return out;
}

// Rounded half up within 0..hi.
int tiltRounded(float v, int hi) {
  v = v > 0.0f ? v : 0.0f;
  v = v < float(hi) ? v : float(hi);
  return int(v + 0.5f);
}

// Every colour channel pushed away from the Rec. 709 luma by the factor, unpremultiplied around it.
quint32 tiltSaturated(quint32 p) {
  const int a = pixelAlpha(p);
  if (a == 0) return p;
  float c[3] = {float(pixelRed(p)), float(pixelGreen(p)), float(pixelBlue(p))};
  if (a < 255) {
    const float k = 255.0f / float(a);
    for (float& v : c) v *= k;
  }
  const float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  for (float& v : c) v = (v - l) * kTiltSaturation + l;
  if (a < 255) {
    const float k = float(a) / 255.0f;
    for (float& v : c) v *= k;
  }
  return makePixel(a, tiltRounded(c[0], a), tiltRounded(c[1], a), tiltRounded(c[2], a));
}

void saturateOneByOne(const quint32* from, quint32* to, int begin, int end) {
  for (int x = begin; x < end; ++x) to[x] = tiltSaturated(from[x]);
}

#if defined(__x86_64__)
#define KD_TILT_AVX2 __attribute__((target("avx2"), always_inline)) inline

KD_TILT_AVX2 __m256 tiltChannel(__m256i p, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xFF)));
}

KD_TILT_AVX2 __m256i tiltRoundedEight(__m256 v) {
  const __m256 kept = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(kept, _mm256_set1_ps(0.5f)));
}

// A channel pushed away from the luma l by the factor, rounded.
KD_TILT_AVX2 __m256i tiltPushed(__m256 c, __m256 l) {
  return tiltRoundedEight(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(c, l), _mm256_set1_ps(kTiltSaturation)), l));
}

// tiltSaturated on eight opaque pixels, its float operations lane by lane.
KD_TILT_AVX2 void saturateEight(const quint32* from, quint32* to) {
  const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256 r = tiltChannel(p, 16), g = tiltChannel(p, 8), b = tiltChannel(p, 0);
  const __m256 l = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.2126f), r),
                                               _mm256_mul_ps(_mm256_set1_ps(0.7152f), g)),
                                 _mm256_mul_ps(_mm256_set1_ps(0.0722f), b));
  const __m256i out = _mm256_or_si256(
      _mm256_or_si256(_mm256_set1_epi32(int(0xFF000000u)), _mm256_slli_epi32(tiltPushed(r, l), 16)),
      _mm256_or_si256(_mm256_slli_epi32(tiltPushed(g, l), 8), tiltPushed(b, l)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), out);
}

// Eight pixels a register where all eight are opaque, the others one by one.
__attribute__((target("avx2"))) void saturateRowAvx2(const quint32* from, quint32* to, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
    const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), _mm256_set1_epi32(255));
    if (_mm256_movemask_epi8(opaque) == -1) saturateEight(from + x, to + x);
    else saturateOneByOne(from, to, x, x + 8);
  }
  saturateOneByOne(from, to, x, width);
}
#undef KD_TILT_AVX2
#endif

}  // namespace

void tiltShiftInForm(QImage& picture, const EffectValues& values, const EffectContext& context, PixelForm form) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  QImage blurred = picture.copy();
  blurImage(blurred, clampedValue(values, "blur", 0.0, 60.0) * outputScale(context));
  const int w = picture.width(), h = picture.height();
  const double centre = h * clampedValue(values, "focus", 0.0, 1.0);
  const double band = std::max(h * clampedValue(values, "band", 0.0, 1.0), 1.0);
  const double ramp = std::max(0.8 * band, 1.0);
  const bool wide = form == PixelForm::Widest && hasAvx2();
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      // The blur weight depends on the row alone: 0 in the sharp band, 1 (the blurred row's bytes)
      // past the ramps.
      const double t = std::clamp(std::max(std::abs(y - centre) - band / 2, 0.0) / ramp, 0.0, 1.0);
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      const auto* blurredLine = reinterpret_cast<const quint32*>(blurred.constScanLine(y));
      if (t > 0.0 && t < 1.0)
        for (int x = 0; x < w; ++x) line[x] = tiltMix(line[x], blurredLine[x], t);
      const quint32* from = t >= 1.0 ? blurredLine : line;
#if defined(__x86_64__)
      if (wide) {
        saturateRowAvx2(from, line, w);
        continue;
      }
#endif
      saturateOneByOne(from, line, 0, w);
    }
  });
}

void applyTiltShiftBand(QImage& picture, const EffectValues& values, const EffectContext& context) {
  tiltShiftInForm(picture, values, context, PixelForm::Widest);
}

}  // namespace kd
