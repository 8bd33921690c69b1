#pragma once

// Effect pack 1: eight colour looks, three screen and lens effects, two light effects and three
// weather overlays. effectPack1 returns the sixteen rows in catalogue order; the callables have the
// EffectApply form, keep no state and may run on several threads at once. Pixel passes run in row
// bands on the effects pool; painted effects paint on the calling thread.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>

#include "render/effect_catalogue.h"

namespace kd {

struct EffectValues;
struct EffectContext;

EffectCatalogue effectPack1();

void applyTealOrange(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyCyberpunk(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyGoldenHour(QImage& picture, const EffectValues& values, const EffectContext& context);
// Golden hour's pass one pixel at a time, never in lanes: its glow depends on the column, so only
// this form shows that the lanes give the same bytes.
void applyGoldenHourPixelByPixel(QImage& picture, double amount);
void applyMoody(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyPastel(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyMatrix(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyInfrared(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyFadedFilm(QImage& picture, const EffectValues& values, const EffectContext& context);

void applyCrt(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyLedDots(QImage& picture, const EffectValues& values, const EffectContext& context);
// The LED wall's dots of cells n pixels wide onto the wall (the plain wall colour, the picture's
// size, premultiplied ARGB32): drawn by the painter, and laid from one coverage mask per radius
// with the painter's arithmetic (the same bytes, used for cells up to 64 pixels), which writes the
// wall's plain colour too.
void paintLedDots(const QImage& picture, QImage& wall, int n);
void laySampledLedDots(const QImage& picture, QImage& wall, int n);
void applyChromaticAberration(QImage& picture, const EffectValues& values, const EffectContext& context);

void applyGodRays(QImage& picture, const EffectValues& values, const EffectContext& context);
void applySparkles(QImage& picture, const EffectValues& values, const EffectContext& context);

void applyFog(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyConfetti(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyDust(QImage& picture, const EffectValues& values, const EffectContext& context);

// Pack 1's particle hash: index and salt to a number in 0..1; the same pair always gives the same.
double particleUnit(std::uint32_t index, std::uint32_t salt);

// The size of the fog layer painted for a picture of this size (an eighth per side, 8 below 72).
QSize fogLayerSize(QSize picture);

}  // namespace kd
