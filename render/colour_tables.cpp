/*
 * Fills 256-entry byte tables by evaluating a formula once per possible input, so the cost does
 * not depend on picture size. Brightness, contrast, lift/gamma/gain and curves work on the encoded
 * values, while exposure and white balance go through srgbDecode and srgbEncode to multiply linear
 * light. Results meet again in composeLuts, where clipping and rounding already done by the first
 * table are final.
 */
#include "render/colour_tables.h"

#include <algorithm>
#include <cmath>

#include "render/pixel_math.h"

namespace kd {

double srgbDecode(double x) {
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Clamps to 0..1 first, so gains that push light past white saturate and the power never sees a
// negative base.
double srgbEncode(double v) {
  if (v < 0.0) return 0.0;
  if (v > 1.0) return 1.0;
  if (v <= 0.0031308) return v * 12.92;
  return 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

ChannelLut identityLut() {
  ChannelLut lut;
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint8_t>(i);
  return lut;
}

ChannelLut brightnessLut(double amount) {
  ChannelLut lut;
  for (int i = 0; i < 256; ++i) lut[i] = roundToByte(i + amount * 255.0);
  return lut;
}

// Pivots on 127.5, the middle of the byte range: amount 0.5 gives k = 2.5 and takes 100 to 58.75,
// stored as 59.
ChannelLut contrastLut(double amount) {
  const double k = amount >= 0.0 ? 3.0 * amount + 1.0 : amount + 1.0;
  ChannelLut lut;
  for (int i = 0; i < 256; ++i) lut[i] = roundToByte((i - 127.5) * k + 127.5);
  return lut;
}

ChannelLut exposureLut(double stops) {
  const double m = std::pow(2.0, stops);
  ChannelLut lut;
  for (int i = 0; i < 256; ++i) lut[i] = roundToByte(srgbEncode(srgbDecode(i / 255.0) * m) * 255.0);
  return lut;
}

ChannelLut liftGammaGainLut(double lift, double gamma, double gain) {
  const double p = gamma > 0.05 ? 1.0 / gamma : 20.0;
  ChannelLut lut;
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    const double v = ((1.0 - x) * lift + x) * gain;
    // Must precede the power, since a negative base with a fractional exponent gives NaN.
    if (v < 0.0) {
      lut[i] = 0;
    } else if (v > 1.0) {
      lut[i] = 255;
    } else {
      lut[i] = roundToByte(std::pow(v, p) * 255.0);
    }
  }
  return lut;
}

ChannelLut curveLut(double y0, double y1, double y2, double y3, double y4) {
  const double y[5] = {y0, y1, y2, y3, y4};
  double d[4];
  for (int k = 0; k < 4; ++k) d[k] = (y[k + 1] - y[k]) * 4.0;
  double m[5];
  m[0] = d[0];
  m[4] = d[3];
  // A flat tangent at a peak, valley or level stretch keeps the curve from passing the control
  // point.
  for (int k = 1; k <= 3; ++k) m[k] = d[k - 1] * d[k] <= 0.0 ? 0.0 : (d[k - 1] + d[k]) / 2.0;
  // Limits the tangents so that no segment overshoots; a tangent changed by segment k is the
  // one segment k + 1 starts from.
  for (int k = 0; k < 4; ++k) {
    if (d[k] == 0.0) {
      m[k] = 0.0;
      m[k + 1] = 0.0;
      continue;
    }
    const double a = m[k] / d[k];
    const double b = m[k + 1] / d[k];
    const double s = a * a + b * b;
    // Slopes 0.4 then 3.6 give a = 1, b = 5, s = 26, so the shared tangent drops from 2.0 to about
    // 1.18.
    if (s > 9.0) {
      const double r = std::sqrt(s);
      m[k] = 3.0 * a * d[k] / r;
      m[k + 1] = 3.0 * b * d[k] / r;
    }
  }
  ChannelLut lut;
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    int j = static_cast<int>(std::floor(4.0 * x));
    // Input 255 gives j = 4; clamping to 3 makes t = 1, which lands on y4.
    j = std::clamp(j, 0, 3);
    const double t = (x - j * 0.25) * 4.0;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h10 = t3 - 2 * t2 + t;
    const double h01 = -2 * t3 + 3 * t2;
    const double h11 = t3 - t2;
    lut[i] = roundToByte(255.0 * (h00 * y[j] + h10 * 0.25 * m[j] + h01 * y[j + 1] + h11 * 0.25 * m[j + 1]));
  }
  return lut;
}

ChannelLut composeLuts(const ChannelLut& first, const ChannelLut& second) {
  ChannelLut lut;
  for (int i = 0; i < 256; ++i) lut[i] = second[first[i]];
  return lut;
}

ChannelLuts whiteBalanceLuts(double temperature, double tint) {
  const double t = clampFinite(temperature, -1.0, 1.0);
  const double n = clampFinite(tint, -1.0, 1.0);
  const double r = 1.0 + 0.35 * t;
  const double b = 1.0 - 0.35 * t;
  const double g = 1.0 - 0.3 * n;
  // Positive tint lowers green and raises red and blue.
  const double e = 0.15 * n;
  ChannelLuts luts;
  for (int i = 0; i < 256; ++i) {
    const double v = srgbDecode(i / 255.0);
    luts.red[i] = roundToByte(srgbEncode(v * (r + e)) * 255.0);
    luts.green[i] = roundToByte(srgbEncode(v * g) * 255.0);
    luts.blue[i] = roundToByte(srgbEncode(v * (b + e)) * 255.0);
  }
  return luts;
}

}  // namespace kd
