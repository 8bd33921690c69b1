/*
 * Resolves an instance's settings into plain numbers for one frame. The definition's parameter
 * list drives the work: each number starts as the stored value or the default, may be replaced
 * from its keyframe track, and is clamped last, so keyframes cannot leave the range either. Stored
 * ids the definition does not list are ignored.
 */
#include "render/effect_values.h"

#include <algorithm>
#include <cmath>

#include "model/clip.h"
#include "model/effect_instance.h"
#include "model/keyframes.h"

namespace kd {

double EffectValues::number(const QString& id, double fallback) const {
  const auto it = numbers.find(id);
  // A NaN or infinity counts as missing, so the caller gets its fallback.
  return it == numbers.end() || !std::isfinite(it->second) ? fallback : it->second;
}

QString EffectValues::string(const QString& id) const {
  const auto it = strings.find(id);
  return it == strings.end() ? QString() : it->second;
}

EffectValues effectValuesAt(const EffectCatalogue& catalogue, const Clip& clip,
                            const EffectInstance& instance, double frame) {
  EffectValues values;
  values.strings = instance.strings;
  const EffectDefinition* definition = findEffect(catalogue, instance.type);
  if (!definition) return values;
  for (const EffectParameter& parameter : definition->parameters) {
    if (parameter.kind == EffectParameter::File) continue;
    const auto stored = instance.params.find(parameter.id);
    double v = stored == instance.params.end() ? parameter.defaultValue : stored->second;
    if (parameter.keyframable && !clip.keyframes.empty()) {
      v = evaluateAnimatedValue(clip.keyframes, effectParamId(instance.id, parameter.id), v, frame);
    }
    // Ordering the ends keeps the clamp valid when a definition gives min above max: with 1 and 0
    // the range is still 0..1, and 1.4 becomes 1.
    const double lo = std::min(parameter.min, parameter.max);
    const double hi = std::max(parameter.min, parameter.max);
    // A NaN from a damaged project falls back to the default rather than reaching a kernel.
    if (std::isnan(v)) v = parameter.defaultValue;
    // The negated test also sends a NaN default to lo.
    if (!(v >= lo)) v = lo;
    if (v > hi) v = hi;
    values.numbers[parameter.id] = v;
  }
  return values;
}

std::map<QString, double> defaultEffectValues(const EffectCatalogue& catalogue, const QString& effectId) {
  std::map<QString, double> defaults;
  const EffectDefinition* definition = findEffect(catalogue, effectId);
  if (!definition) return defaults;
  for (const EffectParameter& parameter : definition->parameters) {
    if (parameter.kind != EffectParameter::File) defaults[parameter.id] = parameter.defaultValue;
  }
  return defaults;
}

}  // namespace kd
