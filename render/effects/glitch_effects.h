#pragma once

// The glitch, grain and wave rows of the stylize part and the routines they share: the row shift,
// the shifted channel copy, the red/blue split and the film grain. Every draw hashes an integer of
// the effect-local time (a burst or frame index) with a fixed salt, so a frame renders the same in
// preview and export, on any thread. Premultiplied ARGB32 in and out; nothing fails.

#include <QImage>

#include <cstdint>

#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

// Pixel x takes the old pixel at clamp(x - shift, 0, width - 1): content moves right for a positive
// shift and the edge pixel repeats. Calling thread.
void shiftRow(quint32* row, int width, int shift);
// Every target pixel takes the masked bits of the source pixel at (x - dx, y - dy), clamped to the
// edges; the other bits stay. Same sizes (otherwise nothing). Row bands.
void copyChannelShifted(QImage& target, const QImage& source, int dx, int dy, quint32 mask);
// Red moves by (dx, dy) and blue by (-dx, -dy) pixels. A moved byte never exceeds its new pixel's
// alpha, and fully transparent pixels stay as they are, so the result stays valid premultiplied.
void splitRedBlue(QImage& image, double dx, double dy);
// Monochrome grain: each cell x cell block gets one offset of up to +-amount*70 on R, G and B, kept
// within the pixel's alpha; the pattern changes with the seed.
void addFilmGrain(QImage& image, std::int32_t seed, double amount, double cell);

void applyGlitch(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyRgbSplit(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyFlicker(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyFilmGrain(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyOldFilm(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyWave(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
