#pragma once

// The fisheye row's warp: each pixel inside the lens radius is sampled from the copy of the picture
// at a position drawn towards (or away from) the centre by a power of its distance; pixels outside
// stay. Positions and the alpha's bilinear mix in double; the colours' mix in float, held within
// the alpha.
//
// Threads: any thread. The factors of the last two lenses (picture size, strength and size) are kept
// process-wide under a mutex held only to find or store them; row bands on the effects pool.

#include <QImage>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/pixel_form.h"

namespace kd {

// strength -1..1 (0 leaves the picture, made premultiplied ARGB32, as it is), size 0..1.5 of the
// half diagonal as the lens radius (at least one pixel). The widest form takes four pixels a
// register.
void warpFisheye(QImage& picture, double strength, double size, PixelForm form = PixelForm::Widest);

// The row's apply: strength and size read and clamped, as the catalogue gives them.
void applyFisheyeWarp(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
