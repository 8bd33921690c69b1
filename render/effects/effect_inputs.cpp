/*
 * Reads effect values, time and scale into finite, bounded numbers, and derives repeatable
 * pseudo-random draws from integer seeds. The value readers build on valueOr, the time readers on
 * finiteTime and rateOf, and the draws on hash32, so equal inputs give equal results.
 */
#include "render/effects/effect_inputs.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "render/effects/hash32.h"

namespace kd {

double valueOr(const EffectValues& values, const char* id, double fallback) {
  const auto it = values.numbers.find(QString::fromLatin1(id));
  if (it == values.numbers.end() || !std::isfinite(it->second)) return fallback;
  return it->second;
}

double clampedValue(const EffectValues& values, const char* id, double lo, double hi, double fallback) {
  // The fallback is clamped too, so one outside lo..hi comes back as the nearer bound.
  return std::clamp(valueOr(values, id, fallback), lo, hi);
}

int choiceValue(const EffectValues& values, const char* id, int last, int fallback) {
  return static_cast<int>(std::trunc(clampedValue(values, id, 0.0, double(last), double(fallback))));
}

double outputScale(const EffectContext& context) {
  return std::isfinite(context.scale) && context.scale > 0.0 ? context.scale : 1.0;
}

namespace {

double rateOf(const EffectContext& context) {
  if (context.frameRate.den == 0) return 0.0;
  return double(context.frameRate.num) / double(context.frameRate.den);
}

double finiteTime(const EffectContext& context) {
  return std::isfinite(context.time) ? context.time : 0.0;
}

}  // namespace

double effectSeconds(const EffectContext& context) {
  const double fps = rateOf(context);
  return finiteTime(context) / (fps > 0.0 ? fps : 30.0);
}

double particleSeconds(const EffectContext& context) {
  const double q = rateOf(context);
  // At 30 fps frame 45 gives 1.5; at 1 fps or below it gives 45.
  return q > 1.0 ? finiteTime(context) / q : finiteTime(context);
}

std::int32_t effectFrameIndex(const EffectContext& context) {
  // Clamped first because converting a double beyond the 64-bit range is undefined; the unsigned
  // step then keeps the low bits, so frame 4294967297 becomes 1.
  const double t = std::clamp(std::trunc(finiteTime(context)), -9.0e15, 9.0e15);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(t)));
}

double hashUnit(std::uint32_t seed, std::uint32_t salt) {
  return double(hash32(seed ^ salt) & 0xFFFFFFu) / 16777216.0;
}

std::uint32_t timeSeed(std::int64_t k) {
  // Unsigned arithmetic wraps, so negative indices are valid too: -1 gives 0x61C8864F.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(k) * 0x9E3779B1u);
}

std::int64_t intervalIndex(double seconds, double rate) {
  const double k = std::floor(seconds * rate);
  // Infinity and NaN give index 0, not the clamp's limit.
  if (!std::isfinite(k)) return 0;
  return static_cast<std::int64_t>(std::clamp(k, -4.5e15, 4.5e15));
}

double particleRandom(std::uint32_t index, std::uint32_t salt) {
  const std::uint32_t s = index * 0x9E3779B1u;
  const std::uint32_t m = salt + 0x7F4A7C15u + (index << 6) + (index >> 2);
  // Divides by 2^24 - 1, so 1 itself can occur, unlike in hashUnit.
  return double(hash32(s ^ m) & 0xFFFFFFu) / 16777215.0;
}

}  // namespace kd
