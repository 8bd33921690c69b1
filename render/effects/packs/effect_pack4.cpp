/*
 * Builds the catalogue of the pack's effects: each row ties an id, its texts and its parameter
 * list to the apply function that draws it. Rows are pushed in the order effectPack4 returns them.
 * The parameter ids are the link to the drawing code, which looks its values up by the same
 * strings, such as "grow" in applyFrost, so an id must change in both places. The defaults given
 * here are the settings a row starts from.
 */
#include "render/effects/packs/effect_pack4.h"

#include "render/effects/packs/pack_frame.h"

namespace kd {

namespace {

// Takes Latin-1 literals so the rows stay short. min, max and defaultValue are in the stored unit,
// the one the apply functions read: fire_edge declares intensity as 0 to 1.5 and applyFireEdge
// clamps to that same range. The percent rows pass a displayScale of 100, so a stored 1 stands for
// 100 %.
EffectParameter number(const char* id, const char* label, const QString& unit, double min, double max,
                       double defaultValue, double step, double displayScale = 1.0) {
  return numberParameter(QString::fromLatin1(id), QString::fromLatin1(label), unit, min, max, defaultValue, step,
                         displayScale);
}

// Rows that resample the picture: the HDR gain reference and mattes follow their geometry.
EffectDefinition movingPixels(EffectDefinition&& d) {
  d.movesPixels = true;
  // d has a name and so is an lvalue here; the move hands its strings and parameters on instead of
  // copying them.
  return std::move(d);
}

}  // namespace

EffectCatalogue effectPack4() {
  const QString px = QStringLiteral("px"), percent = QStringLiteral("%"), none;
  EffectCatalogue out;
  out.push_back(movingPixels(packEffectDefinition(
      "lens_rain", "Lens Rain", "Weather",
      "Raindrops on the lens: each shows the picture upside down, and some run down the glass.",
      {percentParameter("amount", "Amount", 0.5), number("size", "Drop size", px, 8, 120, 60, 1),
       number("speed", "Running", none, 0, 2, 0.5, 0.01)},
      &applyLensRain, true)));
  // The last argument is false for this row and for cracked_screen, the two without a speed, spin,
  // rate or growth setting.
  out.push_back(packEffectDefinition(
      "lens_dirt", "Lens Dirt", "Light",
      "Smudges, dust and wipe marks on the lens that light up only where the picture is bright.",
      {percentParameter("amount", "Amount", 0.7), percentParameter("threshold", "Threshold", 0.45),
       number("size", "Light spread", px, 10, 300, 150, 1)},
      &applyLensDirt, false));
  out.push_back(movingPixels(packEffectDefinition(
      "underwater", "Underwater", "Weather", "Blue-green water, moving rings of light from the surface and a slow wobble.",
      {percentParameter("amount", "Amount", 0.8), percentParameter("caustics", "Light pattern", 0.7),
       number("wobble", "Wobble", px, 0, 40, 8, 0.5), number("speed", "Speed", none, 0, 3, 1, 0.05)},
      &applyUnderwater, true)));
  out.push_back(packEffectDefinition(
      "tiny_planet", "Tiny Planet", "Distort",
      "Wraps the picture into a little round world: the bottom edge becomes the ground in the middle, the sky goes "
      "round it.",
      {number("size", "Size", percent, 0.3, 3, 1, 0.01, 100), number("spin", "Spin speed", QStringLiteral("°/s"), -120, 120, 12, 1),
       number("turn", "Turn", QStringLiteral("°"), -180, 180, 0, 1)},
      &applyTinyPlanet, true));
  out.push_back(packEffectDefinition(
      "cracked_screen", "Cracked Screen", "Distort",
      "Broken glass from a hit at one point: cracks run out from it, and each shard bends the picture a little.",
      {number("size", "Size", percent, 0.1, 1.5, 0.7, 0.01, 100), percentParameter("x", "Hit X", 0.62),
       percentParameter("y", "Hit Y", 0.4), percentParameter("shift", "Shard shift", 0.5)},
      &applyCrackedScreen, false));
  out.push_back(packEffectDefinition(
      "lightning", "Lightning Storm", "Weather", "A dark storm in which bolts strike now and then and light up everything.",
      {percentParameter("amount", "Storm", 0.7), number("rate", "Strikes per minute", none, 1, 120, 20, 1),
       percentParameter("brightness", "Flash brightness", 0.8), percentParameter("branches", "Branches", 0.5)},
      &applyLightning, true));
  // height is a share of the picture's height: the default 0.35 gives flames 378 rows tall in a
  // picture of 1080.
  out.push_back(packEffectDefinition(
      "fire_edge", "Fire Edge", "Light", "Flames lick up from the bottom edge and throw a warm, flickering light.",
      {number("intensity", "Intensity", percent, 0, 1.5, 1, 0.01, 100), percentParameter("height", "Height", 0.35),
       number("speed", "Speed", none, 0, 3, 1, 0.05), percentParameter("glow", "Glow on the picture", 0.5)},
      &applyFireEdge, true));
  // grow at 0 means the full amount from the first frame, which also lets one ice field serve the
  // whole clip.
  out.push_back(packEffectDefinition(
      "frost", "Frost", "Weather", "Ice crystals cover the picture from the edges in; it can grow in at the start.",
      {percentParameter("amount", "Amount", 0.55), number("grow", "Grows in", QStringLiteral("s"), 0, 10, 0, 0.1),
       percentParameter("crystals", "Crystals", 0.7)},
      &applyFrost, true));
  return out;
}

}  // namespace kd
