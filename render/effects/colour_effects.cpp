/*
 * Renders the colour rows, once straight on a picture and once as a list of colour steps that can
 * be folded with those of other effects. A builder turns a row's values into one lookup table per
 * channel, and two templates make both callables from that builder, so the two paths share their
 * numbers. Saturation and highlights/shadows are not table operations here and have their own
 * pairs of functions. Color correction chains all of these in a fixed order, written out in both
 * of its functions, which must change together. A constant table maps row ids to the callables,
 * and nothing here keeps state between calls.
 */
#include "render/effects/colour_effects.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "render/colour_tables.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/colour_steps.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

using Steps = std::optional<std::vector<EffectLutRecord>>;
using LutsOf = ChannelLuts (*)(const EffectValues&);

double number(const EffectValues& values, const char* id) {
  return values.number(QString::fromLatin1(id));
}

// With one table for all three channels, a grey pixel stays grey.
ChannelLuts same(const ChannelLut& table) {
  return {table, table, table};
}

ChannelLuts brightnessTables(const EffectValues& v) {
  return same(brightnessLut(number(v, "amount")));
}
ChannelLuts contrastTables(const EffectValues& v) {
  return same(contrastLut(number(v, "amount")));
}
ChannelLuts exposureTables(const EffectValues& v) {
  return same(exposureLut(number(v, "stops")));
}
// Temperature and tint are the two arguments of one routine, each row leaving the other at 0.
// Color correction passes both at once.
ChannelLuts temperatureTables(const EffectValues& v) {
  return whiteBalanceLuts(number(v, "amount"), 0.0);
}
ChannelLuts tintTables(const EffectValues& v) {
  return whiteBalanceLuts(0.0, number(v, "amount"));
}

// The master and channel values combine before the table is built: lift adds, gamma and gain
// multiply. Lift 0.1 with liftR 0.05 gives red 0.15; gamma 1.2 with gammaR 1.5 gives 1.8. A
// channel value is therefore neutral at 0 for lift and at 1 for the other two.
ChannelLuts liftGammaGainTables(const EffectValues& v) {
  const double lift = number(v, "lift"), gamma = number(v, "gamma"), gain = number(v, "gain");
  const auto channel = [&](const char* letter) {
    const QString c = QString::fromLatin1(letter);
    return liftGammaGainLut(lift + v.number(QStringLiteral("lift") + c), gamma * v.number(QStringLiteral("gamma") + c),
                            gain * v.number(QStringLiteral("gain") + c));
  };
  return {channel("R"), channel("G"), channel("B")};
}

ChannelLuts curvesTables(const EffectValues& v) {
  // The master curve acts first, each channel's curve on its result.
  const ChannelLut master = channelCurve(v, QStringLiteral("master"));
  // composeLuts applies its first argument first, so swapping the arguments would run the channel
  // curve before the master curve.
  return {composeLuts(master, channelCurve(v, QStringLiteral("r"))),
          composeLuts(master, channelCurve(v, QStringLiteral("g"))),
          composeLuts(master, channelCurve(v, QStringLiteral("b")))};
}

// Reduces the three wheels to lift, gamma and gain per channel. With all amounts at 0 the offsets
// are 0, so lift is 0 and gamma and gain are 1, whatever the hues are.
ChannelLuts colourWheelsTables(const EffectValues& v) {
  struct Zone {
    const char* hue;
    const char* amount;
    double weight;
  };
  // The order is shadows, midtones, highlights: the rows of offsets are read by index below as
  // lift, gamma and gain. The weight is the largest offset a zone reaches at amount 1.
  static constexpr Zone kZones[3] = {
      {"shadowsHue", "shadowsAmount", 0.15}, {"midHue", "midAmount", 0.35}, {"highHue", "highAmount", 0.25}};
  // offsets[zone][channel]: the zone's amount along the hue, split over red, green and blue.
  double offsets[3][3];
  for (int z = 0; z < 3; ++z) {
    const double a = number(v, kZones[z].amount) * kZones[z].weight;
    const double h = number(v, kZones[z].hue) * std::numbers::pi / 180.0;
    // Red, green and blue sit at 0, 120 and 240 degrees, so the three offsets of a zone add up to
    // 0. Shadows at hue 0 and amount 1 give red 0.15 and green and blue -0.075 each.
    for (int c = 0; c < 3; ++c) offsets[z][c] = a * std::cos(h - c * 2.0 * std::numbers::pi / 3.0);
  }
  ChannelLut tables[3];
  // exp keeps gamma above 0 and turns opposite offsets into reciprocal factors: 0.35 gives about
  // 1.42, -0.35 about 0.70.
  for (int c = 0; c < 3; ++c)
    tables[c] = liftGammaGainLut(offsets[0][c], std::exp(offsets[1][c]), 1.0 + offsets[2][c]);
  return {tables[0], tables[1], tables[2]};
}

