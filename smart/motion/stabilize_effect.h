#pragma once

// The "stabilize" effect: a measured camera path kept as text in the effect's "path" setting, smoothed
// at render time and cancelled frame by frame, zoomed just enough to hide the uncovered edges.
//
// Threads: applyStabilize runs on every render thread at once. The parsed paths and their corrections
// live in two process-wide caches under one mutex, each emptied wholesale past 16 entries; the cached
// vectors are immutable and shared, so emptying never frees one a reader still holds.

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

#include "render/effect_catalogue.h"

class QImage;

namespace kd {

struct EffectValues;
struct EffectContext;

// The id under which the catalogue holds the effect and the commands add and find it.
inline constexpr char kStabilizeEffectId[] = "stabilize";

// One measured source frame: the content's accumulated motion since the first measured frame, x and
// y as fractions of the measuring frame's size (positive right, down), angle in degrees clockwise.
struct ShakeSample {
  qint64 timeUs = 0;
  double x = 0.0;
  double y = 0.0;
  double angle = 0.0;
};

// What the effect does to one frame: shift (fractions of the frame), turn (degrees) and the zoom that
// hides the edges of the whole clip (1..1.6, one value for every frame of a measurement).
struct StabilizeCorrection {
  double dx = 0.0;
  double dy = 0.0;
  double angle = 0.0;
  double scale = 1.0;
};

// "ms,x,y,angle" per sample joined by ";": x and y with 6 decimals, the angle with 4, always with ".".
QString shakePathText(const std::vector<ShakeSample>& samples);
// The samples of a path text sorted by time (stably); malformed, non-finite or out-of-range entries
// are skipped. Linear in the text's length.
std::vector<ShakeSample> parseShakePath(const QString& text);
// The smoothed path minus the measured one for every sample, with the shared zoom.
std::vector<StabilizeCorrection> stabilizeCorrections(const std::vector<ShakeSample>& samples, double smoothness,
                                                      double aspect);
// The index of the sample nearest timeUs (ties go to the later one); samples must not be empty.
size_t nearestShakeSample(const std::vector<ShakeSample>& samples, qint64 timeUs);
// The cached correction at a source time; the identity for paths of fewer than two samples.
StabilizeCorrection stabilizeCorrectionAt(const QString& text, qint64 timeUs, double smoothness, double aspect);
// How many parsed paths and correction tables the caches hold now (each at most 16).
std::pair<size_t, size_t> stabilizeCacheSizes();
// The effect's pixel work: moves the frame from its measured place to the smoothed one.
void applyStabilize(QImage& image, const EffectValues& values, const EffectContext& context);

// The catalogue entry "stabilize" (category "Transform").
EffectCatalogue stabilizeEffectDefinition();

}  // namespace kd
