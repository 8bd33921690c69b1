/*
 * Builds the table that describes twenty picture effects to the rest of the program: id, shown
 * name, category, description, adjustable parameters and the function that does the work. No pixel
 * is touched here; each row only stores a pointer to its apply function, which runs later on a
 * picture with the chosen values. Two local helpers fix the category and pass everything else to
 * the shared append function, so the rows stand in the order of the calls, first "Looks", then
 * "Stylize".
 */
#include "render/effects/look_effects.h"

#include "render/effects/emboss_effect.h"
#include "render/effects/hue_shift_effect.h"
#include "render/effects/look_colour_effects.h"
#include "render/effects/look_treatments.h"
#include "render/effects/row_builders.h"
#include "render/effects/sketch_effect.h"

namespace kd {

// Builds a fresh catalogue on each call and hands it over by value, so the caller owns the rows
// and no state is shared between calls.
EffectCatalogue looksEffectsCatalogue() {
  EffectCatalogue rows;
  // The explicit reference return type matters: plain deduction would drop the reference, and the
  // flags set further down could no longer reach the appended row. The parameters and callable
  // have names here and so count as lvalues, which is why they are moved again to be passed on.
  const auto look = [&rows](const char* id, const char* name, const char* description, ParameterList&& parameters,
                            EffectApply&& apply) -> EffectDefinition& {
    return appendEffectRow(rows, id, name, "Looks", description, std::move(parameters), std::move(apply));
  };
  const auto treatment = [&rows](const char* id, const char* name, const char* description,
                                 ParameterList&& parameters, EffectApply&& apply) -> EffectDefinition& {
    return appendEffectRow(rows, id, name, "Stylize", description, std::move(parameters), std::move(apply));
  };
  // The numbers run minimum, maximum, start value, step. Rows with the unit "%" hold fractions and
  // pass a final 100, so the contrast start of 0.2 reads as 20 %; rows in degrees, pixels or
  // without a unit leave that argument out.
  look("black_white", "Black & White", "Classic monochrome with adjustable contrast.",
       {amountParameter(), rowNumber("contrast", "Contrast", "%", -0.5, 1, 0.2, 0.01, 100)}, &applyBlackWhite);
  look("sepia", "Sepia", "Warm brown tones of an old photograph.", {amountParameter()}, &applySepia);
  look("cinematic", "Cinematic", "Teal shadows and warm highlights, the blockbuster look.", {amountParameter()},
       &applyCinematic);
  look("vintage", "Vintage", "Faded blacks, warm cast and soft colour, like an old print.", {amountParameter()},
       &applyVintage);
  look("bleach_bypass", "Bleach Bypass", "Gritty, desaturated and contrasty.", {amountParameter()},
       &applyBleachBypass);
  look("cross_process", "Cross Process", "Punchy colours with yellow-green highlights.", {amountParameter()},
       &applyCrossProcess);
  look("color_pop", "Color Pop", "Keeps one colour and turns everything else black & white.",
       {rowNumber("hue", "Keep hue", "°", 0, 360, 0, 1), rowNumber("range", "Range", "°", 5, 90, 25, 1)},
       &applyColorPop);
  // The reference is used at once, before another row is appended, since growing a container may
  // move its elements.
  EffectDefinition& night = look("night_vision", "Night Vision", "Green night-vision goggles with sensor noise.",
                                 {rowNumber("noise", "Noise", "%", 0, 1, 0.3, 0.01, 100)}, &applyNightVision);
  night.animatedPreview = true;
  night.illustratedCard = true;
  look("thermal", "Thermal", "Heat-camera colours from dark blue to white hot.", {amountParameter()}, &applyThermal);
  // Starts at 120 rather than 0, because a turn of 0 degrees would leave the colours as they were.
  look("hue_shift", "Hue Shift", "Turns every colour round the colour wheel.",
       {rowNumber("degrees", "Shift", "°", -180, 180, 120, 1)}, &applyHueShift);

  // From here the category is "Stylize", though the functions for posterize, comic noir and
  // cartoon are declared beside those of the colour looks.
  treatment("posterize", "Posterize", "Reduces the picture to a few flat colour levels.",
            {rowNumber("levels", "Levels", "", 2, 16, 5, 1)}, &applyPosterize);
  treatment("comic_noir", "Comic Noir", "Hard black and white like a graphic novel.",
            {rowNumber("threshold", "Threshold", "%", 0, 1, 0.45, 0.01, 100),
             rowNumber("softness", "Softness", "%", 0, 0.5, 0.06, 0.005, 100)},
            &applyComicNoir);
  treatment("halftone", "Halftone", "Printed dots like a newspaper or comic.",
            {rowNumber("size", "Dot size", "px", 3, 60, 14, 0.5), rowChoice("style", "Style", {"Black ink", "Colour"})},
            &applyHalftone);
  treatment("sketch", "Pencil Sketch", "Turns the picture into a pencil drawing.",
            {rowNumber("strength", "Lines", "", 0.2, 3, 1.2, 0.05), rowNumber("shading", "Shading", "%", 0, 1, 0.5, 0.01, 100)},
            &applySketch);
  treatment("cartoon", "Cartoon", "Flat colours with inked outlines.",
            {rowNumber("levels", "Colours", "", 3, 12, 6, 1), rowNumber("lines", "Outlines", "", 0, 2, 0.7, 0.05)},
            &applyCartoon);
  treatment("emboss", "Emboss", "A raised relief in stone grey.",
            {rowNumber("depth", "Depth", "", 0.2, 4, 1.2, 0.05), rowNumber("mix", "Mix", "%", 0, 1, 1, 0.01, 100)},
            &applyEmboss);
  treatment("scanlines", "Scanlines", "Lines and phosphor dots of an old CRT screen.",
            {rowNumber("spacing", "Spacing", "px", 2, 16, 4, 1), rowNumber("darkness", "Darkness", "%", 0, 1, 0.35, 0.01, 100)},
            &applyScanlines);
  // Besides night vision, the only row that sets the two preview flags; again they are set before
  // the next append.
  EffectDefinition& vhs = treatment("vhs", "VHS", "Tape look: colour bleed, jitter, noise and a rolling tracking band.",
                                    {amountParameter()}, &applyVhs);
  vhs.animatedPreview = true;
  vhs.illustratedCard = true;
  treatment("letterbox", "Letterbox", "Black cinema bars for a widescreen look.",
            {rowChoice("ratio", "Shape", {"2.39 : 1 (cinema)", "2 : 1", "1.85 : 1", "1 : 1 (square)"})}, &applyLetterbox);
  treatment("neon_edges", "Neon Edges", "Glowing neon outlines on a dark picture.",
            {rowNumber("hue", "Colour", "°", 0, 360, 190, 1), rowNumber("mix", "Darken", "%", 0, 1, 0.85, 0.01, 100)},
            &applyNeonEdges);
  return rows;
}

}  // namespace kd
