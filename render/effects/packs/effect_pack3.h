#pragma once

// Effect pack 3: eight stylized rows. effectPack3 returns them in catalogue order. Impact Frames,
// Liquid Chrome and Holo Foil render here; the other five rows (topo_lines, paper_cutout,
// replay_cam, security_cam, code_rain) carry their parameters but, until their renderers exist,
// only convert the picture to premultiplied ARGB32 and leave it as it is. Callables keep no state
// and may run on several threads at once; pixel passes run in row bands on the effects pool.

#include <QImage>

#include <vector>

#include "render/effect_catalogue.h"

namespace kd {

struct EffectValues;
struct EffectContext;

EffectCatalogue effectPack3();

void applyImpactFrames(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyLiquidChrome(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyHoloFoil(QImage& picture, const EffectValues& values, const EffectContext& context);

// The Rec. 709 luma (0..1) of the straight colour of a copy of the picture blurred with
// blurImageFast at radius, row-major; 0 where the blurred pixel is clear. The picture (any
// format) is not changed.
std::vector<float> blurredLumaPlane(const QImage& picture, double radius);

}  // namespace kd
