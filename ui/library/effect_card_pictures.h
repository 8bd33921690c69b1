#pragma once

// What an effect card shows: the effect applied to the sample scene with values chosen to show it
// well (the preview table), keying effects over the lake backdrop, a few effects staged by hand (drop
// shadow, blur fill, stabilise, motion blur, corner pin, the denoise and LUT split views), and audio
// effects as a stylised level meter shaped by the effect (gain, compressor, limiter, gate, high-pass,
// equaliser).
//
// Pure functions; the table is built once on first use (thread-safe) and never changes.

#include <QImage>
#include <QSize>
#include <QString>
#include <map>

namespace kd {

struct EffectDefinition;

using EffectPreviewValues = std::map<QString, double>;

// Effect id -> parameter id -> preview value, for the built-in effects that need more than defaults.
const std::map<QString, EffectPreviewValues>& effectPreviewTable();
// The defaults of every parameter, overwritten by the table's entry for built-in effects.
EffectPreviewValues effectPreviewValues(const EffectDefinition& effect);
// The card picture at effect-local time (frames); exactly `size`.
QImage effectPreviewFrame(const EffectDefinition& effect, QSize size, double time);
// The still card picture: the frame at time 8.
QImage effectCardPicture(const EffectDefinition& effect, QSize size);

}  // namespace kd
