#pragma once

// Security cam's picture pass: every pixel read through the barrel lens from a copy of the frame
// (bilinear, 8-bit), greyed with the frame's noise, the vignette and the scan line, and mixed back by
// an amount. Rows in bands on the effects pool; eight pixels a register where the processor runs
// AVX2, else four, each lane the one-pixel form's float and integer operations in its order, so the
// bytes do not depend on the form. Any thread.

#include <QImage>

#include <cstdint>

namespace kd {

struct SecurityLens {
  float amount;     // 0..1
  float strength;   // the lens's k, 0 for none
  int period;       // rows between scan lines
  std::uint32_t frameHash;
};

// The pass on picture (premultiplied ARGB32, not null); wide false keeps to four lanes, as on a
// processor without AVX2 (for the tests).
void runSecurityLens(QImage& picture, const SecurityLens& lens, bool wide = true);

}  // namespace kd
