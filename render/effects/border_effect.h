#pragma once

// The border part: the one row `border`, which rounds the corners of the visible part of a clip's
// picture (alpha above 16) and draws a coloured frame on its edge, as picture-in-picture and
// split-screen layouts put on clips. Corner radius relative to the visible part; frame width in
// sequence pixels times the output scale. QPainter on the calling thread; any thread; no state.

#include <QImage>
#include <QRgb>

#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {

EffectCatalogue borderEffectsCatalogue();

// The frame colour at a `color` index (rounded, clamped to the 11 named colours), opaque.
QRgb borderColour(double index);

void applyBorder(QImage& picture, const EffectValues& values, const EffectContext& context);

}  // namespace kd
