#pragma once

// The stylize part: 15 video rows in "Shake & Motion", "Glitch", "Stylize", "Distort" and
// "Light" (camera shake, heartbeat, glitch, RGB split, flicker, mosaic, film grain, old film,
// duotone, invert, wave, mirror, zoom blur, glow, light leak). The callables of this file are
// below; the glitch, grain and wave ones are in glitch_effects.h. Every callable is a plain
// function of the picture, its values and the context: premultiplied ARGB32 in and out, changed in
// place or replaced by a picture of the same size; time-varying rows draw from hashes of the
// effect-local time. Any thread, several at once; nothing fails.

#include <QImage>

#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

EffectCatalogue stylizeEffectsCatalogue();

// A new picture of the source's size: the source moved by (dx, dy) pixels, rotated by angle
// degrees and scaled by scale about the picture's centre, smoothly; uncovered areas transparent.
QImage transformAboutCentre(const QImage& source, double dx, double dy, double angle, double scale);

void applyCameraShake(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyHeartbeat(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyMosaic(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyDuotone(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyInvert(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyMirror(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyZoomBlur(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyGlow(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyLightLeak(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
