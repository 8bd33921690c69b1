#pragma once

// The values of one effect instance at one frame: every non-file parameter of its definition,
// filled with defaults, following keyframe tracks and clamped to the parameter's range.
// Pure functions over immutable arguments and the fixed catalogue; any thread.

#include <QString>

#include <map>

#include "render/effect_catalogue.h"

namespace kd {

struct Clip;
struct EffectInstance;

struct EffectValues {
  // Parameter id to value for every parameter that is not a file parameter. Keys compare as
  // QString does: by UTF-16 code unit, case-sensitive.
  std::map<QString, double> numbers;
  // The instance's string settings unchanged (file paths of file parameters, e.g. the LUT file).
  std::map<QString, QString> strings;

  // numbers[id], or fallback when absent or not finite.
  double number(const QString& id, double fallback = 0.0) const;
  // strings[id], or an empty text.
  QString string(const QString& id) const;
};

// The instance's values at frame (the clip's animation frame, relative to its start, at which
// keyframe tracks "fx.<instance>.<param>" are read). An instance whose effect is not in the
// catalogue gives empty numbers and its strings.
EffectValues effectValuesAt(const EffectCatalogue& catalogue, const Clip& clip,
                            const EffectInstance& instance, double frame);

// Parameter id to default value (unclamped) of every non-file parameter of the effect; empty
// for an id that is not in the catalogue.
std::map<QString, double> defaultEffectValues(const EffectCatalogue& catalogue, const QString& effectId);

}  // namespace kd
