#pragma once

// Coverage of an antialiased drawing kept for drawing it again. For one shape under one transform
// on a device of one size, the raster engine's spans and their coverage are the same every time,
// whatever the colour: drawn in opaque white on transparent black, alpha is exactly the coverage
// (the engine's byte multiply of 255 by c is c). Blending a solid colour through that coverage as
// the engine's solid source-over fill does gives the painter's bytes. No state; any thread.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace kd {

// The pixels a drawing touches, in rising order, with their coverage (1..255).
struct KeptCoverage {
  std::vector<std::uint32_t> offsets;  // y * width + x
  std::vector<std::uint8_t> coverage;
  qsizetype bytes() const { return qsizetype(offsets.size()) * 5 + 64; }
};

// The coverage of what `draw` paints in opaque white (its pen or brush set to it) on a picture of
// `size`; `draw` gets a painter with no render hints and no transform.
KeptCoverage coverageOfDrawing(QSize size, const std::function<void(QPainter&)>& draw);

// Blends the premultiplied `colour` over `image` (ARGB32 premultiplied, of the coverage's size) at
// every covered pixel as the engine's solid source-over fill does with that span coverage. Writes
// into the image's buffer without detaching it (it may be a painter's device).
void blendKeptCoverage(const QImage& image, const KeptCoverage& kept, QRgb colour);

}  // namespace kd
