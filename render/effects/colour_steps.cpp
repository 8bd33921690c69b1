/*
 * Builds, merges and runs lists of colour steps, where neighbouring table steps shrink to one and
 * each remaining step costs one call of its picture routine.
 */
#include "render/effects/colour_steps.h"

#include "render/blur.h"
#include "render/colour_tables.h"
#include "render/point_operations.h"
#include "render/vignette.h"

namespace kd {

EffectLutRecord wrapColorLut(const ChannelLuts& luts) {
  EffectLutRecord step;
  step.form = ColorStepTables;
  step.tables = luts;
  return step;
}

std::optional<std::vector<EffectLutRecord>> colorStepsFromLuts(const ChannelLuts& luts) {
  return std::vector<EffectLutRecord>{wrapColorLut(luts)};
}

// list and steps must be different vectors, since push_back may move the storage the loop is
// reading.
void appendColorSteps(std::vector<EffectLutRecord>& list, const std::vector<EffectLutRecord>& steps) {
  for (const EffectLutRecord& step : steps) {
    // Only the last entry can take the merge, as a step in between must keep its place: tables,
    // tables, saturation, tables becomes three steps.
    if (step.form == ColorStepTables && !list.empty() && list.back().form == ColorStepTables) {
      ChannelLuts& merged = list.back().tables;
      merged.red = composeLuts(merged.red, step.tables.red);
      merged.green = composeLuts(merged.green, step.tables.green);
      merged.blue = composeLuts(merged.blue, step.tables.blue);
      continue;
    }
    list.push_back(step);
  }
}

void applyColorSteps(QImage& picture, const std::vector<EffectLutRecord>& steps) {
  for (const EffectLutRecord& step : steps) {
    const auto& p = step.parameters;
    switch (step.form) {
      case ColorStepTables:
        applyChannelLuts(picture, step.tables);
        break;
      case ColorStepSaturation:
        // The step holds the factor 0 to 2, the routine takes the amount -1 to 1: 0.7 goes back to
        // about -0.3.
        adjustSaturation(picture, double(p[0]) - 1.0);
        break;
      case ColorStepHighlightsShadows:
        adjustHighlightsShadows(picture, p[0], p[1]);
        break;
      case ColorStepVignette:
        applyVignette(picture, p[0], p[1], p[2]);
        break;
      case ColorStepBlur:
        blurImage(picture, p[0]);
        break;
      default:
        break;
    }
  }
}

}  // namespace kd
