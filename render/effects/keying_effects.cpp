/*
 * Keys out one hue by scoring how far each pixel leans towards it. keySettings turns the
 * parameters into a key direction and a ramp once per call, and applyChromaKey then handles each
 * pixel alone: score, share kept, spill removal, and finally the new pixel or its matte. The
 * catalogue's choice order must match the numbers keySettings compares with.
 */
#include "render/effects/keying_effects.h"

#include <QColor>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/pixel_pass.h"
#include "render/effects/row_builders.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

struct KeySettings {
  double kr = 0, kg = 0, kb = 0;  // key direction: the key colour scores 1, every grey 0
  double k2 = 0;
  double threshold = 0.5;
  double ramp = 0.005;
  double spill = 0;
  bool matte = false;
};

// Subtracting the mean makes the direction sum to 0, so greys score 0; dividing by l makes the key
// itself score 1. Pure green gives (-0.5, 1, -0.5), hence a score of g - (r + b) / 2 and a k2 of
// 1.5. A custom hue is wrapped into one turn, so -30 becomes 330.
KeySettings keySettings(const EffectValues& values) {
  KeySettings s;
  const int colour = int(std::trunc(clampedValue(values, "color", -1.0, 3.0, 0.0)));
  const double h0 = colour == 0 ? 120.0 : colour == 1 ? 225.0 : valueOr(values, "hue");
  const double h = std::fmod(std::fmod(h0, 360.0) + 360.0, 360.0);
  const QColor key = QColor::fromHsvF(float(h / 360.0), 1.0f, 1.0f, 1.0f);
  const float r0 = key.redF(), g0 = key.greenF(), b0 = key.blueF();
  const double m = double(r0 + g0 + b0) / 3.0;
  s.kr = r0 - m;
  s.kg = g0 - m;
  s.kb = b0 - m;
  const double l = r0 * s.kr + g0 * s.kg + b0 * s.kb;
  if (l > 1e-6) {
    s.kr /= l;
    s.kg /= l;
    s.kb /= l;
  }
  s.k2 = s.kr * s.kr + s.kg * s.kg + s.kb * s.kb;
  // More tolerance lowers the score at which removal begins: 0.45 gives 0.275, and 1 gives 0.
  s.threshold = 0.5 * (1.0 - clampedValue(values, "tolerance", 0.0, 1.0, 0.0));
  s.ramp = std::max(clampedValue(values, "softness", 0.0, 1.0, 0.005), 0.005);
  s.spill = clampedValue(values, "spill", 0.0, 1.0);
  s.matte = std::trunc(valueOr(values, "view")) == 1.0;
  return s;
}

}  // namespace

void applyChromaKey(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const KeySettings s = keySettings(values);
  const double width = std::max((s.threshold + s.ramp) - s.threshold, 1e-6);
  mapPixelsInBands(picture, [&](quint32 px) {
    const int a = pixelAlpha(px);
    if (a == 0) return px;
    double c[3] = {straightChannel(pixelRed(px), a), straightChannel(pixelGreen(px), a),
                   straightChannel(pixelBlue(px), a)};
    const double d = c[0] * s.kr + c[1] * s.kg + c[2] * s.kb;
    const double x = (d - s.threshold) / width;
    // Smooth fall from 1 at the threshold to 0 one ramp above it: with 0.275 and 0.1, a score of
    // 0.325 keeps half.
    const double keep = x < 0 ? 1.0 : x > 1 ? 0.0 : 1.0 - x * x * (3.0 - 2.0 * x);
    // Takes the share spill of the score out of the colour, after keep was computed, so the key is
    // unaffected. With a green key and spill 1, (0.2, 0.6, 0.2) scores 0.4 and becomes a grey of
    // about 0.333.
    if (s.spill > 0 && d > 0 && s.k2 > 1e-9) {
      const double q = d * s.spill / s.k2;
      const double k[3] = {s.kr, s.kg, s.kb};
      for (int i = 0; i < 3; ++i) c[i] = std::clamp(c[i] - k[i] * q, 0.0, 1.0);
    }
    const double alpha = keep * (a / 255.0) * 255.0;
    // The matte shows the resulting alpha as an opaque grey; pixels that were fully clear have
    // already returned unchanged.
    if (s.matte) {
      const int grey = roundHalfAway(alpha) & 0xFF;
      return makePixel(255, grey, grey, grey);
    }
    // The colour is multiplied by the rounded alpha, not the exact one, so that no channel ends up
    // above the alpha stored with it.
    const int na = roundHalfAway(alpha);
    return makePixel(na & 0xFF, roundHalfAway(c[0] * na) & 0xFF, roundHalfAway(c[1] * na) & 0xFF,
                     roundHalfAway(c[2] * na) & 0xFF);
  });
}

EffectCatalogue keyingEffectsCatalogue() {
  EffectCatalogue rows;
  const auto number = [](const char* id, const QString& label, const char* unit, double max, double defaultValue,
                         double step, double displayScale) {
    return numberParameter(QString::fromLatin1(id), label, QString::fromUtf8(unit), 0.0, max, defaultValue,
                           step, displayScale);
  };
  // The entries' positions are the values keySettings reads: 0 green, 1 blue, 2 the hue parameter.
  EffectParameter colour = choiceParameter(QStringLiteral("color"), tr("Key colour"),
                                           {QStringLiteral("Green"), QStringLiteral("Blue"), tr("Custom hue")});
  EffectParameter view =
      choiceParameter(QStringLiteral("view"), tr("View"), {QStringLiteral("Result"), QStringLiteral("Matte")});
  ParameterList parameters{colour,
                           number("hue", tr("Custom hue"), "°", 360, 120, 1, 1),
                           number("tolerance", tr("Tolerance"), "%", 1, 0.45, 0.01, 100),
                           number("softness", tr("Edge softness"), "%", 0.5, 0.1, 0.005, 100),
                           number("spill", tr("Spill removal"), "%", 1, 0.6, 0.01, 100),
                           view};
  rows.push_back(makeDefinition(
      QStringLiteral("chroma_key"), tr("Chroma Key"), QStringLiteral("Keying"),
      tr("Green screen: makes the background colour transparent so the track below shows through."),
      std::move(parameters), &applyChromaKey));
  return rows;
}

}  // namespace kd
