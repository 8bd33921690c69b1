#pragma once

// Picture scaling: the high-quality scaler the compositor uses to enlarge clip pictures, and a
// hardware frame downloaded into a picture (screen capture). Any thread.

#include <QImage>
#include <QSize>

#include "media/ffmpeg_compat.h"

namespace kd {

// image resampled to exactly size with a Lanczos filter of three lobes (widened for a reduction), in
// QImage::Format_ARGB32_Premultiplied (no colour channel above its alpha); past an edge the edge
// pixel counts. A null image or a size below 1x1 gives a null image; an image of that size already
// is returned converted only. Each channel is filtered on its own at full resolution.
QImage scaleImageSharp(const QImage& image, const QSize& size);

// A frame that lives on a graphics device, downloaded and scaled (fast) to the largest size that fits
// size keeping its aspect ratio. The picture owns its pixels; null when the download fails or size is
// empty.
QImage hardwareFrameToImage(const AVFrame* frame, const QSize& size);

}  // namespace kd
