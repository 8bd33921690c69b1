#pragma once

// Effect pack 3: eight stylized rows. effectPack3 returns them in catalogue order. Callables keep
// no state and may run on several threads at once; pixel passes run in row bands on the effects
// pool, and the texts of the camera overlays and the code glyphs are painted with QPainter on the
// calling thread (they need a QGuiApplication). Every callable leaves the picture in
// premultiplied ARGB32.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

#include "render/effect_catalogue.h"

namespace kd {

struct EffectValues;
struct EffectContext;

EffectCatalogue effectPack3();

void applyImpactFrames(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyLiquidChrome(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyHoloFoil(QImage& picture, const EffectValues& values, const EffectContext& context);
// The foil's cosines: near ones four at a time, checked against each byte's rounding step (the
// row's form), or std::cos throughout; the same bytes, the second there to prove it.
enum class FoilLanes { NearCosines, ExactCosines };
void applyHoloFoilWith(QImage& picture, const EffectValues& values, const EffectContext& context, FoilLanes lanes);
void applyTopoLines(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyPaperCutout(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyReplayCam(QImage& picture, const EffectValues& values, const EffectContext& context);
void applySecurityCam(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyCodeRain(QImage& picture, const EffectValues& values, const EffectContext& context);

// The security camera's clock: the starting hour (0..23) plus the seconds, as "hh:mm:ss", the
// hours wrapping from 23 to 00.
QString securityClockText(double seconds, double startHour);

// Strokes the text's outline (black, 2 x width wide, round) and fills it (off-white), its baseline
// starting at (x, y). Leaves no pen and the fill brush set.
void drawOutlinedText(QPainter& painter, const QFont& font, const QString& text, double x, double y, double width);

// The Rec. 709 luma (0..1) of the straight colour of a copy of the picture blurred with
// blurImageFast at radius, row-major; 0 where the blurred pixel is clear. The picture (any
// format) is not changed.
std::vector<float> blurredLumaPlane(const QImage& picture, double radius);

}  // namespace kd
