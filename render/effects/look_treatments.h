#pragma once

// The picture treatments of the looks part: halftone dots, CRT scanlines, the VHS tape look,
// letterbox bars and neon edges (emboss is in emboss_effect.h). Premultiplied ARGB32 in and out;
// only vhs varies with time (hashes of the effect-local frame). Any thread; no state; nothing fails.

#include <QImage>

#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

void applyHalftone(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyScanlines(QImage& picture, const EffectValues& values, const EffectContext& context);
// Colour bleed, row jitter, noise and a rolling tracking band, the colour then washed out by a
// quarter of the amount (a saturation in float, saturation_lanes.h). Every colour byte stays within
// its pixel's alpha and fully transparent pixels stay as they are.
void applyVhs(QImage& picture, const EffectValues& values, const EffectContext& context);
// The tape look with its colour washed out (applyVhs) or without that last step (for the tests).
enum class VhsFinish { Washed, Unwashed };
void applyVhsTape(QImage& picture, const EffectValues& values, const EffectContext& context, VhsFinish finish);
void applyLetterbox(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyNeonEdges(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
