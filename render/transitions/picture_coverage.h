#pragma once

// Holding what a transition paints around its pictures (shadows, seams, panels) to where the pictures
// are, so that on an upper track the ground around a smaller clip stays transparent and the tracks
// below show unchanged. Row-band kernels; any thread.

#include <QImage>

namespace kd {

// True when every pixel of the ARGB32 premultiplied picture has alpha 255.
bool isOpaquePicture(const QImage& picture);

// Lowers every pixel of picture whose alpha is above the alpha of the same pixel of coverage to that
// alpha, its colour scaled with it. With a region, the hold applies in proportion to the region's
// alpha: pixels outside the region are left as they are. All pictures ARGB32 premultiplied, one size.
void holdToCoverage(QImage& picture, const QImage& coverage, const QImage* region = nullptr);

}  // namespace kd
