#include "app/built_in_parts.h"

#include "ml/cutout/matte_store.h"
#include "ml/speech/speech_recognition.h"
#include "ml/voice/natural_voice_files.h"
#include "ml/voice/system_voices.h"
#include "record/capture_source.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "smart/motion/stabilize_effect.h"
#include "smart/tracking_effects.h"
#include "ui/platform_features.h"

namespace kd {

void installBuiltInParts() {
  installBuiltInEffectParts();
  setEffectCataloguePart(EffectCataloguePartSlot::Stabilize, &stabilizeEffectDefinition);
  setEffectCataloguePart(EffectCataloguePartSlot::AutoColor, &autoColorEffectDefinition);
  installCutoutMatteService();
  installBuiltInSpeechRecognition();
  // Record Screen is offered only where the screen can be grabbed (X11 with FFmpeg's grabber).
  setScreenCaptureAvailable(canCaptureScreen());
  // Voice from Text is offered when this copy has the natural voice or the system has voices.
  setVoiceFromTextAvailable(naturalVoiceAvailable() || systemVoicesAvailable());
}

}  // namespace kd
