#pragma once

// Effect pack 2: five colour looks, two camera imitations, X-ray and Low HP. effectPack2 returns
// the nine rows in catalogue order; the callables have the EffectApply form, keep no state and may
// run on several threads at once. Every per-pixel pass runs in row bands on the effects pool.

#include <QImage>

#include <vector>

#include "render/effect_catalogue.h"

namespace kd {

struct EffectValues;
struct EffectContext;

EffectCatalogue effectPack2();

void applyEsportsVivid(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyFrozen(QImage& picture, const EffectValues& values, const EffectContext& context);
void applySodiumNight(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyHorrorGreen(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyHdrPop(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyDigicamFlash(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyCamcorder(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyXray(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyLowHp(QImage& picture, const EffectValues& values, const EffectContext& context);

// X-ray's outline strength (0..1) per pixel of a premultiplied ARGB32 picture at this output
// scale, row-major; the plane and the luma plane it is found on are resized to the picture.
// Exposed for tests.
void xrayEdgePlane(const QImage& picture, double scale, std::vector<float>& luma, std::vector<float>& edges);

// Camcorder's colour bleed on a premultiplied ARGB32 picture: each pixel takes the mean colour
// difference of itself and the shift (at least 1) pixels to its left, keeping its brightness.
void bleedColourRight(QImage& picture, int shift);

}  // namespace kd
