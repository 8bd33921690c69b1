// The stylize, keying, weather and border parts against their tables, held here once as data:
// ids, parameter ids and choice orders are stored in projects, so every field is compared.

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "render/effects/border_effect.h"
#include "render/effects/keying_effects.h"
#include "render/effects/stylize_effects.h"
#include "render/effects/weather_effects.h"

namespace kd {
namespace {

// Checks four parts of the effect catalogue, field by field, against tables of plain literals,
// then checks where those parts sit in the assembled catalogue. expectRows walks a part and its
// Row table side by side and picks each effect's Param lines out of kParams by effect id, so the
// order of lines is part of what is tested. The second test finds slots by the parts' first ids
// and the lengths of two tables, so a row added to a part has to be added here too.
struct Row {
  const char* id;
  const char* name;
  const char* category;
  bool live;
  const char* description;
};

// The lines of one effect must stand in the order of its parameters, as they are compared by
// position, while the effects themselves may come in any order.
struct Param {
  const char* effect;
  const char* id;
  const char* label;
  // A number without a unit, such as glitch's slices, leaves this empty, so an empty text does not
  // mark a choice; the choice flag does.
  const char* unit;  // for choices: the choice texts joined by '|'
  // Values are in stored form: a percentage is kept as a fraction with displayScale 100, so
  // old_film's 0.8 stands for 80 %.
  double min, max, defaultValue, step, displayScale;
  bool choice = false;
};

const Row kStylize[] = {
    {"camera_shake", "Camera Shake", "Shake & Motion", true, "Hand-held style shake: smooth random movement and a slight tilt."},
    {"heartbeat", "Heartbeat", "Shake & Motion", true, "Zoom pulses on the beat: a strong beat followed by a softer one."},
    {"glitch", "Glitch", "Glitch", true, "Digital breakup: rows jump sideways and colour channels split, in bursts."},
    {"rgb_split", "RGB Split", "Glitch", true, "Moves the red and the blue channel sideways, away from each other."},
    {"flicker", "Flicker", "Glitch", true, "Random brightness drops, like an unstable light or old projector."},
    {"mosaic", "Mosaic", "Stylize", false, "Pixelates the image into square blocks."},
    {"film_grain", "Film Grain", "Stylize", true, "Moving photographic grain."},
    {"old_film", "Old Film", "Stylize", true, "Sepia toning, grain, flicker, scratches and a dark edge."},
    {"duotone", "Duotone", "Stylize", false, "Maps shadows and highlights to two colours."},
    {"invert", "Invert", "Stylize", false, "Negative image."},
    {"wave", "Wave", "Distort", true, "Rows or columns sway in a travelling sine wave."},
    {"mirror", "Mirror", "Distort", false, "Reflects one half (or quarter) of the image onto the rest."},
    {"zoom_blur", "Zoom Blur", "Distort", false, "Streaks radiating from a point, like a fast zoom."},
    {"glow", "Glow", "Light", false, "Bright areas bloom softly into their surroundings."},
    {"light_leak", "Light Leak", "Light", true, "Warm light drifting across the frame, like light leaking into a camera."},
};

const Row kKeying[] = {
    {"chroma_key", "Chroma Key", "Keying", false,
     "Green screen: makes the background colour transparent so the track below shows through."},
};

// Eight rows under four categories: a part is a unit of installation, not a category, so Distort
// and Light appear both here and in kStylize.
const Row kWeather[] = {
    {"fisheye", "Fisheye", "Distort", false, "Bulges the centre out like a wide lens (or pinches it in)."},
    {"twirl", "Twirl", "Distort", false, "Twists the middle of the picture into a whirl."},
    {"kaleidoscope", "Kaleidoscope", "Distort", false, "Mirrors wedges of the picture round the centre."},
    {"tilt_shift", "Tilt-Shift", "Blur & Sharpen", false, "Keeps a band sharp and blurs the rest, like a miniature model."},
    {"lens_flare", "Lens Flare", "Light", false, "A bright light source with streak and lens ghosts."},
    {"bokeh", "Bokeh Lights", "Light", true, "Soft out-of-focus lights drifting through the picture."},
    {"rain", "Rain", "Weather", true, "Falling rain with an overcast tint."},
    {"snow", "Snow", "Weather", true, "Gently falling snowflakes, near and far."},
};

const Row kBorder[] = {
    {"border", "Border & Corners", "Transform", false,
     "Rounds the corners of the clip and draws a frame round it - for picture-in-picture and split screen."},
};

// One table serves all four parts. For a choice the range is that of the index into its texts:
// border's colour has eleven names and so runs from 0 to 10 with step 1.
const Param kParams[] = {
    {"camera_shake", "intensity", "Intensity", "px", 0, 150, 24, 0.5, 1},
    {"camera_shake", "speed", "Speed", "Hz", 0.2, 20, 5, 0.1, 1},
    {"camera_shake", "rotation", "Tilt", "°", 0, 15, 1.5, 0.1, 1},
    {"heartbeat", "bpm", "Tempo", "bpm", 30, 220, 90, 1, 1},
    {"heartbeat", "strength", "Strength", "%", 0, 0.6, 0.08, 0.005, 100},
    {"glitch", "amount", "Amount", "%", 0, 1, 0.6, 0.01, 100},
    {"glitch", "slices", "Slices", "", 1, 40, 10, 1, 1},
    {"glitch", "rate", "Bursts per second", "", 1, 30, 8, 0.5, 1},
    {"rgb_split", "distance", "Distance", "px", 0, 80, 10, 0.5, 1},
    {"rgb_split", "angle", "Angle", "°", 0, 360, 0, 1, 1},
    {"rgb_split", "wobble", "Wobble", "%", 0, 1, 0, 0.01, 100},
    {"flicker", "amount", "Amount", "%", 0, 1, 0.35, 0.01, 100},
    {"flicker", "speed", "Speed", "Hz", 1, 30, 12, 0.5, 1},
    {"mosaic", "size", "Block size", "px", 2, 200, 28, 1, 1},
    {"film_grain", "amount", "Amount", "%", 0, 1, 0.35, 0.01, 100},
    {"film_grain", "size", "Size", "px", 0.5, 6, 1.5, 0.1, 1},
    {"old_film", "amount", "Amount", "%", 0, 1, 0.8, 0.01, 100},
    {"duotone", "shadowHue", "Shadow hue", "°", 0, 360, 255, 1, 1},
    {"duotone", "highlightHue", "Highlight hue", "°", 0, 360, 35, 1, 1},
    {"duotone", "mix", "Mix", "%", 0, 1, 1, 0.01, 100},
    {"invert", "mix", "Mix", "%", 0, 1, 1, 0.01, 100},
    {"wave", "amplitude", "Amplitude", "px", 0, 150, 14, 0.5, 1},
    {"wave", "wavelength", "Wavelength", "px", 10, 800, 160, 1, 1},
    {"wave", "speed", "Speed", "Hz", 0, 10, 1.5, 0.1, 1},
    {"wave", "direction", "Direction", "Sideways|Up and down", 0, 1, 0, 1, 1, true},
    {"mirror", "mode", "Mirror", "Left onto right|Right onto left|Top onto bottom|Four-way", 0, 3, 0, 1, 1, true},
    {"zoom_blur", "amount", "Amount", "%", 0, 1, 0.45, 0.01, 100},
    {"zoom_blur", "centerX", "Centre X", "%", -0.5, 0.5, 0, 0.01, 100},
    {"zoom_blur", "centerY", "Centre Y", "%", -0.5, 0.5, 0, 0.01, 100},
    {"glow", "threshold", "Threshold", "%", 0, 1, 0.6, 0.01, 100},
    {"glow", "radius", "Radius", "px", 0, 150, 28, 0.5, 1},
    {"glow", "intensity", "Intensity", "", 0, 3, 1, 0.05, 1},
    {"light_leak", "intensity", "Intensity", "%", 0, 1, 0.6, 0.01, 100},
    {"light_leak", "speed", "Speed", "Hz", 0, 2, 0.25, 0.01, 1},
    {"light_leak", "hue", "Hue", "°", 0, 360, 22, 1, 1},
    {"chroma_key", "color", "Key colour", "Green|Blue|Custom hue", 0, 2, 0, 1, 1, true},
    {"chroma_key", "hue", "Custom hue", "°", 0, 360, 120, 1, 1},
    {"chroma_key", "tolerance", "Tolerance", "%", 0, 1, 0.45, 0.01, 100},
    {"chroma_key", "softness", "Edge softness", "%", 0, 0.5, 0.1, 0.005, 100},
    {"chroma_key", "spill", "Spill removal", "%", 0, 1, 0.6, 0.01, 100},
    {"chroma_key", "view", "View", "Result|Matte", 0, 1, 0, 1, 1, true},
    {"fisheye", "strength", "Strength", "%", -1, 1, 0.5, 0.01, 100},
    {"fisheye", "size", "Size", "%", 0.2, 1.5, 0.9, 0.01, 100},
    {"twirl", "angle", "Angle", "°", -720, 720, 180, 1, 1},
    {"twirl", "size", "Size", "%", 0.1, 1, 0.5, 0.01, 100},
    {"kaleidoscope", "segments", "Segments", "", 2, 16, 6, 1, 1},
    {"kaleidoscope", "rotation", "Rotation", "°", 0, 360, 0, 1, 1},
    {"tilt_shift", "focus", "Focus", "%", 0, 1, 0.55, 0.01, 100},
    {"tilt_shift", "band", "Sharp band", "%", 0.02, 0.8, 0.2, 0.01, 100},
    {"tilt_shift", "blur", "Blur", "px", 1, 60, 16, 0.5, 1},
    {"lens_flare", "x", "Position X", "%", 0, 1, 0.22, 0.01, 100},
    {"lens_flare", "y", "Position Y", "%", 0, 1, 0.2, 0.01, 100},
    {"lens_flare", "intensity", "Intensity", "%", 0, 1, 0.9, 0.01, 100},
    {"bokeh", "count", "Lights", "", 5, 120, 35, 1, 1},
    {"bokeh", "size", "Size", "px", 5, 120, 38, 1, 1},
    {"bokeh", "hue", "Colour", "°", 0, 360, 40, 1, 1},
    {"bokeh", "intensity", "Intensity", "%", 0, 1, 0.8, 0.01, 100},
    {"rain", "amount", "Amount", "%", 0, 1, 0.5, 0.01, 100},
    {"rain", "angle", "Wind", "°", -45, 45, 12, 1, 1},
    {"snow", "amount", "Amount", "%", 0, 1, 0.5, 0.01, 100},
    {"snow", "size", "Flake size", "px", 1, 12, 4, 0.5, 1},
    {"snow", "wind", "Wind", "%", -1, 1, 0.2, 0.01, 100},
    {"border", "radius", "Corner radius", "%", 0, 0.5, 0.08, 0.005, 100},
    {"border", "width", "Border", "px", 0, 60, 6, 0.5, 1},
    {"border", "color", "Border colour", "White|Black|Grey|Yellow|Orange|Red|Pink|Purple|Blue|Cyan|Green", 0, 10, 0, 1,
     1, true},
    {"border", "opacity", "Border opacity", "%", 0, 1, 1, 0.01, 100},
};

// A void function because ASSERT_* leaves by returning: a fatal mismatch ends this table's check,
// and the calling test goes on to the next table.
void expectRows(const EffectCatalogue& rows, const Row* expected, size_t count) {
  // Has to come first: the loop indexes both sides up to count, so a shorter catalogue would be
  // read past its end.
  ASSERT_EQ(rows.size(), count);
  for (size_t i = 0; i < count; ++i) {
    const EffectDefinition& d = rows[i];
    const Row& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(d.id, QString::fromUtf8(e.id));
    EXPECT_EQ(d.name, QString::fromUtf8(e.name));
    EXPECT_EQ(d.category, QString::fromUtf8(e.category));
    EXPECT_EQ(d.description, QString::fromUtf8(e.description));
    EXPECT_EQ(d.animatedPreview, e.live);
    // The fields from here to apply have no column in Row, as they are the same for all rows of
    // the four parts: a built-in video effect, not hidden, with an apply function of its own.
    EXPECT_EQ(d.kind, EffectDefinition::Video);
    EXPECT_EQ(d.origin, QStringLiteral("built-in"));
    EXPECT_FALSE(d.hidden);
    EXPECT_FALSE(d.drawnByCompositor);
    EXPECT_FALSE(d.illustratedCard);
    EXPECT_FALSE(d.lut);
    EXPECT_TRUE(d.apply);
    // Pointers into kParams, which is constant and outlives the list; the scan keeps table order.
    // An effect id with no line there gives an empty list, which asks for a row without
    // parameters.
    std::vector<const Param*> params;
    for (const Param& p : kParams)
      if (std::string(p.effect) == e.id) params.push_back(&p);
    // Fatal, because the loop reads d.parameters[k] for each expected line; a missing parameter
    // stops the table here, and its later rows are not compared in that run.
    ASSERT_EQ(d.parameters.size(), params.size());
    for (size_t k = 0; k < params.size(); ++k) {
      const EffectParameter& p = d.parameters[k];
      const Param& x = *params[k];
      SCOPED_TRACE(x.id);
      EXPECT_EQ(p.id, QString::fromUtf8(x.id));
      EXPECT_EQ(p.label, QString::fromUtf8(x.label));
      EXPECT_DOUBLE_EQ(p.min, x.min);
      EXPECT_DOUBLE_EQ(p.max, x.max);
      EXPECT_DOUBLE_EQ(p.defaultValue, x.defaultValue);
      EXPECT_DOUBLE_EQ(p.step, x.step);
      EXPECT_DOUBLE_EQ(p.displayScale, x.displayScale);
      // Keyframable is tied to the kind: numbers must be, choices must not, so it needs no column
      // of its own.
      EXPECT_EQ(p.keyframable, !x.choice);
      EXPECT_EQ(p.kind, x.choice ? EffectParameter::Choice : EffectParameter::Number);
      if (x.choice) {
        // Compares the texts in order, since the position of a text is its value: "Result|Matte"
        // splits into two texts, 0 and 1.
        EXPECT_EQ(p.choices, QString::fromUtf8(x.unit).split(QLatin1Char('|')));
        EXPECT_TRUE(p.unit.isEmpty());
      } else {
        // The degree sign takes two bytes in UTF-8, so the literal has to be decoded as UTF-8 to
        // give one character.
        EXPECT_EQ(p.unit, QString::fromUtf8(x.unit));
        EXPECT_TRUE(p.choices.isEmpty());
      }
    }
  }
}

// Each table has a block of its own so that its trace ends with it and a failure in weather is not
// also labelled keying.
TEST(StylizeCatalogueParts, RowsFlagsAndParametersMatchTheTables) {
  {
    SCOPED_TRACE("stylize");
    expectRows(stylizeEffectsCatalogue(), kStylize, std::size(kStylize));
  }
  {
    SCOPED_TRACE("keying");
    expectRows(keyingEffectsCatalogue(), kKeying, std::size(kKeying));
  }
  {
    SCOPED_TRACE("weather");
    expectRows(weatherEffectsCatalogue(), kWeather, std::size(kWeather));
  }
  {
    SCOPED_TRACE("border");
    expectRows(borderEffectsCatalogue(), kBorder, std::size(kBorder));
  }
}

TEST(StylizeCatalogueParts, InstalledInTheirSlotsInCatalogueOrder) {
  const EffectCatalogue& catalogue = test::builtInEffects();
  QStringList ids;
  for (const EffectDefinition& d : catalogue) ids << d.id;
  // Core, then stylize, keying, ..., weather, ..., border, ..., audio.
  const qsizetype stylize = ids.indexOf(QStringLiteral("camera_shake"));
  const qsizetype keying = ids.indexOf(QStringLiteral("chroma_key"));
  const qsizetype weather = ids.indexOf(QStringLiteral("fisheye"));
  const qsizetype border = ids.indexOf(QStringLiteral("border"));
  // A missing camera_shake gives -1, which is greater than no index, so the test stops here before
  // keying is counted from it.
  ASSERT_GT(stylize, ids.indexOf(QStringLiteral("transform")));
  // Exact, so keying follows stylize with nothing between: if camera_shake is at slot 20,
  // light_leak is at 34 and chroma_key must be at 35.
  EXPECT_EQ(keying, stylize + qsizetype(std::size(kStylize)));
  EXPECT_GT(weather, keying);
  // The right side is the slot of the last weather row, weather + 7, so border may come directly
  // after it or later.
  EXPECT_GT(border, weather + qsizetype(std::size(kWeather)) - 1);
  // removeDuplicates changes the list and returns how many entries it took out, so it comes last;
  // with a repeated id, indexOf would have found just the first.
  EXPECT_EQ(ids.removeDuplicates(), 0);
}

}  // namespace
}  // namespace kd
