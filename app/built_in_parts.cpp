#include "app/built_in_parts.h"

#include "ml/cutout/matte_store.h"
#include "ml/speech/speech_recognition.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "smart/tracking_effects.h"

namespace kd {

void installBuiltInParts() {
  installBuiltInEffectParts();
  setEffectCataloguePart(EffectCataloguePartSlot::Stabilize, &stabilizeEffectDefinition);
  setEffectCataloguePart(EffectCataloguePartSlot::AutoColor, &autoColorEffectDefinition);
  installCutoutMatteService();
  installBuiltInSpeechRecognition();
}

}  // namespace kd
