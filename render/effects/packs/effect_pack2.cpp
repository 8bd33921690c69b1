/*
 * Builds pack 2's catalogue rows, each joining an id, texts, a category, its controls and the
 * function that renders it. Nothing is rendered or translated here; labels go in as plain text.
 * Every row starts with an amount, followed by the controls special to that effect. No row sets
 * movesPixels, unlike the screen and lens rows of pack 1.
 */
#include "render/effects/packs/effect_pack2.h"

#include "render/effects/packs/pack_frame.h"

namespace kd {

EffectCatalogue effectPack2() {
  EffectCatalogue out;
  out.push_back(packEffectDefinition(
      "esports_vivid", "Esports Vivid", "Looks",
      "Deep blacks, strong reds and cyan shadows, with crisp local contrast. Made for game clips.",
      {percentParameter("amount", "Amount", 1), percentParameter("clarity", "Clarity", 0.6)}, &applyEsportsVivid,
      false));
  out.push_back(packEffectDefinition("frozen", "Frozen", "Looks",
                                     "Icy blue: faded greens, cold shadows and pale, lifted highlights.",
                                     {percentParameter("amount", "Amount", 1), percentParameter("lift", "Bright highlights", 0.6)},
                                     &applyFrozen, false));
  out.push_back(packEffectDefinition("sodium_night", "Sodium Night", "Looks",
                                     "Everything in the orange of sodium streetlights, with hard contrast.",
                                     {percentParameter("amount", "Amount", 1), percentParameter("contrast", "Contrast", 0.6)},
                                     &applySodiumNight, false));
  // The last argument is true here and for low_hp, the two rows whose picture changes with time
  // through a failing light and a beating edge. The other seven pass false.
  out.push_back(packEffectDefinition(
      "horror_green", "Horror Green", "Looks",
      "Sickly green mid-tones, deep shadows, dark corners and a light that sometimes fails.",
      {percentParameter("amount", "Amount", 1), percentParameter("flicker", "Flicker", 0.4)}, &applyHorrorGreen, true));
  // The amount starts at 0.8 instead of the 1 used by most rows here. The radius is a length in
  // pixels with a display scale of 1, so the stored number is the one shown; its range starts at
  // 5, so the control does not offer 0.
  out.push_back(packEffectDefinition(
      "hdr_pop", "HDR Pop", "Looks", "Brings out detail in shadows and highlights at once, like a strong HDR photo.",
      {percentParameter("amount", "Amount", 0.8), percentParameter("detail", "Detail", 0.6),
       numberParameter("radius", "Radius", QStringLiteral("px"), 5, 200, 40, 1, 1)},
      &applyHdrPop, false));
  out.push_back(packEffectDefinition("digicam_flash", "Digicam Flash", "Looks",
                                     "A compact camera from around 2003 with its flash on: a blown-out middle, cold "
                                     "shadows, dark corners and JPEG blocks.",
                                     {percentParameter("amount", "Amount", 1), percentParameter("flash", "Flash", 0.7),
                                      percentParameter("blocks", "JPEG blocks", 0.4)},
                                     &applyDigicamFlash, false));
  // The colour bleed shifts colour and not brightness (see bleedColourRight), so the shapes in the
  // picture stay where they are.
  out.push_back(packEffectDefinition("camcorder", "Camcorder 2003", "Stylize",
                                     "A home video camera of the early 2000s: soft picture, bright halos on edges, "
                                     "glowing highlights and colour that runs.",
                                     {percentParameter("amount", "Amount", 1), percentParameter("halos", "Edge halos", 0.6),
                                      percentParameter("bleed", "Colour bleed", 0.5)},
                                     &applyCamcorder, false));
  out.push_back(packEffectDefinition("xray", "X-Ray", "Looks",
                                     "Brightness turned around, in blue, with glowing outlines, like an X-ray picture.",
                                     {percentParameter("amount", "Amount", 1), percentParameter("glow", "Glow", 0.6),
                                      percentParameter("contrast", "Contrast", 0.4)},
                                     &applyXray, false));
  // The heart rate is stored in beats per minute, as shown: the default of 110 is 1.83 beats a
  // second, or one about every 0.55 seconds. Code that works in seconds has to divide by 60.
  out.push_back(packEffectDefinition(
      "low_hp", "Low HP", "Stylize",
      "The colour drains and a red edge beats like a heart, as in a game when your health is low.",
      {percentParameter("amount", "Amount", 0.8), numberParameter("bpm", "Heart rate", QStringLiteral("bpm"), 40, 200, 110, 1, 1),
       percentParameter("pulse", "Pulse", 0.8)},
      &applyLowHp, true));
  return out;
}

}  // namespace kd
