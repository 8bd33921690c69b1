#pragma once

// The tilt_shift row: a blur of the whole picture mixed in by each row's distance from a sharp
// band, then a little more saturation on every pixel. The mix in double (its bytes as before); the
// saturation in float, eight opaque pixels a register with AVX2, in the same walk over the rows.
//
// Threads: any thread, no state; row bands on the effects pool.

#include <QImage>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/pixel_form.h"

namespace kd {

// focus 0..1 (the band's centre row as a share of the height), band 0..1 (its height, at least a
// row), blur 0..60 pixels times the output scale. The picture becomes premultiplied ARGB32.
void tiltShiftInForm(QImage& picture, const EffectValues& values, const EffectContext& context, PixelForm form);

// The row's apply: the widest form.
void applyTiltShiftBand(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
