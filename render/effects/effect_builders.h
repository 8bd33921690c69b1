#pragma once

// Builders the catalogue parts share, beside the renderer's numberParameter, choiceParameter and
// fileParameter (render/effect_catalogue.h). A part makes each row with makeDefinition, pushes it,
// then sets on back() what the builder leaves at its default (lut, hidden, drawnByCompositor).
// Pure functions; any thread.

#include <QString>

#include <vector>

#include "render/effect_catalogue.h"

namespace kd {

// A number parameter with step 1 and display scale 1, keyframable: angles in degrees, whole pixels.
EffectParameter wholeStepParameter(const QString& id, const QString& label, const QString& unit, double min,
                                   double max, double defaultValue);

// A video row of origin "built-in": not drawn by the compositor, no lut callable, not hidden, no
// illustrated card; animatedPreview as given (the library card plays the effect over time).
EffectDefinition makeDefinition(const QString& id, const QString& name, const QString& category,
                                const QString& description, std::vector<EffectParameter>&& parameters,
                                EffectApply&& apply, bool animatedPreview = false);

}  // namespace kd
