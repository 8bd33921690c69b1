#pragma once

// How the pixel rows of the stylize, keying, weather, border and look parts read their inputs:
// values that the callables clamp themselves (values reach them not only through effectValuesAt,
// so a NaN, an infinity or a huge number must never become a loop bound or an alpha), the
// effect-local time in seconds, the output scale, and the time-seeded draws behind every
// random-looking variation. Pure functions; any thread.

#include <QImage>

#include <cstdint>

#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

// The value of id; fallback when absent or not finite.
double valueOr(const EffectValues& values, const char* id, double fallback = 0.0);
// valueOr, then clamped to lo..hi.
double clampedValue(const EffectValues& values, const char* id, double lo, double hi, double fallback = 0.0);
// The value of a choice id truncated to an integer within 0..last; fallback when absent or not finite.
int choiceValue(const EffectValues& values, const char* id, int last, int fallback = 0);

// Output pixels per sequence pixel: the context's scale, or 1 when it is not finite and positive.
double outputScale(const EffectContext& context);
// Effect-local time in seconds: frames over the context's rate, 30 fps when the rate is not
// positive; 0 for a time that is not finite.
double effectSeconds(const EffectContext& context);
// The particle effects' time: frames over the rate when the rate is above 1, else frames.
double particleSeconds(const EffectContext& context);
// The effect-local frame truncated to an integer (low 32 bits), 0 when not finite.
std::int32_t effectFrameIndex(const EffectContext& context);

// (hash32(seed ^ salt) & 0xFFFFFF) / 2^24, in [0, 1).
double hashUnit(std::uint32_t seed, std::uint32_t salt);
// The low 32 bits of k * 0x9E3779B1: the seed of a burst or frame index.
std::uint32_t timeSeed(std::int64_t k);
// floor(seconds * rate) as a 64-bit index, kept within +-2^52 so a huge time cannot overflow.
std::int64_t intervalIndex(double seconds, double rate);
// A particle's draw in [0, 1] from its index and a salt.
double particleRandom(std::uint32_t index, std::uint32_t salt);

}  // namespace kd
