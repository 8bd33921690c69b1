#pragma once

// The two in-between frames of slow motion: a plain mix of neighbouring source frames ("Blend
// frames") and a motion-matched frame drawn part of the way along the motion estimated between
// them ("New frames in between"). Both are pure functions of their inputs: any thread, several at
// once; inputs are never changed and nothing fails. Results are premultiplied ARGB32 of the first
// frame's size; colour never exceeds alpha.

#include <QImage>

#include <cstdint>
#include <vector>

namespace kd {

// Whether the motion search and the morph use the wide register forms (where the processor has
// them) or go one value at a time; both give the same bytes, the second is there to prove it.
enum class BlendLanes { Wide, OneByOne };

// An 8-bit grey picture for block matching, one byte a pixel, rows back to back.
struct MatchPlane {
  std::vector<std::uint8_t> bytes;
  int width = 0;
  int height = 0;
};

struct MotionVector {
  double dx = 0;
  double dy = 0;
};

// The motion from the first frame to the second, one vector per 8x8 analysis block, in pixels of
// the full-size frames. Empty (0 columns and rows) when there is none.
struct MotionField {
  int columns = 0;
  int rows = 0;
  double blockSize = 1;    // block width in full-size pixels
  double blockHeight = 1;  // block height in full-size pixels (differs from the width on odd sizes)
  std::vector<MotionVector> vectors;  // columns * rows, row by row

  // The vector at a full-size position, interpolated bilinearly between block centres and clamped
  // to the edge blocks; (0, 0) for an empty field.
  MotionVector vectorAt(double x, double y) const;
};

// The image scaled smoothly to exactly width x height, each byte (77 R + 150 G + 29 B) >> 8 of the
// premultiplied channels.
MatchPlane makeMatchPlane(const QImage& image, int width, int height);

// Block motion on grey planes at most 320 pixels wide, searched coarse to fine and smoothed by a
// 3x3 median. Empty for a null first frame, frames of different sizes or a first frame narrower
// than 8 pixels. Block rows run in bands on the shared effects pool.
MotionField estimateMotion(const QImage& from, const QImage& to, BlendLanes lanes = BlendLanes::Wide);

// from and to mixed by factor (clamped to 0..1; 0 gives from and 1 gives to bit for bit) with
// 8-bit weights. Frames of different sizes give from (converted).
QImage blendFramesPlain(const QImage& from, const QImage& to, double factor);
// The frame at factor along the estimated motion: from pulled forward and to pulled back along
// each pixel's vector, then mixed. Without a motion field it is blendFramesPlain.
QImage morphBlend(const QImage& from, const QImage& to, double factor, BlendLanes lanes = BlendLanes::Wide);

}  // namespace kd
