#include "render/effects/frame_blends.h"

#include "render/image_mix.h"

namespace kd {

QImage blendFramesPlain(const QImage& a, const QImage& b, double factor) {
  return mixImages(a, b, factor);
}

QImage morphBlend(const QImage& a, const QImage& b, double factor) {
  return blendFramesPlain(a, b, factor);
}

}  // namespace kd
