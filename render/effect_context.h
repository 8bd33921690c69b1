#pragma once

// What an effect callable receives besides its values. Plain value, any thread.

#include "model/frame_rate.h"

namespace kd {

struct EffectContext {
  // Pixels of the picture per canvas unit: distances in canvas units (offsets, radii) are
  // multiplied by it.
  double scale = 1.0;
  // Effect-local time in timeline frames (Clip::effectFrame).
  double time = 0.0;
  FrameRate frameRate;
  // Source time in microseconds of the frame being rendered, or -1 when the clip has none.
  double sourceTimeUs = -1.0;
};

}  // namespace kd
