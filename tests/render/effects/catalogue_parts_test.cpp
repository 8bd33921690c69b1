// The core and audio catalogue parts against their tables, held here once as data: ids, parameter
// ids and choice orders are stored in projects, so every field is compared.

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "effect_fixtures.h"
#include "render/effects/audio_effects.h"
#include "render/effects/core_effects.h"
#include "render/effects/effect_builders.h"
#include "render/effects/hash32.h"

namespace kd {
namespace {

// Compares the built effect catalogues field by field with tables of plain records. A row is
// matched by its position, and its flags are checked from its position too, so the order of the
// tables is part of what is tested. For each row, parametersOf gathers the expected parameters,
// from generatedParameters for two rule-based effects and from a table for the others, and
// expectParameters compares them in order. The later tests check how the audio rows sit in the
// full catalogue, which rows the visible list leaves out, and what the builder functions fill in
// by default.
struct RowRecord {
  const char* id;
  const char* name;
  const char* category;
  const char* description;
};

// The order counts: the test numbers these rows from 1 and derives the expected hidden, compositor
// and lut flags from the number. A row inserted in the middle shifts the numbers after it, so the
// conditions in the test must change with it.
const RowRecord kCoreRows[] = {
    {"brightness", "Brightness", "Color", "Adds or removes light evenly across all tones."},
    {"contrast", "Contrast", "Color", "Expands or compresses tones around mid grey."},
    {"saturation", "Saturation", "Color", "Scales colour intensity; -100% is monochrome."},
    {"exposure", "Exposure", "Color", "Photographic exposure in stops, applied in linear light."},
    {"temperature", "Temperature", "Color", "Warms (positive) or cools (negative) the image."},
    {"tint", "Tint", "Color", "Shifts between green (negative) and magenta (positive)."},
    {"highlights_shadows", "Highlights & Shadows", "Color", "Recovers highlights and lifts shadows."},
    {"color_correction", "Color Correction", "Color",
     "All basic corrections in one effect, applied in a fixed, documented order: exposure, white balance, "
     "contrast, highlights/shadows, brightness, saturation."},
    {"lift_gamma_gain", "Lift / Gamma / Gain", "Color",
     "Primary colour grading: lift moves shadows, gamma midtones, gain highlights; per channel."},
    {"curves", "Curves", "Color",
     "Tone curves through five control points (0, 25, 50, 75, 100%) for master and each channel."},
    {"color_wheels", "Color Wheels", "Color",
     "Tints shadows, midtones and highlights towards a hue (0° red, 120° green, 240° blue)."},
    {"lut", "LUT", "Color", "Applies a 3D .cube lookup table. Kadrelino does not bundle LUTs; import your own."},
    {"blur", "Blur", "Blur & Sharpen", "Gaussian-like blur (three box passes)."},
    {"sharpen", "Sharpen", "Blur & Sharpen", "Unsharp mask."},
    {"denoise", "Video Denoise", "Blur & Sharpen",
     "Smooths the picture noise of dark or high-ISO footage and keeps edges sharp."},
    {"vignette", "Vignette", "Stylize", "Darkens (or lightens, when negative) the frame edges."},
    {"opacity", "Opacity", "Stylize", "Multiplies the clip's opacity (in addition to the clip transform)."},
    {"drop_shadow", "Drop Shadow", "Stylize", "Casts a soft shadow of the clip's shape behind it."},
    {"blur_fill", "Blurred Background", "Stylize",
     "Fills the frame behind the clip with a blurred, enlarged copy of it: a landscape video in a vertical frame "
     "without black bars."},
    {"corner_pin", "Corner Pin", "Transform",
     "Moves the clip's four corners one by one: the picture is drawn in perspective between them, for example "
     "onto a screen or a sign in the video. Each corner can move over time with keyframes."},
    {"movement_blur", "Blur on Movement", "Blur & Sharpen",
     "Blurs the clip along its own movement within each frame, as a camera does: keyframes, Auto Reframe and "
     "zoom pulses look smooth. A clip that stands still stays sharp."},
    {"crop", "Crop", "Transform", "Crops each edge by a percentage of the frame, with optional feathering."},
    {"view360", "360° View", "Transform",
     "Shows a 360° video (equirectangular, as Insta360 and GoPro export it) as a normal picture that fills the "
     "frame; turn, tilt and the field of view can change over the clip with keyframes."},
    {"transform", "Transform", "Transform",
     "Moves, scales and rotates the image inside the clip's frame; stacks with other effects."},
};

// The effect field is the key that joins a parameter to its row. Limits, default and step are in
// stored units, and displayScale turns them into the shown ones: the saturation amount runs from
// -1 to 1 with scale 100, which gives the -100% its description mentions.
struct ParameterRecord {
  const char* effect;
  const char* id;
  const char* label;
  const char* unit;
  double min, max, defaultValue, step, displayScale;
};

// Without the generated lift_gamma_gain and curves parameters, which follow from their rules below.
const ParameterRecord kCoreParameters[] = {
    {"brightness", "amount", "Brightness", "%", -1, 1, 0, 0.01, 100},
    {"contrast", "amount", "Contrast", "%", -1, 1, 0, 0.01, 100},
    {"saturation", "amount", "Saturation", "%", -1, 1, 0, 0.01, 100},
    {"exposure", "stops", "Exposure", "EV", -4, 4, 0, 0.05, 1},
    {"temperature", "amount", "Temperature", "%", -1, 1, 0, 0.01, 100},
    {"tint", "amount", "Tint", "%", -1, 1, 0, 0.01, 100},
    {"highlights_shadows", "highlights", "Highlights", "%", -1, 1, 0, 0.01, 100},
    {"highlights_shadows", "shadows", "Shadows", "%", -1, 1, 0, 0.01, 100},
    {"color_correction", "exposure", "Exposure", "EV", -4, 4, 0, 0.05, 1},
    {"color_correction", "temperature", "Temperature", "%", -1, 1, 0, 0.01, 100},
    {"color_correction", "tint", "Tint", "%", -1, 1, 0, 0.01, 100},
    {"color_correction", "contrast", "Contrast", "%", -1, 1, 0, 0.01, 100},
    {"color_correction", "highlights", "Highlights", "%", -1, 1, 0, 0.01, 100},
    {"color_correction", "shadows", "Shadows", "%", -1, 1, 0, 0.01, 100},
    {"color_correction", "brightness", "Brightness", "%", -1, 1, 0, 0.01, 100},
    {"color_correction", "saturation", "Saturation", "%", -1, 1, 0, 0.01, 100},
    {"color_wheels", "shadowsHue", "Shadows hue", "°", 0, 360, 210, 1, 1},
    {"color_wheels", "shadowsAmount", "Shadows amount", "%", 0, 1, 0, 0.01, 100},
    {"color_wheels", "midHue", "Midtones hue", "°", 0, 360, 30, 1, 1},
    {"color_wheels", "midAmount", "Midtones amount", "%", 0, 1, 0, 0.01, 100},
    {"color_wheels", "highHue", "Highlights hue", "°", 0, 360, 40, 1, 1},
    {"color_wheels", "highAmount", "Highlights amount", "%", 0, 1, 0, 0.01, 100},
    {"lut", "file", "LUT file", "", 0, 1, 0, 0.01, 1},
    {"lut", "mix", "Mix", "%", 0, 1, 1, 0.01, 100},
    {"blur", "radius", "Radius", "px", 0, 200, 8, 0.5, 1},
    {"sharpen", "amount", "Amount", "", 0, 3, 0.8, 0.05, 1},
    {"sharpen", "radius", "Radius", "px", 0.5, 10, 1.5, 0.1, 1},
    {"denoise", "luma", "Strength", "%", 0, 1, 0.4, 0.01, 100},
    {"denoise", "chroma", "Color Noise", "%", 0, 1, 0.6, 0.01, 100},
    {"vignette", "amount", "Amount", "%", -1, 1, 0.5, 0.01, 100},
    {"vignette", "size", "Size", "%", 0, 1, 0.5, 0.01, 100},
    {"vignette", "softness", "Softness", "%", 0, 1, 0.5, 0.01, 100},
    {"opacity", "amount", "Opacity", "%", 0, 1, 1, 0.01, 100},
    {"drop_shadow", "distance", "Distance", "px", 0, 200, 12, 0.5, 1},
    {"drop_shadow", "angle", "Angle", "°", 0, 360, 135, 1, 1},
    {"drop_shadow", "blur", "Softness", "px", 0, 100, 10, 0.5, 1},
    {"drop_shadow", "opacity", "Opacity", "%", 0, 1, 0.6, 0.01, 100},
    {"blur_fill", "radius", "Blur", "px", 0, 200, 60, 1, 1},
    {"blur_fill", "dim", "Darken", "%", 0, 1, 0.2, 0.01, 100},
    {"corner_pin", "tlX", "Top left X", "px", -4000, 4000, 0, 1, 1},
    {"corner_pin", "tlY", "Top left Y", "px", -4000, 4000, 0, 1, 1},
    {"corner_pin", "trX", "Top right X", "px", -4000, 4000, 0, 1, 1},
    {"corner_pin", "trY", "Top right Y", "px", -4000, 4000, 0, 1, 1},
    {"corner_pin", "brX", "Bottom right X", "px", -4000, 4000, 0, 1, 1},
    {"corner_pin", "brY", "Bottom right Y", "px", -4000, 4000, 0, 1, 1},
    {"corner_pin", "blX", "Bottom left X", "px", -4000, 4000, 0, 1, 1},
    {"corner_pin", "blY", "Bottom left Y", "px", -4000, 4000, 0, 1, 1},
    {"movement_blur", "amount", "Strength", "%", 0, 1, 0.5, 0.01, 100},
    {"crop", "left", "Left", "%", 0, 1, 0, 0.005, 100},
    {"crop", "right", "Right", "%", 0, 1, 0, 0.005, 100},
    {"crop", "top", "Top", "%", 0, 1, 0, 0.005, 100},
    {"crop", "bottom", "Bottom", "%", 0, 1, 0, 0.005, 100},
    {"crop", "feather", "Feather", "px", 0, 100, 0, 0.5, 1},
    {"view360", "turn", "Turn", "°", -180, 180, 0, 0.5, 1},
    {"view360", "tilt", "Tilt", "°", -90, 90, 0, 0.5, 1},
    {"view360", "roll", "Roll", "°", -180, 180, 0, 0.5, 1},
    {"view360", "fov", "Field of view", "°", 30, 150, 90, 0.5, 1},
    {"transform", "positionX", "Position X", "px", -4000, 4000, 0, 1, 1},
    {"transform", "positionY", "Position Y", "px", -4000, 4000, 0, 1, 1},
    {"transform", "scale", "Scale", "%", 0, 5, 1, 0.01, 100},
    {"transform", "rotation", "Rotation", "°", -360, 360, 0, 0.5, 1},
};

// These are the leading rows of the audio catalogue, in order. The voice rows that come after them
// are not listed, so a new row placed among these must be added here at the same position.
const RowRecord kAudioRows[] = {
    {"audio.gain", "Gain", "Audio", "Boosts or cuts the level."},
    {"audio.eq3", "3-Band EQ", "Audio", "Low shelf, peaking mid and high shelf (RBJ biquads)."},
    {"audio.compressor", "Compressor", "Audio", "Feed-forward peak compressor with makeup gain."},
    {"audio.limiter", "Limiter", "Audio", "Look-ahead-free peak limiter that keeps the signal under the ceiling."},
    {"audio.denoise", "Noise Reduction", "Audio",
     "Learns steady background noise (hiss, hum, room tone, wind) and removes it while keeping voices."},
    {"audio.noisegate", "Noise Gate", "Audio",
     "Silences the signal while it stays below the threshold (reduces background noise between phrases)."},
    {"audio.highpass", "High-Pass Filter", "Audio", "Removes rumble below the cutoff."},
};

// The order within one effect must be that of its definition, because the comparison goes by
// index. The seven entries of audio.eq3, for example, run from low through mid to high.
const ParameterRecord kAudioParameters[] = {
    {"audio.gain", "gainDb", "Gain", "dB", -40, 24, 0, 0.5, 1},
    {"audio.eq3", "lowDb", "Low", "dB", -18, 18, 0, 0.5, 1},
    {"audio.eq3", "lowFreq", "Low freq", "Hz", 40, 500, 120, 1, 1},
    {"audio.eq3", "midDb", "Mid", "dB", -18, 18, 0, 0.5, 1},
    {"audio.eq3", "midFreq", "Mid freq", "Hz", 200, 6000, 1000, 10, 1},
    {"audio.eq3", "midQ", "Mid Q", "", 0.3, 6, 0.9, 0.05, 1},
    {"audio.eq3", "highDb", "High", "dB", -18, 18, 0, 0.5, 1},
    {"audio.eq3", "highFreq", "High freq", "Hz", 1500, 16000, 6000, 50, 1},
    {"audio.compressor", "threshold", "Threshold", "dB", -60, 0, -18, 0.5, 1},
    {"audio.compressor", "ratio", "Ratio", ":1", 1, 20, 3, 0.1, 1},
    {"audio.compressor", "attack", "Attack", "ms", 0.1, 200, 10, 0.1, 1},
    {"audio.compressor", "release", "Release", "ms", 5, 2000, 120, 1, 1},
    {"audio.compressor", "makeup", "Makeup", "dB", 0, 24, 0, 0.5, 1},
    {"audio.limiter", "ceiling", "Ceiling", "dB", -12, 0, -1, 0.1, 1},
    {"audio.limiter", "release", "Release", "ms", 5, 1000, 80, 1, 1},
    {"audio.denoise", "strength", "Strength", "%", 0, 1, 0.75, 0.01, 100},
    {"audio.denoise", "floor", "Max reduction", "dB", -40, 0, -20, 0.5, 1},
    {"audio.noisegate", "threshold", "Threshold", "dB", -80, -10, -45, 0.5, 1},
    {"audio.noisegate", "attack", "Attack", "ms", 0.5, 50, 2, 0.1, 1},
    {"audio.noisegate", "release", "Release", "ms", 10, 1000, 150, 1, 1},
    {"audio.noisegate", "reduction", "Reduction", "dB", -80, 0, -40, 0.5, 1},
    {"audio.highpass", "freq", "Cutoff", "Hz", 20, 1000, 80, 1, 1},
};

// Builds the expected parameters of the two effects that follow a pattern: 3 groups of 4 for
// lift_gamma_gain, which makes 12, and 4 curves of 5 points for curves, which makes 20. Any other
// effect gives an empty list.
std::vector<ParameterRecord> generatedParameters(const char* effect) {
  std::vector<ParameterRecord> out;
  static std::vector<std::string> texts;  // keeps the generated ids and labels alive
  // The records hold raw pointers into these strings, and a growing vector would move its strings
  // and leave the pointers dangling, so the total must stay within the reserve. The vector is
  // static and is not cleared between calls. One call for each of the two effects adds 24 and 40
  // strings, an id and a label for each parameter.
  texts.reserve(1000);
  const auto keep = [](const std::string& s) {
    texts.push_back(s);
    return texts.back().c_str();
  };
  if (std::string(effect) == "lift_gamma_gain") {
    for (const std::string group : {"lift", "gamma", "gain"}) {
      // Makes the label from the id by raising its first letter, so "lift" becomes "Lift".
      const std::string name = std::string(1, char(std::toupper(group[0]))) + group.substr(1);
      const bool lift = group == "lift";
      // Lift is neutral at 0 and ranges evenly to both sides, while gamma and gain are neutral at
      // 1 and stay above zero.
      const double min = lift ? -0.5 : 0.2, max = lift ? 0.5 : 3.0, def = lift ? 0.0 : 1.0;
      // The master comes before its channels, so the ids run lift, liftR, liftG, liftB, then gamma
      // and so on.
      out.push_back({effect, keep(group), keep(name + " (master)"), "", min, max, def, 0.01, 1});
      for (const std::string c : {"R", "G", "B"})
        out.push_back({effect, keep(group + c), keep(name + " " + c), "", min, max, def, 0.01, 1});
    }
  } else if (std::string(effect) == "curves") {
    const char* prefixes[] = {"master", "r", "g", "b"};
    const char* names[] = {"Master", "Red", "Green", "Blue"};
    for (int curve = 0; curve < 4; ++curve) {
      for (int i = 0; i < 5; ++i) {
        // The digit counts quarters of the input range. Curve 1 with point 3 gives the id "r3",
        // the label "Red 75%" and the default 0.75. Each default equals its input position, so the
        // untouched curve is the diagonal.
        out.push_back({effect, keep(prefixes[curve] + std::to_string(i)),
                       keep(std::string(names[curve]) + " " + std::to_string(25 * i) + "%"), "", 0, 1, 0.25 * i,
                       0.01, 100});
      }
    }
  }
  return out;
}

// Compares position by position, so a swapped pair of parameters fails even when both exist. The
// size assertion returns from this function only: it keeps the loop inside both lists, and the
// caller goes on to its next check.
void expectParameters(const EffectDefinition& d, const std::vector<ParameterRecord>& expected) {
  SCOPED_TRACE(d.id.toStdString());
  ASSERT_EQ(d.parameters.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const EffectParameter& p = d.parameters[i];
    const ParameterRecord& e = expected[i];
    SCOPED_TRACE(e.id);
    // The texts are decoded as UTF-8 because some hold characters outside ASCII, such as the
    // degree sign among the units.
    EXPECT_EQ(p.id, QString::fromUtf8(e.id));
    EXPECT_EQ(p.label, QString::fromUtf8(e.label));
    EXPECT_EQ(p.unit, QString::fromUtf8(e.unit));
    EXPECT_DOUBLE_EQ(p.min, e.min);
    EXPECT_DOUBLE_EQ(p.max, e.max);
    EXPECT_DOUBLE_EQ(p.defaultValue, e.defaultValue);
    EXPECT_DOUBLE_EQ(p.step, e.step);
    EXPECT_DOUBLE_EQ(p.displayScale, e.displayScale);
    // In the tables only the LUT effect has a parameter called "file". It must be of the File
    // kind, carry a file filter and refuse keyframes. The other parameters must be numbers that
    // accept keyframes and have an empty filter.
    const bool file = p.id == QLatin1String("file");
    EXPECT_EQ(p.kind, file ? EffectParameter::File : EffectParameter::Number);
    EXPECT_EQ(p.keyframable, !file);
    EXPECT_TRUE(p.choices.isEmpty());
    EXPECT_EQ(p.fileFilter, file ? QStringLiteral("3D LUT (*.cube)") : QString());
  }
}

// Taking the table by reference to an array keeps its length, so one function serves the core and
// the audio table.
template <size_t N>
std::vector<ParameterRecord> parametersOf(const ParameterRecord (&table)[N], const char* effect) {
  // Generated parameters come first, but the tables have no entries for those two effects, so the
  // two sources do not mix within one effect. An effect missing from both would give an empty
  // list, and the size check would then fail for a definition that has parameters.
  std::vector<ParameterRecord> out = generatedParameters(effect);
  for (const ParameterRecord& p : table) {
    // Comparing through std::string compares the characters. Two const char pointers would compare
    // addresses.
    if (std::string(p.effect) == effect) out.push_back(p);
  }
  return out;
}

TEST(CoreEffectsCatalogue, RowsFlagsAndParametersMatchTheTable) {
  const EffectCatalogue rows = coreEffectsCatalogue();
  // Must stop the test on a mismatch, since the loop uses one index for both the rows and the
  // table.
  ASSERT_EQ(rows.size(), std::size(kCoreRows));
  for (size_t i = 0; i < rows.size(); ++i) {
    const EffectDefinition& d = rows[i];
    // Counts from 1, so the numbers in the conditions below are places in kCoreRows.
    const int number = int(i) + 1;
    SCOPED_TRACE(kCoreRows[i].id);
    EXPECT_EQ(d.id, QString::fromUtf8(kCoreRows[i].id));
    EXPECT_EQ(d.name, QString::fromUtf8(kCoreRows[i].name));
    EXPECT_EQ(d.category, QString::fromUtf8(kCoreRows[i].category));
    EXPECT_EQ(d.description, QString::fromUtf8(kCoreRows[i].description));
    EXPECT_EQ(d.kind, EffectDefinition::Video);
    EXPECT_EQ(d.origin, QStringLiteral("built-in"));
    EXPECT_FALSE(d.animatedPreview);
    EXPECT_FALSE(d.illustratedCard);
    // The first seven rows, brightness to highlights_shadows, are single corrections that
    // color_correction, row 8, also offers.
    EXPECT_EQ(d.hidden, number <= 7);
    // Rows 18 to 21 are drop_shadow, blur_fill, corner_pin and movement_blur. The compositor draws
    // them, so they must have no apply callable, and the remaining rows must have one.
    const bool drawn = number >= 18 && number <= 21;
    EXPECT_EQ(d.drawnByCompositor, drawn);
    EXPECT_EQ(bool(d.apply), !drawn);
    // Thirteen rows can describe themselves as colour steps: 1 to 11, blur (13) and vignette (16).
    // Row 12, the effect named "lut", is not among them and has only apply.
    EXPECT_EQ(bool(d.lut), number <= 11 || number == 13 || number == 16);
    expectParameters(d, parametersOf(kCoreParameters, kCoreRows[i].id));
  }
}

TEST(AudioEffectsCatalogue, SevenRowsOfItsOwnThenTheVoiceRows) {
  const EffectCatalogue rows = audioEffectsCatalogue();
  // Strictly greater, because at least one voice row has to follow the seven listed here.
  ASSERT_GT(rows.size(), std::size(kAudioRows));
  for (size_t i = 0; i < rows.size(); ++i) {
    const EffectDefinition& d = rows[i];
    SCOPED_TRACE(d.id.toStdString());
    EXPECT_EQ(d.kind, EffectDefinition::Audio);
    EXPECT_EQ(d.category, QStringLiteral("Audio"));
    // An audio row carries no picture callables, so both must be empty, unlike most core rows.
    EXPECT_FALSE(d.apply);
    EXPECT_FALSE(d.lut);
    EXPECT_FALSE(d.hidden);
    EXPECT_FALSE(d.drawnByCompositor);
    EXPECT_FALSE(d.animatedPreview);
    EXPECT_EQ(d.origin, QStringLiteral("built-in"));
    if (i < std::size(kAudioRows)) {
      EXPECT_EQ(d.id, QString::fromUtf8(kAudioRows[i].id));
      EXPECT_EQ(d.name, QString::fromUtf8(kAudioRows[i].name));
      EXPECT_EQ(d.description, QString::fromUtf8(kAudioRows[i].description));
      expectParameters(d, parametersOf(kAudioParameters, kAudioRows[i].id));
    } else {
      // Past the table only the prefix of the id is checked, besides the fields common to all
      // audio rows above.
      EXPECT_TRUE(d.id.startsWith(QStringLiteral("audio."))) << "voice rows follow";
    }
  }
  // One definition of each id.
  QStringList ids;
  for (const EffectDefinition& d : rows) ids << d.id;
  // removeDuplicates returns how many entries it dropped, so 0 means that no id occurs twice.
  EXPECT_EQ(ids.removeDuplicates(), 0);
}

TEST(EffectCatalogueBuild, AudioRowsEndTheCatalogueAndHiddenRowsStayOutOfTheLists) {
  const EffectCatalogue& catalogue = test::builtInEffects();
  const EffectCatalogue audio = audioEffectsCatalogue();
  // Keeps the unsigned subtraction below from wrapping round if the catalogue were shorter than
  // its audio part.
  ASSERT_GE(catalogue.size(), audio.size());
  const size_t first = catalogue.size() - audio.size();
  // Matches the tail of the catalogue with the audio part, id by id. With 100 rows of which 12 are
  // audio, the comparison would start at index 88.
  for (size_t i = 0; i < audio.size(); ++i) EXPECT_EQ(catalogue[first + i].id, audio[i].id);

  const auto visible = visibleEffectsOfKind(catalogue, EffectDefinition::Video);
  // Hidden means left out of the visible list only: findEffect must still return these rows,
  // because their ids can be stored in projects.
  for (const char* id : {"brightness", "contrast", "saturation", "exposure", "temperature", "tint",
                         "highlights_shadows"}) {
    EXPECT_TRUE(findEffect(catalogue, QString::fromLatin1(id)));
    EXPECT_TRUE(std::none_of(visible.begin(), visible.end(),
                             [id](const EffectDefinition* d) { return d->id == QLatin1String(id); }))
        << id;
  }
  // Shows that the list is not simply empty, in which case the none_of checks above would pass
  // without proving anything.
  EXPECT_TRUE(std::any_of(visible.begin(), visible.end(),
                          [](const EffectDefinition* d) { return d->id == QLatin1String("color_correction"); }));
  const auto highpass = findEffect(catalogue, QStringLiteral("audio.highpass"));
  // Stops here if the row is missing, before the lines below dereference the result.
  ASSERT_TRUE(highpass);
  ASSERT_EQ(highpass->parameters.size(), 1u);
  EXPECT_EQ(highpass->parameters[0].id, QStringLiteral("freq"));
  EXPECT_EQ(highpass->parameters[0].defaultValue, 80);
}

TEST(EffectBuilders, DefaultsOfTheBuilders) {
  const EffectParameter whole = wholeStepParameter("angle", "Angle", "°", 0, 360, 45);
  EXPECT_EQ(whole.step, 1.0);
  EXPECT_EQ(whole.displayScale, 1.0);
  EXPECT_TRUE(whole.keyframable);
  EXPECT_EQ(whole.kind, EffectParameter::Number);
  // The last argument is the display scale. The step is not passed, so 0.01 is the builder's own
  // default, against 1 for wholeStepParameter.
  const EffectParameter number = numberParameter("amount", "Amount", "%", 0, 1, 0.5, 100);
  EXPECT_EQ(number.step, 0.01);
  EXPECT_EQ(number.displayScale, 100.0);

  std::vector<EffectParameter> parameters{whole};
  // The parameters are moved in, so the list is afterwards read from the definition and not from
  // the local vector.
  EffectDefinition d = makeDefinition("x", "X", "Stylize", "An effect.", std::move(parameters),
                                      [](QImage&, const EffectValues&, const EffectContext&) {});
  EXPECT_EQ(d.origin, QStringLiteral("built-in"));
  EXPECT_EQ(d.kind, EffectDefinition::Video);
  EXPECT_FALSE(d.lut);
  EXPECT_FALSE(d.hidden);
  EXPECT_FALSE(d.drawnByCompositor);
  EXPECT_FALSE(d.animatedPreview);
  EXPECT_TRUE(d.apply);
  EXPECT_EQ(d.parameters.size(), 1u);
  // The trailing argument turns on the animated preview, and an empty apply callable and an empty
  // parameter list are accepted.
  EXPECT_TRUE(makeDefinition("y", "Y", "Glitch", "", {}, {}, true).animatedPreview);
}

TEST(Hash32, KnownValues) {
  // Checked by the compiler, so the function must stay usable in constant expressions.
  static_assert(hash32(1) == 0xED345605u);
  // Zero maps to itself, and this pins it.
  EXPECT_EQ(hash32(0), 0u);
  EXPECT_NE(hash32(2), hash32(1));
}

}  // namespace
}  // namespace kd
