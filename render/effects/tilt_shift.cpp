#include "render/effects/tilt_shift.h"

#include <algorithm>
#include <cmath>

#include "render/blur.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/saturation_lanes.h"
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
      saturateRowInFloat(t >= 1.0 ? blurredLine : line, line, w, kTiltSaturation, form);
    }
  });
}

void applyTiltShiftBand(QImage& picture, const EffectValues& values, const EffectContext& context) {
  tiltShiftInForm(picture, values, context, PixelForm::Widest);
}

}  // namespace kd
