#pragma once

// Pixel operations that change each pixel on its own. Every operation first brings its image
// into QImage::Format_ARGB32_Premultiplied (the working format of the rendering core) and then
// works in place in row bands on the shared effects pool (render/row_bands.h). None fails:
// out-of-range arguments are clamped, a null image stays null. Any thread; the image must not
// be used elsewhere while the call runs.

#include <QImage>
#include <QRgb>

#include "render/channel_lut.h"

namespace kd {

// Converts to premultiplied ARGB32 unless already so; returns the image.
QImage& toPremultipliedArgb(QImage& image);

// Each colour channel through its table, on unpremultiplied values; alpha unchanged.
void applyChannelLuts(QImage& image, const ChannelLut& red, const ChannelLut& green, const ChannelLut& blue);
inline void applyChannelLuts(QImage& image, const ChannelLuts& luts) {
  applyChannelLuts(image, luts.red, luts.green, luts.blue);
}
// applyChannelLuts(first) and then applyChannelLuts(second), the same bytes, in one pass.
void applyChannelLutsThen(QImage& image, const ChannelLuts& first, const ChannelLuts& second);
// whiteBalanceLuts then applyChannelLuts.
void applyWhiteBalance(QImage& image, double temperature, double tint);
// Saturation around Rec. 709 luma with factor clamp(amount, -1, 1) + 1.
void adjustSaturation(QImage& image, double amount);
// Brightens (positive) or darkens (negative) bright and dark pixels by luma; both -1..1.
void adjustHighlightsShadows(QImage& image, double highlights, double shadows);
// Inverts the colour channels; alpha unchanged.
void applyImageKernelB(QImage& image);
// Multiplies all four channels by the factor (below 0 counts as 0; 1 or more changes nothing).
void scaleOpacity(QImage& image, double factor);
// Every pixel becomes the colour (its alpha ignored) at the pixel's own alpha.
void fillKeepingAlpha(QImage& image, QRgb colour);
// Multiplies all four channels by the matte's alpha; a matte of another size is stretched to
// the image without smoothing.
void applyAlphaMatte(QImage& image, const QImage& matte);

}  // namespace kd