template <LutsOf tables>
void applyTables(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyChannelLuts(picture, tables(values));
}

// Takes the same builder as applyTables, so a change to a builder reaches both the direct and the
// folded path.
template <LutsOf tables>
Steps tableSteps(const EffectValues& values, const EffectContext&) {
  return colorStepsFromLuts(tables(values));
}

// The step stores a factor, not the amount: -0.3 becomes 0.7, and applyColorSteps subtracts the 1
// again.
EffectLutRecord saturationStep(double amount) {
  EffectLutRecord step;
  step.form = ColorStepSaturation;
  // The factor adjustSaturation uses for this amount.
  step.parameters[0] = float(clampFinite(amount, -1.0, 1.0) + 1.0);
  return step;
}

EffectLutRecord highlightsShadowsStep(double highlights, double shadows) {
  EffectLutRecord step;
  step.form = ColorStepHighlightsShadows;
  step.parameters[0] = float(clampFinite(highlights, -1.0, 1.0));
  step.parameters[1] = float(clampFinite(shadows, -1.0, 1.0));
  return step;
}

void applySaturation(QImage& picture, const EffectValues& values, const EffectContext&) {
  adjustSaturation(picture, number(values, "amount"));
}
Steps saturationSteps(const EffectValues& values, const EffectContext&) {
  return std::vector<EffectLutRecord>{saturationStep(number(values, "amount"))};
}

void applyHighlightsShadows(QImage& picture, const EffectValues& values, const EffectContext&) {
  adjustHighlightsShadows(picture, number(values, "highlights"), number(values, "shadows"));
}
Steps highlightsShadowsSteps(const EffectValues& values, const EffectContext&) {
  return std::vector<EffectLutRecord>{highlightsShadowsStep(number(values, "highlights"), number(values, "shadows"))};
}

// Exposure acts first, then contrast.
ChannelLut exposureContrast(const EffectValues& v) {
  return composeLuts(exposureLut(number(v, "exposure")), contrastLut(number(v, "contrast")));
}

// The fixed order: white balance, exposure and contrast (always, even at neutral values),
// highlights and shadows, brightness, saturation; each optional pass only when its values are not 0.
void applyColorCorrection(QImage& picture, const EffectValues& v, const EffectContext&) {
  const double temperature = number(v, "temperature"), tint = number(v, "tint");
  const double highlights = number(v, "highlights"), shadows = number(v, "shadows");
  const double brightness = number(v, "brightness"), saturation = number(v, "saturation");
  const ChannelLut table = exposureContrast(v);
  ChannelLuts first = same(table);
  if (temperature != 0.0 || tint != 0.0) {
    // White balance and then exposure and contrast in one pass of composed tables, as folding merges
    // the two: two passes would round a partly transparent pixel's colour in between.
    const ChannelLuts balance = whiteBalanceLuts(temperature, tint);
    first = {composeLuts(balance.red, table), composeLuts(balance.green, table), composeLuts(balance.blue, table)};
  }
  // Highlights and shadows come between the first tables and brightness and are not tables
  // themselves. When they run, brightness can't join the first pass and needs its own walk after
  // them.
  const bool lift = highlights != 0.0 || shadows != 0.0;
  if (brightness != 0.0 && !lift) {
    // The brightness pass straight after the first: both in one walk over the picture.
    applyChannelLutsThen(picture, first, same(brightnessLut(brightness)));
  } else {
    applyChannelLuts(picture, first);
    if (lift) adjustHighlightsShadows(picture, highlights, shadows);
    if (brightness != 0.0) applyChannelLuts(picture, same(brightnessLut(brightness)));
  }
  if (saturation != 0.0) adjustSaturation(picture, saturation);
}

