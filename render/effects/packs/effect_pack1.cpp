/*
 * Builds pack 1's catalogue rows: each joins an id, texts, a category, parameters with their
 * ranges and defaults, and the function that renders the effect. The colour looks share one shape,
 * so a loop makes them from the table kLooks; the other rows are written out, and those that
 * displace pixels pass through movingPixels first. Nothing is rendered here: the rows only carry
 * function pointers. The order of the push_back calls is the order of the catalogue.
 */
#include "render/effects/packs/effect_pack1.h"

#include "app/core/translation.h"
#include "render/effects/packs/pack_frame.h"

namespace kd {

namespace {

using Parameters = std::vector<EffectParameter>;

// Pack 1 translates its labels when it builds them; the catalogue translates them once more,
// which leaves a translated text as it is.
EffectParameter pack1Number(const char* id, const char* label, const char* unit, double min, double max,
                            double defaultValue, double step, double displayScale) {
  return numberParameter(QString::fromLatin1(id), tr(label), QString::fromLatin1(unit), min, max, defaultValue, step,
                         displayScale);
}

// The value is stored as a fraction and shown times 100: a default of 0.6 reads as 60 %, and a
// step of 0.01 is one percent. Ranges are therefore given as fractions too.
EffectParameter pack1Percent(const char* id, const char* label, double min, double max, double defaultValue) {
  return pack1Number(id, label, "%", min, max, defaultValue, 0.01, 100.0);
}

// Texts stay plain C strings so that the table can be constexpr; they become catalogue texts when
// effectPack1 runs.
struct Look {
  const char* id;
  const char* name;
  const char* description;
  void (*apply)(QImage&, const EffectValues&, const EffectContext&);
};

constexpr Look kLooks[] = {
    {"teal_orange", "Teal & Orange", "The classic film grade: teal shadows, orange skin and highlights.",
     &applyTealOrange},
    {"cyberpunk", "Cyberpunk", "Neon magenta and cyan, punchy and dark.", &applyCyberpunk},
    {"golden_hour", "Golden Hour", "Warm, glowing evening light.", &applyGoldenHour},
    {"moody", "Moody", "Dark, muted and cool, for serious moments.", &applyMoody},
    {"pastel", "Pastel Dream", "Soft, bright and airy colours.", &applyPastel},
    {"matrix", "Matrix", "Everything in digital green.", &applyMatrix},
    {"infrared", "Infrared", "False-colour infrared: glowing leaves, dark skies.", &applyInfrared},
    {"faded_film", "Faded Film", "Matte blacks and creamy whites of a faded print.", &applyFadedFilm},
};

// The screen and lens rows move pixels, so HDR gain and mattes must follow their geometry.
EffectDefinition movingPixels(EffectDefinition&& d) {
  // Takes an rvalue, so it wraps a definition just built. Inside, d is a named reference, and
  // std::move passes its contents on instead of risking a copy.
  d.movesPixels = true;
  return std::move(d);
}

}  // namespace

EffectCatalogue effectPack1() {
  EffectCatalogue out;
  // Each look has the shared amount parameter as its one control, so a new look needs only a table
  // row, in the place it should have in the catalogue.
  for (const Look& look : kLooks) {
    out.push_back(packEffectDefinition(look.id, look.name, "Looks", look.description, {amountParameter()},
                                       look.apply, false));
  }
  out.push_back(movingPixels(packEffectDefinition(
      "crt", "CRT Screen", "Stylize", "An old tube TV: curved glass, scanlines and phosphor colours.",
      {pack1Percent("curvature", "Curvature", 0, 1, 0.6)}, &applyCrt, false)));
  out.push_back(movingPixels(packEffectDefinition("led_dots", "LED Wall", "Stylize",
                                                  "The picture made of round glowing LEDs.",
                                                  {pack1Number("size", "LED size", "px", 4, 40, 12, 1, 1)},
                                                  &applyLedDots, false)));
  out.push_back(movingPixels(packEffectDefinition(
      "chromatic_aberration", "Chromatic Aberration", "Stylize", "Colour fringes towards the edges, like a cheap lens.",
      {pack1Number("strength", "Strength", "px", 0, 40, 10, 0.5, 1)}, &applyChromaticAberration, false)));
  // The source position is given in fractions, so the defaults read as 50 % and 30 %. Length
  // starts at 0.1, so the control does not offer rays of no length.
  out.push_back(packEffectDefinition("god_rays", "Light Rays", "Light", "Rays of light streaming from a bright point.",
                                     {pack1Percent("x", "Source X", 0, 1, 0.5), pack1Percent("y", "Source Y", 0, 1, 0.3),
                                      pack1Percent("length", "Length", 0.1, 1, 0.6),
                                      pack1Percent("intensity", "Intensity", 0, 1, 0.7)},
                                     &applyGodRays, false));
  // The last argument is true from here on, for the rows described as twinkling, drifting or
  // falling, and false for the rows above.
  out.push_back(packEffectDefinition(
      "sparkles", "Sparkles", "Light", "Twinkling star sparkles all over the picture.",
      {pack1Percent("amount", "Amount", 0, 1, 0.6), pack1Number("size", "Size", "px", 4, 60, 18, 1, 1)},
      &applySparkles, true));
  // The drift is signed, from -100 % to 100 %, with 0 in the middle of the range.
  out.push_back(packEffectDefinition("fog", "Fog", "Weather", "Soft fog drifting across the lower picture.",
                                     {pack1Percent("density", "Density", 0, 1, 0.6), pack1Percent("wind", "Drift", -1, 1, 0.4)},
                                     &applyFog, true));
  out.push_back(packEffectDefinition("confetti", "Confetti", "Weather",
                                     "Colourful confetti tumbling down - for celebrations.",
                                     {pack1Percent("amount", "Amount", 0, 1, 0.5)}, &applyConfetti, true));
  out.push_back(packEffectDefinition("dust", "Floating Dust", "Weather", "Glowing specks drifting in the light.",
                                     {pack1Percent("amount", "Amount", 0, 1, 0.5)}, &applyDust, true));
  return out;
}

}  // namespace kd
