#pragma once

// Picture routines around swscale: the high-quality scaler the compositor uses for downscaling, and a
// hardware frame downloaded into a picture (screen capture). Any thread.

#include <QImage>
#include <QSize>

#include "media/ffmpeg_compat.h"

namespace kd {

// image resampled to exactly size with a Lanczos filter, in QImage::Format_ARGB32_Premultiplied (no
// colour channel above its alpha). A null image or a size below 1x1 gives a null image; an image of
// that size already is returned converted only. Callers share one cache of at most 8 scaling contexts
// (by source and target size, oldest evicted first) and are serialised on one mutex while scaling.
QImage scaleImageSharp(const QImage& image, const QSize& size);

// A frame that lives on a graphics device, downloaded and scaled (fast) to the largest size that fits
// size keeping its aspect ratio. The picture owns its pixels; null when the download fails or size is
// empty.
QImage hardwareFrameToImage(const AVFrame* frame, const QSize& size);

}  // namespace kd