// Mirrors the order and the conditions of applyColorCorrection. The exposure and contrast step is
// added unconditionally, so the list is never empty. White balance stays a separate step, as
// appendColorSteps composes neighbouring tables: with only temperature and saturation set, three
// steps come out and fold to two.
Steps colorCorrectionSteps(const EffectValues& v, const EffectContext&) {
  const double temperature = number(v, "temperature"), tint = number(v, "tint");
  const double highlights = number(v, "highlights"), shadows = number(v, "shadows");
  const double brightness = number(v, "brightness"), saturation = number(v, "saturation");
  std::vector<EffectLutRecord> steps;
  if (temperature != 0.0 || tint != 0.0) steps.push_back(wrapColorLut(whiteBalanceLuts(temperature, tint)));
  steps.push_back(wrapColorLut(same(exposureContrast(v))));
  if (highlights != 0.0 || shadows != 0.0) steps.push_back(highlightsShadowsStep(highlights, shadows));
  if (brightness != 0.0) steps.push_back(wrapColorLut(same(brightnessLut(brightness))));
  if (saturation != 0.0) steps.push_back(saturationStep(saturation));
  return steps;
}

struct ColourRow {
  const char* id;
  void (*apply)(QImage&, const EffectValues&, const EffectContext&);
  Steps (*lut)(const EffectValues&, const EffectContext&);
};

// The ids must match those coreEffectsCatalogue passes to appendColourRow. Each line must name the
// same builder twice, or the direct and the folded result of that row would differ.
constexpr ColourRow kRows[] = {
    {"brightness", &applyTables<brightnessTables>, &tableSteps<brightnessTables>},
    {"contrast", &applyTables<contrastTables>, &tableSteps<contrastTables>},
    {"saturation", &applySaturation, &saturationSteps},
    {"exposure", &applyTables<exposureTables>, &tableSteps<exposureTables>},
    {"temperature", &applyTables<temperatureTables>, &tableSteps<temperatureTables>},
    {"tint", &applyTables<tintTables>, &tableSteps<tintTables>},
    {"highlights_shadows", &applyHighlightsShadows, &highlightsShadowsSteps},
    {"color_correction", &applyColorCorrection, &colorCorrectionSteps},
    {"lift_gamma_gain", &applyTables<liftGammaGainTables>, &tableSteps<liftGammaGainTables>},
    {"curves", &applyTables<curvesTables>, &tableSteps<curvesTables>},
    {"color_wheels", &applyTables<colourWheelsTables>, &tableSteps<colourWheelsTables>},
};

// The match is exact, including case. The pointer refers to the constant table and stays valid for
// the whole run.
const ColourRow* colourRow(const QString& id) {
  for (const ColourRow& row : kRows) {
    if (id == QLatin1String(row.id)) return &row;
  }
  return nullptr;
}

}  // namespace

EffectApply colourEffectApply(const QString& id) {
  const ColourRow* row = colourRow(id);
  return row ? EffectApply(row->apply) : EffectApply();
}

EffectLut colourEffectLut(const QString& id) {
  const ColourRow* row = colourRow(id);
  return row ? EffectLut(row->lut) : EffectLut();
}

// Indices 0 to 4 are the points at 0, 25, 50, 75 and 100% input, so "master2" is the master
// curve's output at mid input. The ids must stay as curvesParameters builds them.
ChannelLut channelCurve(const EffectValues& values, const QString& prefix) {
  double y[5];
  for (int i = 0; i < 5; ++i) y[i] = values.number(prefix + QString::number(i));
  return curveLut(y[0], y[1], y[2], y[3], y[4]);
}

}  // namespace kd
