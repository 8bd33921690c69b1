#include <algorithm>
#include <cmath>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/pack_frame.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

double clamp01(double x) {
  return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

double luma(const LookColour& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

LookColour saturated(LookColour c, double k) {
  const double y = luma(c);
  return {(c.r - y) * k + y, (c.g - y) * k + y, (c.b - y) * k + y};
}

double contrast(double c, double k) {
  return (c - 0.5) * k + 0.5;
}

struct SplitTone {
  double preSaturation;  // 0: none
  LookColour shadow, highlight;
};

LookColour splitToned(LookColour c, const SplitTone& tone) {
  if (tone.preSaturation != 0.0) c = saturated(c, tone.preSaturation);
  const double t = (luma(c) - 0.25) / 0.55;
  LookColour shift = tone.shadow;
  if (t > 1.0) {
    shift = tone.highlight;
  } else if (t >= 0.0) {
    const double s = t * t * (3.0 - 2.0 * t);
    shift = {tone.shadow.r * (1 - s) + tone.highlight.r * s, tone.shadow.g * (1 - s) + tone.highlight.g * s,
             tone.shadow.b * (1 - s) + tone.highlight.b * s};
  }
  return {c.r + shift.r, c.g + shift.g, c.b + shift.b};
}

LookColour tealOrange(LookColour c, int, int, int, int) {
  static constexpr SplitTone kTone{0.0, {-0.08, 0.02, 0.10}, {0.12, 0.03, -0.10}};
  const LookColour s = splitToned(c, kTone);
  return {contrast(s.r, 1.12), contrast(s.g, 1.12), contrast(s.b, 1.12)};
}

LookColour cyberpunk(LookColour c, int, int, int, int) {
  static constexpr SplitTone kTone{1.35, {-0.02, 0.06, 0.16}, {0.16, -0.06, 0.14}};
  const LookColour s = splitToned(c, kTone);
  return {contrast(s.r, 1.18), contrast(s.g, 1.10), contrast(s.b, 1.18)};
}

LookColour moody(LookColour c, int, int, int, int) {
  static constexpr SplitTone kTone{0.65, {-0.02, 0.03, 0.03}, {0.02, 0.0, -0.03}};
  const LookColour s = splitToned(c, kTone);
  const auto finish = [](double v) { return std::pow(clamp01(v), 1.25) * 0.86 + 0.06; };
  return {finish(s.r), finish(s.g), finish(s.b)};
}

LookColour goldenHour(LookColour c, int x, int y, int width, int height) {
  const double d = std::hypot(double(x) / width, double(y) / height) / 1.2;
  const double glow = d <= 1.0 ? 1.0 - d : 0.0;
  return saturated({1.08 * c.r + 0.1 * glow + 0.03, 1.02 * c.g + 0.05 * glow, 0.86 * c.b}, 1.1);
}

LookColour pastel(LookColour c, int, int, int, int) {
  const LookColour s = saturated(c, 0.75);
  return {s.r * 0.8 + 0.18 + 0.03, s.g * 0.8 + 0.16, s.b * 0.8 + 0.18 + 0.02};
}

LookColour matrix(LookColour c, int, int, int, int) {
  const double y = luma(c);
  return {0.35 * y, 1.05 * std::pow(std::max(y, 0.0), 0.8), 0.3 * y};
}

LookColour infrared(LookColour c, int, int, int, int) {
  const double f = 3.0 * (c.g - std::max(c.r, c.b));
  double blueLift = 0.1, greenFactor = 0.85, redBoost = 0.0;
  if (f > 1.0) {
    blueLift = 0.0;
    greenFactor = 0.75;
    redBoost = 0.6;
  } else if (f >= 0.0) {
    blueLift = 0.1 * (1.0 - f);
    greenFactor = 0.85 - 0.1 * f;
    redBoost = 0.6 * f;
  }
  const double y = luma(c);
  const double m = clamp01(y + redBoost);
  const double g = greenFactor * m;
  double b = clamp01(0.7 * y + blueLift);
  const double k = c.b - g;
  if (k >= 0.0) b *= 1.0 - 0.8 * std::min(k, 1.0);
  return {0.05 + m, g, b};
}

LookColour fadedFilm(LookColour c, int, int, int, int) {
  return saturated({0.8 * c.r + 0.1 + 0.01, 0.8 * c.g + 0.1 + 0.02, 0.8 * c.b + 0.1 - 0.01}, 0.85);
}

int lookByte(double newValue, double c, double amount, int alpha) {
  const double out = (clamp01(newValue) - c) * amount + c;
  const double v = out * alpha + 0.5;
  if (!(v > 0.0)) return 0;
  return std::min(static_cast<int>(v), alpha);
}

void applyLook(QImage& picture, const EffectValues& values, LookFunction look) {
  const double amount = packNumber(values, "amount");
  toPremultipliedArgb(picture);
  if (!(amount > 0.0)) return;
  applyLookPass(picture, std::min(amount, 1.0), look);
}

}  // namespace

void applyLookPass(QImage& picture, double amount, LookFunction look) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  amount = std::clamp(amount, 0.0, 1.0);
  const int w = picture.width(), h = picture.height();
  const PixelRows rows(picture);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      for (int x = 0; x < w; ++x) {
        const quint32 p = line[x];
        const int a = pixelAlpha(p);
        if (a == 0) continue;
        const double unit = 255.0 / a;
        const LookColour c{pixelRed(p) * unit / 255.0, pixelGreen(p) * unit / 255.0, pixelBlue(p) * unit / 255.0};
        const LookColour n = look(c, x, y, w, h);
        line[x] = makePixel(a, lookByte(n.r, c.r, amount, a), lookByte(n.g, c.g, amount, a),
                            lookByte(n.b, c.b, amount, a));
      }
    }
  });
}

void applyTealOrange(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &tealOrange);
}
void applyCyberpunk(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &cyberpunk);
}
void applyGoldenHour(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &goldenHour);
}
void applyMoody(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &moody);
}
void applyPastel(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &pastel);
}
void applyMatrix(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &matrix);
}
void applyInfrared(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &infrared);
}
void applyFadedFilm(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyLook(picture, values, &fadedFilm);
}

}  // namespace kd
