#pragma once

// Rotation and mirroring from FFmpeg display matrices (phone videos, EXIF orientation of pictures).
// Pure functions, any thread.

#include "media/ffmpeg_compat.h"

namespace kd {

// Clockwise degrees (0, 90, 180 or 270) to turn the decoded picture to show it upright, from the
// display matrix of the stream's parameters; 0 without one (or one shorter than nine int32 values).
// A mirroring matrix gives the rotation of its unmirrored form.
int streamRotation(const AVStream* stream);

// The same from a decoded frame's display-matrix side data.
int frameRotation(const AVFrame* frame);

// True when the frame's display matrix mirrors the picture.
bool frameIsMirrored(const AVFrame* frame);

// The rotation of nine display-matrix values (the shared rule of the two functions above); data may be
// null or shorter than 36 bytes, which gives 0.
int displayMatrixRotation(const uint8_t* data, size_t size);
bool displayMatrixMirrors(const uint8_t* data, size_t size);

}  // namespace kd
