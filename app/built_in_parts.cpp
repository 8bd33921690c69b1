#include "app/built_in_parts.h"

#include "audio/voice_effects.h"
#include "ml/cutout/matte_store.h"
#include "render/effect_catalogue.h"
#include "smart/tracking_effects.h"

namespace kd {

void installBuiltInParts() {
  setEffectCataloguePart(EffectCataloguePartSlot::Stabilize, &stabilizeEffectDefinition);
  setEffectCataloguePart(EffectCataloguePartSlot::AutoColor, &autoColorEffectDefinition);
  setEffectCataloguePart(EffectCataloguePartSlot::Audio, &voiceAndNoiseEffectDefinitions);
  installCutoutMatteService();
}

}  // namespace kd
