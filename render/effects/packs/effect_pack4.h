#pragma once

// Effect pack 4: eight procedural rows of lens weather, underwater light, storm, flames, frost,
// broken glass and the little-planet projection. effectPack4 returns them in catalogue order.
// Callables keep no state and may run on several threads at once; pixel passes run in row bands
// on the effects pool. Every callable leaves the picture in premultiplied ARGB32.

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSize>

#include <cstdint>

#include "render/effect_catalogue.h"

namespace kd {

struct EffectValues;
struct EffectContext;

EffectCatalogue effectPack4();

void applyLensRain(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyLensDirt(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyUnderwater(QImage& picture, const EffectValues& values, const EffectContext& context);
// Underwater with its rows four pixels a register only, as on a processor without AVX2: the same
// bytes, which the tests hold the eight-lane rows to.
void applyUnderwaterInFours(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyTinyPlanet(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyCrackedScreen(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyLightning(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyFireEdge(QImage& picture, const EffectValues& values, const EffectContext& context);
void applyFrost(QImage& picture, const EffectValues& values, const EffectContext& context);

// The noise grids of a picture of this size: their longer side stays under a fixed limit, so
// their cost does not grow with the render size. The fire grid covers the flame band, whose
// height is the share height (0..1) of the picture.
QSize frostGridSize(QSize picture);
QSize underwaterGridSize(QSize picture);
QSize fireGridSize(QSize picture, double height);
QSize lensDirtGridSize(QSize picture);

// Appends a jagged line from the path's current point (start) to end: depth halvings, each
// midpoint pushed sideways by a hashed share of roughness times the segment's length.
void subdivideBolt(QPainterPath& path, int depth, std::uint32_t id, QPointF start, QPointF end, double roughness);

}  // namespace kd
