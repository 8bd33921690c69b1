#pragma once

// The callables of the eleven colour rows of the core catalogue part: brightness, contrast,
// saturation, exposure, temperature, tint, highlights_shadows, color_correction, lift_gamma_gain,
// curves and color_wheels. Each row has an apply callable and a lut callable that returns the same
// operations as colour steps, in the same order. Built from the renderer's table builders and
// colour routines; no state, no context read, any thread.

#include <QString>

#include "render/channel_lut.h"
#include "render/effect_catalogue.h"

namespace kd {

struct EffectValues;

// The apply and lut callables of a colour row by its id; empty callables for any other id.
EffectApply colourEffectApply(const QString& id);
EffectLut colourEffectLut(const QString& id);

// The curve of one channel of the curves row: curveLut through the values "<prefix>0".."<prefix>4"
// (a missing value reads as 0).
ChannelLut channelCurve(const EffectValues& values, const QString& prefix);

}  // namespace kd
