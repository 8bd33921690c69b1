#pragma once

// The "auto_color" effect's picture work: nine settings and an optional text of channel curves
// become three 256-entry byte tables and a saturation change. Keeps no state; any thread.

#include <QImage>
#include <QString>

#include "render/channel_lut.h"

namespace kd {

struct EffectValues;

// The effect's id and the string setting its curves live under.
inline constexpr char kAutoColorEffectId[] = "auto_color";
inline constexpr char kAutoColorCurvesKey[] = "curves";

// The red, green and blue byte tables of the tone correction at these values (amount blended in).
ChannelLuts autoColorTables(const EffectValues& values, const QString& curves);
// The tables, then the saturation change; amount 0 or below, or a null image, leaves it unchanged.
void applyAutoColor(QImage& image, const EffectValues& values, const QString& curves);

}  // namespace kd
