#pragma once

// Colour steps: what a colour row's lut callable returns so that a run of colour effects can be
// folded into one per-pixel pass. A step is an EffectLutRecord whose form says which whole-image
// routine it stands for; applying the steps one by one with those routines gives the same picture
// as the rows' apply callables. Pure functions; any thread.

#include <QImage>

#include <optional>
#include <vector>

#include "render/channel_lut.h"
#include "render/effect_catalogue.h"

namespace kd {

// EffectLutRecord::form values and the routine each stands for.
enum ColorStepForm : std::int32_t {
  ColorStepTables = 0,             // applyChannelLuts with tables
  ColorStepSaturation = 1,         // adjustSaturation(parameters[0] - 1): p0 is the factor 0..2
  ColorStepHighlightsShadows = 2,  // adjustHighlightsShadows(p0, p1)
  ColorStepVignette = 3,           // applyVignette(p0, p1, p2)
  ColorStepBlur = 4,               // blurImage(p0), radius in pixels of the picture
};

// A Tables step holding a copy of the tables, parameters zero.
EffectLutRecord wrapColorLut(const ChannelLuts& luts);
// The result of a pure table row's lut callable: the one step of wrapColorLut.
std::optional<std::vector<EffectLutRecord>> colorStepsFromLuts(const ChannelLuts& luts);

// Appends steps to list as the folding does: a Tables step right after a Tables step is composed
// into it (the earlier tables act first).
void appendColorSteps(std::vector<EffectLutRecord>& list, const std::vector<EffectLutRecord>& steps);

// Runs each step on the picture with its routine, in order. An unknown form is skipped.
void applyColorSteps(QImage& picture, const std::vector<EffectLutRecord>& steps);

}  // namespace kd
