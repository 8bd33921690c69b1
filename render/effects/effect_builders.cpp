/*
 * Builds catalogue entries by value: a parameter through numberParameter, a row by filling a fresh
 * EffectDefinition.
 */
#include "render/effects/effect_builders.h"

namespace kd {

EffectParameter wholeStepParameter(const QString& id, const QString& label, const QString& unit, double min,
                                   double max, double defaultValue) {
  return numberParameter(id, label, unit, min, max, defaultValue, 1.0, 1.0);
}

EffectDefinition makeDefinition(const QString& id, const QString& name, const QString& category,
                                const QString& description, std::vector<EffectParameter>&& parameters,
                                EffectApply&& apply, bool animatedPreview) {
  // Fields not assigned below keep the struct's own defaults, so changing a default there changes
  // the rows built here.
  EffectDefinition d;
  d.id = id;
  d.name = name;
  d.category = category;
  d.description = description;
  d.kind = EffectDefinition::Video;
  // The caller's vector and callable are moved from and must not be read afterwards.
  d.parameters = std::move(parameters);
  d.apply = std::move(apply);
  d.animatedPreview = animatedPreview;
  return d;
}

}  // namespace kd
