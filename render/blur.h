#pragma once

// Area filters: the box-filter blur that approximates a Gaussian, a faster blur for large radii,
// the unsharp-mask sharpen and a 3x3 soften. All four channels (alpha included) are filtered
// alike on premultiplied ARGB32. Preview and export rely on the exact radius and downscaling
// rules, so both look the same. None fails; a null image stays null. Any thread; the passes run
// in bands on the shared effects pool, inline when called from inside a band.

#include <QImage>

namespace kd {

// Three box passes each way with half-width round(sqrt(radius^2 + 1) / 2); half-widths of 6
// and more blur a copy downscaled by w / 3 (at most 8) when the copy stays above 7 pixels.
// Radius in pixels; nothing below 0.5.
void blurImage(QImage& image, double radius);

// Like blurImage; for radius 8 and more it halves the image up to 4 times first.
void blurImageFast(QImage& image, double radius);

// Unsharp mask: c + (c - blurred) * amount, kept within each pixel's alpha; nothing when
// amount <= 0.
void sharpenImage(QImage& image, double amount, double radius);

// 3x3 binomial soften (1 2 1 / 2 4 2 / 1 2 1); nothing for images 2 pixels wide or high or less.
void applyImageKernelA(QImage& image);

}  // namespace kd
