#pragma once

// Which form of a routine computes the pixels: several a register where the processor allows
// (AVX2), or one by one. Both give the same bytes; the one-pixel form serves the tests and
// processors without AVX2.

namespace kd {

enum class PixelForm { Widest, OnePixel };

}  // namespace kd
