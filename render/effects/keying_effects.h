#pragma once

// The keying part: the one row `chroma_key`, the green-screen keyer with a soft edge, spill
// removal and a matte view. Its texts pass kd::tr here and again when the catalogue builder
// registers the row. The keyer changes a premultiplied ARGB32 picture in place in row bands and
// never raises a pixel's alpha. Any thread; no state; nothing fails.

#include <QImage>

#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

EffectCatalogue keyingEffectsCatalogue();

void applyChromaKey(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
