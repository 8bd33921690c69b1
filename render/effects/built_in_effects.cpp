/*
 * Connects the built-in effect libraries to the catalogue by handing over their part functions. It
 * has to run before the first effectCatalogue() call, as parts installed later no longer reach the
 * built catalogue.
 */
#include "render/effects/built_in_effects.h"

#include "render/effect_catalogue.h"
#include "render/effects/audio_effects.h"
#include "render/effects/border_effect.h"
#include "render/effects/core_effects.h"
#include "render/effects/hsl_effect.h"
#include "render/effects/keying_effects.h"
#include "render/effects/look_effects.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/stylize_effects.h"
#include "render/effects/weather_effects.h"


namespace kd {

// The order of these calls has no effect on the catalogue, which follows the slot enum: Pack1 is
// installed second here but registered after Weather. The Stabilize and AutoColor slots are not
// filled here and add nothing unless installed elsewhere.
void installBuiltInEffectParts() {
  setEffectCataloguePart(EffectCataloguePartSlot::Core, &coreEffectsCatalogue);
  setEffectCataloguePart(EffectCataloguePartSlot::Pack1, &effectPack1);
  setEffectCataloguePart(EffectCataloguePartSlot::Pack2, &effectPack2);
  setEffectCataloguePart(EffectCataloguePartSlot::Pack3, &effectPack3);
  setEffectCataloguePart(EffectCataloguePartSlot::Stylize, &stylizeEffectsCatalogue);
  setEffectCataloguePart(EffectCataloguePartSlot::Keying, &keyingEffectsCatalogue);
  setEffectCataloguePart(EffectCataloguePartSlot::Hsl, &hslEffectDefinition);
  setEffectCataloguePart(EffectCataloguePartSlot::Looks, &looksEffectsCatalogue);
  setEffectCataloguePart(EffectCataloguePartSlot::Weather, &weatherEffectsCatalogue);
  setEffectCataloguePart(EffectCataloguePartSlot::Border, &borderEffectsCatalogue);
  setEffectCataloguePart(EffectCataloguePartSlot::Pack4, &effectPack4);
  setEffectCataloguePart(EffectCataloguePartSlot::Audio, &audioEffectsCatalogue);
}

}  // namespace kd
