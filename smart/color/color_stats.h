#pragma once

// The colour statistics of a clip's picture: a few frames of the clip rendered alone, reduced to
// histograms, a coarse luma grid and near-neutral samples for white balance. The solvers
// (color_solvers.h) turn them into auto colour settings.

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kd {

struct MediaItem;
struct Project;

// Plain value. Every pixel of every used frame counts once.
struct ClipColorStats {
  // Fraction of pixels at each 8-bit level; each histogram sums to 1.
  std::array<double, 256> red{};
  std::array<double, 256> green{};
  std::array<double, 256> blue{};
  // Levels of round(255 x Rec. 709 luma).
  std::array<double, 256> luma{};
  // Mean saturation ((max - min) / max) of the pixels with luma in (0.2, 0.8); of all pixels when none.
  double midtoneSaturation = 0.0;
  // Mean luma of a 16 x 9 grid of cells, row by row; an empty cell holds 0.
  std::array<double, 144> lumaGrid{};
  // Every 4th pixel of every 4th row with luma in (0.15, 0.95), in scan order over all frames.
  std::vector<std::array<float, 3>> whiteSamples;
  // Frames that went in; 0: no usable picture, everything else empty.
  std::int32_t frames = 0;
};

// The size a clip of this media is measured at: 320 x 180, or the picture's size scaled to fit
// 320 x 320 when it is known.
QSize colorMeasureSize(const MediaItem* media);

// The statistics of the non-null images.
ClipColorStats colorStatsOfImages(const std::vector<QImage>& images);

// Renders up to `samples` frames of the clip alone (no other clip, transition, caption, effect,
// mask, transform or animation of its own; its timing kept) at no more than 320 x 320 and measures
// them. On failure frames is 0 and *error, when given, says why. Reads only a private copy of the
// project with private decoders; blocks the calling thread.
ClipColorStats measureClipColors(const Project& project, const QString& clipId, int samples,
                                 QString* error = nullptr);

}  // namespace kd
