#pragma once

// Builders of 256-entry colour tables (pure functions, safe from any thread). Entry i is the
// output for the 8-bit input i; x below stands for i / 255. Results are rounded half away from
// zero and clamped to 0..255; a NaN result becomes 0.

#include "render/channel_lut.h"

namespace kd {

// round(i + amount * 255).
ChannelLut brightnessLut(double amount);
// round((i - 127.5) * k + 127.5) with k = 3 * amount + 1 for amount >= 0, else amount + 1.
ChannelLut contrastLut(double amount);
// Linear light (sRGB decoded) times 2^stops, encoded again.
ChannelLut exposureLut(double stops);
// v = ((1 - x) * lift + x) * gain raised to 1 / gamma (exponent 20 for gamma <= 0.05).
ChannelLut liftGammaGainLut(double lift, double gamma, double gain);
// Monotone cubic (Fritsch-Carlson) through (0, y0), (0.25, y1), (0.5, y2), (0.75, y3), (1, y4).
ChannelLut curveLut(double y0, double y1, double y2, double y3, double y4);
// second[first[i]]: first applied, then second.
ChannelLut composeLuts(const ChannelLut& first, const ChannelLut& second);
// Red, green and blue gains in linear light from temperature and tint, each clamped to -1..1.
ChannelLuts whiteBalanceLuts(double temperature, double tint);
// Entry i = i.
ChannelLut identityLut();

// The sRGB transfer curves used by the tables, in double.
double srgbDecode(double x);
double srgbEncode(double v);

}  // namespace kd
