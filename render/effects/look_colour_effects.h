#pragma once

// The colour looks of the looks part (black & white to thermal, posterize, comic noir; hue shift
// is in hue_shift_effect.h) and the cartoon, a plane look built on luma edges (pencil sketch, the
// other, is in sketch_effect.h). Each converts the picture to premultiplied ARGB32 first, leaves
// fully transparent pixels alone and keeps every colour byte within its alpha. Row bands; any
// thread; no state; nothing fails.

#include <QImage>
#include <QRgb>

#include <array>

#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

// From cold to hot: the seven colours the thermal look runs through.
inline constexpr std::array<QRgb, 7> thermalPalette = {0xFF000000u, 0xFF140078u, 0xFFA000A0u, 0xFFE61E28u,
                                                       0xFFFF8200u, 0xFFFFE628u, 0xFFFFFFFFu};

void applyBlackWhite(QImage& picture, const EffectValues& values, const EffectContext& context);
void applySepia(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyCinematic(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyVintage(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyBleachBypass(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyCrossProcess(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyColorPop(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyNightVision(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyThermal(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyPosterize(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyComicNoir(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyCartoon(QImage& picture, const EffectValues& values, const EffectContext& context);

// The output scale the plane looks use: the context's, 0 when not finite, at most 64.
double lookScale(const EffectContext& context);

}  // namespace kd
