/*
 * Turns the first frames after each regularly repeated hit into a two-tone ink picture with
 * streaks radiating from the centre. Time is counted in frames and split into a hit number, which
 * seeds the streaks, and a position within the hit, which decides whether the frame is inked and
 * whether its tones are swapped. Frames outside the inked length return before any pixel work.
 */
#include <cmath>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

void applyImpactFrames(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const double fps = context.frameRate.den != 0 && double(context.frameRate.num) / context.frameRate.den > 0.0
                         ? double(context.frameRate.num) / context.frameRate.den
                         : 30.0;
  const auto rateIt = values.numbers.find(QStringLiteral("rate"));
  const double rate = rateIt == values.numbers.end() || std::isnan(rateIt->second) ? 0.05 : rateIt->second;
  // Frames between hits, at least one: 30 fps at a rate of 2 gives 15.
  const double period = std::max(fps / std::max(rate, 0.05), 1.0);
  const double t = context.time;
  if (!std::isfinite(t)) return;
  // The small addition keeps a quotient that rounding left just below a whole number from counting
  // as the previous hit.
  const double hit = std::floor(t / period + 1e-9);
  const double inHit = t - period * hit;
  if (inHit >= packNumber(values, "length")) return;  // not an ink frame: untouched, not even converted
  // The first frame of a hit is inverted, the second is not, and so on in turn.
  const bool invert = static_cast<long long>(std::trunc(inHit)) % 2 == 0;
  // Clamped first, because converting a double outside the integer's range is undefined.
  const std::uint32_t hitNumber = std::uint32_t(std::int32_t(clampFinite(hit, -2147483648.0, 2147483647.0)));
  const float amount = float(packNumber(values, "amount")), streaks = float(packNumber(values, "streaks"));
  toPremultipliedArgb(picture);
  const float w = float(picture.width()), h = float(picture.height());
  forEachStraightPixel(picture, [&](float& r, float& g, float& b, int column, int row) {
    const float x = (float(column) + 0.5f) / w - 0.5f;
    const float y = ((float(row) + 0.5f) / h - 0.5f) * h / w;
    const float angle = std::atan2(y, x), radius = std::sqrt(x * x + y * y);
    const std::uint32_t sector = std::uint32_t(static_cast<int>((angle / 6.2831855f + 0.5f) * 120.0f));
    float n = unitHash2(hitNumber, sector, 0xC7922D58u) - 0.5f;
    // Streaks are absent within 0.05 picture widths of the centre and reach full strength at 0.5.
    n *= smoothStep((radius - 0.05f) / 0.45f);
    const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    // The narrow range from 0.47 to 0.53 makes nearly everything pure ink or paper.
    float v = smoothStep((n * streaks * 0.9f + luma - 0.47f) / (0.53f - 0.47f));
    if (invert) v = 1.0f - v;
    r += (0.94f * v + 0.03f - r) * amount;
    g += (0.93f * v + 0.03f - g) * amount;
    b += (0.90f * v + 0.04f - b) * amount;
  });
}

}  // namespace kd
