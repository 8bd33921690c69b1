#pragma once

// The two solvers of automatic colour: Auto Enhance corrects one clip from its own statistics,
// Match Color makes a clip look like a reference clip. Pure functions of their inputs; any thread.

#include <QString>

#include <array>
#include <map>

#include "smart/color/color_stats.h"

namespace kd {

// Settings of the "auto_color" effect: its nine values and the curves text (empty: no curve).
// A new record is neutral.
struct AutoColorSettings {
  std::map<QString, double> values = {
      {QStringLiteral("amount"), 1.0},  {QStringLiteral("gainR"), 1.0},   {QStringLiteral("gainG"), 1.0},
      {QStringLiteral("gainB"), 1.0},   {QStringLiteral("offsetR"), 0.0}, {QStringLiteral("offsetG"), 0.0},
      {QStringLiteral("offsetB"), 0.0}, {QStringLiteral("gamma"), 1.0},   {QStringLiteral("saturation"), 1.0},
  };
  QString curves;
};

using AutoColorCurves = std::array<std::array<double, 65>, 3>;

// The colour of the near-neutral white-balance samples, red, green, blue, normalised to luma 1;
// (1, 1, 1) without samples.
std::array<double, 3> estimateIlluminant(const ClipColorStats& stats, int iterations, double saturationLimit);
// White balance, black and white points, mid-tones and a lift for dull colour; neutral without frames.
AutoColorSettings solveAutoEnhance(const ClipColorStats& stats);
// Clip to the reference's look, a full histogram match as far as the two look like the same shot.
AutoColorSettings solveMatchColor(const ClipColorStats& clip, const ClipColorStats& reference);
// Each number in fixed notation with 4 decimals, a channel's joined by ",", the three by ";".
QString formatAutoColorCurves(const AutoColorCurves& curves);

}  // namespace kd
