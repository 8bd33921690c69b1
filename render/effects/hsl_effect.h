#pragma once

// The "hsl" catalogue row: hue, saturation and lightness for eight colour ranges (red, orange,
// yellow, green, aqua, blue, purple, magenta), 24 keyframable values in -1..1. The conversion never
// runs per pixel: the values become a 33-point 3D colour table, kept in a small process-wide cache
// keyed by the values, and the picture goes through it at full strength by a trilinear lookup in
// float (hsl_lookup.h).
//
// Threads: applyHsl runs on any render thread, several at once; the cache is the only shared state
// and has its own mutex, held only for the look-up and the store. Tables are shared read-only, so a
// table outlives the cache entry while a render still holds it.

#include <QImage>

#include <array>
#include <cstddef>

#include "render/effect_catalogue.h"
#include "render/lut3d.h"

namespace kd {

struct EffectValues;
struct EffectContext;

// Points per axis of the table; grid index i stands for the colour value i / 32.
inline constexpr int kHslTableSize = 33;
// Tables kept at most; the next distinct value set empties the cache first.
inline constexpr std::size_t kHslCacheCapacity = 32;

// The 24 values in parameter order: red hue, red saturation, red lightness, orange hue, ...
using HslValues = std::array<double, 24>;

// The catalogue part of the Hsl slot: the one "hsl" row (category "Color", English texts).
EffectCatalogue hslEffectDefinition();

// The row's apply callable: reads "<range>_hue", "_sat" and "_lum" (missing reads 0, clamped to
// -1..1); all 24 at 0 leaves the picture untouched and builds nothing. The context is not used.
void applyHsl(QImage& picture, const EffectValues& values, const EffectContext& context);

// The values applyHsl reads from an instance's values, clamped.
HslValues hslValuesOf(const EffectValues& values);

// The table of these values (clamped to -1..1 first): size 33, domain 0..1, red index fastest. Built
// in bands on the effects pool; pure, any thread.
Lut3d buildHslTable(const HslValues& values);

// Tests and benchmarks: tables now in the cache, and emptying it.
std::size_t hslCachedTableCount();
void clearHslTableCache();

}  // namespace kd
