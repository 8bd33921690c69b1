#include "render/effects/built_in_effects.h"

#include "render/effect_catalogue.h"
#include "render/effects/audio_effects.h"
#include "render/effects/core_effects.h"

namespace kd {

void installBuiltInEffectParts() {
  setEffectCataloguePart(EffectCataloguePartSlot::Core, &coreEffectsCatalogue);
  setEffectCataloguePart(EffectCataloguePartSlot::Audio, &audioEffectsCatalogue);
}

}  // namespace kd
