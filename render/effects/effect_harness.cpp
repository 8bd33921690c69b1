/*
 * Turns textual settings into effect values and applies one catalogue row to a picture.
 * runEffectRow first has effectHarnessValues look up the row and parse the settings, then builds a
 * context and calls the row's apply. Both stop at the first failure, which comes before the
 * picture is touched.
 */
#include "render/effects/effect_harness.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "render/effect_context.h"
#include "render/effect_problems.h"
#include "render/point_operations.h"

namespace kd {

namespace {

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

// Settings apply in order over the defaults, so a repeated id keeps its last value. A failure
// midway leaves values partly filled.
bool effectHarnessValues(const EffectCatalogue& catalogue, const EffectHarnessRun& run, EffectValues& values,
                         QString* error) {
  const EffectDefinition* definition = findEffect(catalogue, run.effectId);
  if (!definition) return fail(error, tr("There is no effect \"%1\".").arg(run.effectId));
  values = {};
  values.numbers = defaultEffectValues(catalogue, run.effectId);
  for (const auto& [id, text] : run.settings) {
    const auto parameter = std::find_if(definition->parameters.begin(), definition->parameters.end(),
                                        [&id](const EffectParameter& p) { return p.id == id; });
    if (parameter == definition->parameters.end())
      return fail(error, tr("The effect \"%1\" has no setting \"%2\".").arg(run.effectId, id));
    // File settings stay text and go in unchecked, ahead of the number parsing that would reject a
    // path.
    if (parameter->kind == EffectParameter::File) {
      values.strings[id] = text;
      continue;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return fail(error, tr("\"%1\" is not a number for \"%2\".").arg(text, id));
    // std::clamp needs its bounds in order, so a parameter whose min exceeds its max has them
    // swapped: 10 and 0 clamp 12 to 10.
    values.numbers[id] = std::clamp(v, std::min(parameter->min, parameter->max), std::max(parameter->min, parameter->max));
  }
  return true;
}

bool runEffectRow(const EffectCatalogue& catalogue, const EffectHarnessRun& run, QImage& picture, QString* error,
                  QStringList* problems) {
  EffectValues values;
  if (!effectHarnessValues(catalogue, run, values, error)) return false;
  // Not null: effectHarnessValues has just found the same id.
  const EffectDefinition* definition = findEffect(catalogue, run.effectId);
  if (!definition->apply) return fail(error, tr("The effect \"%1\" does not draw by itself.").arg(run.effectId));
  EffectContext context;
  context.scale = run.scale;
  context.time = run.time;
  context.frameRate = FrameRate{30, 1};
  context.sourceTimeUs = -1.0;
  toPremultipliedArgb(picture);
  // Named so that it lives until after apply; a temporary would end before the row runs.
  const EffectProblemScope scope(problems);
  definition->apply(picture, values, context);
  toPremultipliedArgb(picture);
  return true;
}

}  // namespace kd
