#pragma once

// Runs one catalogue row on a picture outside the compositor, with values given as text: the
// effect harness program and the effect tests use it to compare rows with other tools. Values
// start from the row's defaults, as in a fresh instance; numbers given are clamped to their range
// as effectValuesAt clamps stored values. Any thread.

#include <QImage>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "render/effect_catalogue.h"
#include "render/effect_values.h"

namespace kd {

struct EffectHarnessRun {
  QString effectId;
  std::vector<std::pair<QString, QString>> settings;  // parameter id, value ("k=v" on the command line)
  double scale = 1.0;                                 // context scale: output pixels per sequence pixel
  double time = 0.0;                                  // effect-local time in frames, at 30 fps
};

// The values of the run's row. False with a translated message for an unknown row or parameter, or a
// number that does not read as one.
bool effectHarnessValues(const EffectCatalogue& catalogue, const EffectHarnessRun& run, EffectValues& values,
                         QString* error = nullptr);

// Applies the row to picture (converted to premultiplied ARGB32 first). Problems the row reports
// (a LUT it cannot read) go to problems when given. False with a message when the values cannot be
// made or the row has no apply callable (rows the compositor draws, audio rows).
bool runEffectRow(const EffectCatalogue& catalogue, const EffectHarnessRun& run, QImage& picture,
                  QString* error = nullptr, QStringList* problems = nullptr);

}  // namespace kd
