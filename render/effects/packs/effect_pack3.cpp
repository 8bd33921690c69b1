/*
 * Builds pack 3's catalogue rows through two small local helpers, one for plain numbers and one
 * for lists of choices, beside the shared percentParameter. Each row ties an id, texts and
 * controls to the function that renders it; nothing is rendered here. The rows are returned in the
 * order they are pushed, and one of them is changed after its push.
 */
#include "render/effects/packs/effect_pack3.h"

#include <QStringList>

#include "render/effects/packs/pack_frame.h"

namespace kd {

namespace {

// The unit is read as UTF-8 because code_rain passes a degree sign, which takes two bytes in
// UTF-8; fromLatin1 would turn it into two characters. The display scale is fixed at 1, so values
// are stored as shown.
EffectParameter plainNumber(const char* id, const char* label, const char* unit, double min, double max,
                            double defaultValue, double step) {
  return numberParameter(QString::fromLatin1(id), QString::fromLatin1(label), QString::fromUtf8(unit), min, max,
                         defaultValue, step, 1.0);
}

// No default is passed, so the option chosen at first is left to choiceParameter.
EffectParameter choice(const char* id, const char* label, const QStringList& options) {
  return choiceParameter(QString::fromLatin1(id), QString::fromLatin1(label), options);
}

}  // namespace

EffectCatalogue effectPack3() {
  EffectCatalogue out;
  // The ranges let a hit outlast the time to the next one: at 6 hits a second in a 30 fps clip,
  // hits start 5 frames apart, while length goes up to 8.
  out.push_back(packEffectDefinition(
      "impact_frames", "Impact Frames", "Stylize",
      "Short bursts of black and white ink frames, the picture turned around in every other one, as anime shows a hit.",
      {percentParameter("amount", "Amount", 1), plainNumber("rate", "Hits per second", "", 0.2, 6, 1, 0.1),
       plainNumber("length", "Frames per hit", "", 1, 8, 3, 1), percentParameter("streaks", "Rays", 0.6)},
      &applyImpactFrames, true));
  // Speeds in Hz are cycles a second: the default of 0.4 is one every 2.5 seconds, and 0 is
  // allowed.
  out.push_back(packEffectDefinition(
      "liquid_chrome", "Liquid Chrome", "Stylize",
      "The picture as polished metal: brightness becomes reflections, and a shine runs across.",
      {percentParameter("amount", "Amount", 1), plainNumber("smooth", "Smoothness", "px", 0, 40, 6, 0.5),
       plainNumber("speed", "Shine speed", "Hz", 0, 2, 0.4, 0.01),
       choice("metal", "Metal", {QStringLiteral("Silver"), QStringLiteral("Gold"), QStringLiteral("Copper")})},
      &applyLiquidChrome, true));
  out.push_back(packEffectDefinition(
      "holo_foil", "Holo Foil", "Stylize",
      "A rainbow sheen like a holographic trading card: it follows the shapes, glints and moves across.",
      {percentParameter("amount", "Amount", 0.8), plainNumber("speed", "Speed", "Hz", 0, 2, 0.3, 0.01),
       plainNumber("bands", "Rainbows", "", 0.5, 6, 2, 0.1), percentParameter("sparkle", "Glitter", 0.5)},
      &applyHoloFoil, true));
  out.push_back(packEffectDefinition(
      "topo_lines", "Topo Lines", "Stylize",
      "Contour lines of the brightness, like a map of hills: in neon, as ink, or over the picture.",
      {plainNumber("lines", "Lines", "", 3, 40, 14, 1), plainNumber("thickness", "Thickness", "px", 0.5, 8, 2, 0.1),
       choice("style", "Style",
              {QStringLiteral("Neon"), QStringLiteral("Ink map"), QStringLiteral("Over the picture")}),
       plainNumber("speed", "Drift", "", 0, 2, 0.2, 0.01)},
      &applyTopoLines, true));
  // The one row of this pack that passes false as its last argument; its layers and shadows are
  // not described as moving.
  out.push_back(packEffectDefinition(
      "paper_cutout", "Paper Cutout", "Stylize",
      "Flat layers of coloured paper stacked on each other, each casting a shadow.",
      {plainNumber("layers", "Layers", "", 2, 8, 5, 1), plainNumber("shadow", "Shadow", "px", 0, 40, 12, 0.5),
       plainNumber("smooth", "Smoothness", "px", 0, 30, 10, 0.5)},
      &applyPaperCutout, false));
  out.push_back(packEffectDefinition(
      "replay_cam", "Replay Cam", "Stylize", "A sports replay: faded warm colour, scan lines and a blinking REPLAY tag.",
      {percentParameter("amount", "Amount", 1), percentParameter("scanlines", "Scanlines", 0.5),
       choice("tag", "Tag", {QStringLiteral("Top Left"), QStringLiteral("Top Right"), QStringLiteral("Off")})},
      &applyReplayCam, true));
  // The clock's range matches the starting hour securityClockText takes: the default 2 begins at
  // 02:00:00, and 23 passes to 00 after an hour.
  out.push_back(packEffectDefinition(
      "security_cam", "Security Cam", "Stylize",
      "A CCTV camera: grey-green picture, wide-angle bulge, noise, camera number and a running clock.",
      {percentParameter("amount", "Amount", 1), percentParameter("distortion", "Wide angle", 0.5),
       plainNumber("camera", "Camera", "", 1, 16, 1, 1), plainNumber("clock", "Clock starts at", "h", 0, 23, 2, 1)},
      &applySecurityCam, true));
  // Must directly follow the push of security_cam: back() is whichever row came last, so a row put
  // in between would get the flag instead.
  out.back().movesPixels = true;  // the barrel lens: the HDR gain reference and mattes follow it
  // Both ends of the hue range, 0 and 360 degrees, are the same hue.
  out.push_back(packEffectDefinition(
      "code_rain", "Code Rain", "Stylize",
      "Columns of glowing characters fall over the darkened picture; bright places shine through.",
      {percentParameter("amount", "Amount", 0.8), plainNumber("size", "Character size", "px", 8, 60, 28, 1),
       plainNumber("speed", "Speed", "", 0.1, 4, 1, 0.05), plainNumber("hue", "Hue", "°", 0, 360, 130, 1)},
      &applyCodeRain, true));
  return out;
}

}  // namespace kd
