#pragma once

// The picture warps of the weather part (fisheye, twirl, kaleidoscope), the tilt-shift blur, and
// the bilinear sampler the warps share. Each warp samples a private copy of the frame for every
// pixel in row bands; premultiplied ARGB32 in and out. Any thread; no state; nothing fails.

#include <QImage>

#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

// The premultiplied pixel of source at the real position (x, y), pixel centres at integers, each
// channel interpolated bilinearly and rounded; positions beyond an edge take the edge. Zero for
// a null source.
quint32 sampleBilinear(const QImage& source, double x, double y);

// The plain double forms of fisheye and tilt-shift: the effects run applyFisheyeWarp and
// applyTiltShiftBand, which the tests hold within one step of these.
void applyFisheye(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyTiltShift(QImage& picture, const EffectValues& values, const EffectContext& context);

void applyTwirl(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyKaleidoscope(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
