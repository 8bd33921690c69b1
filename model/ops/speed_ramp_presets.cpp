/*
 * Keeps a fixed table of speed curves and answers name, description and shape queries from it by
 * index, with one range check shared by all three. The other direction, from a clip's own ramp to
 * a relative shape, divides the point frames by the clip's duration and fits the ends to the clip.
 * A flat curve at normal speed stands in where there is no ramp to convert.
 */
#include "model/ops/speed_ramp_presets.h"

#include <iterator>

#include "app/core/translation.h"

namespace kd {

namespace {

struct Preset {
  const char* name;
  const char* description;
  std::vector<ops::RampShapePoint> shape;
};

// Built once on first use and never changed, so the pointers presetAt hands out stay valid. An
// entry's place is its preset number; reordering entries renumbers them, and a new one also needs
// its number in speedRampPresetIds.
const std::vector<Preset>& presets() {
  static const std::vector<Preset> table = {
      {"Montage",
       "Fast, a slow-motion beat in the middle, fast again.",
       {{0, 2.5}, {0.3, 2.5}, {0.45, 0.4}, {0.55, 0.4}, {0.7, 2.5}, {1, 2.5}}},
      {"Hero Moment",
       "Normal speed, then a long slow-motion moment, then normal.",
       {{0, 1}, {0.3, 1}, {0.42, 0.25}, {0.68, 0.25}, {0.8, 1}, {1, 1}}},
      {"Bullet Time",
       "Races in, almost stops for the key moment, races out.",
       {{0, 3}, {0.25, 3}, {0.38, 0.12}, {0.7, 0.12}, {0.82, 3}, {1, 3}}},
      {"Jumper",
       "Two quick bursts of speed between normal parts.",
       {{0, 1},
        {0.15, 1},
        {0.22, 5},
        {0.35, 5},
        {0.42, 1},
        {0.58, 1},
        {0.65, 5},
        {0.78, 5},
        {0.85, 1},
        {1, 1}}},
      {"Flash In", "Starts very fast and settles to normal speed.", {{0, 5}, {0.35, 1}, {1, 1}}},
      {"Flash Out", "Normal speed that speeds away at the end.", {{0, 1}, {0.65, 1}, {1, 5}}},
      {"Speed Up", "Gets steadily faster, up to 3x.", {{0, 1}, {1, 3}}},
      {"Slow Down", "Slows steadily down to slow motion.", {{0, 1}, {1, 0.3}}},
  };
  return table;
}

const Preset* presetAt(int preset) {
  const std::vector<Preset>& table = presets();
  if (preset < 0 || preset >= static_cast<int>(table.size())) return nullptr;
  return &table[static_cast<std::size_t>(preset)];
}

std::vector<ops::RampShapePoint> flatShape() {
  return {{0.0, 1.0}, {1.0, 1.0}};
}

}  // namespace

const std::vector<int>& speedRampPresetIds() {
  static const std::vector<int> ids = {0, 1, 2, 3, 4, 5, 6, 7};
  return ids;
}

QString speedRampPresetName(int preset) {
  const Preset* p = presetAt(preset);
  // Translated on each call, since the table holds the source texts.
  return p ? tr(p->name) : QString();
}

QString speedRampPresetDescription(int preset) {
  const Preset* p = presetAt(preset);
  return p ? tr(p->description) : QString();
}

std::vector<ops::RampShapePoint> speedRampPresetShape(int preset) {
  const Preset* p = presetAt(preset);
  return p ? p->shape : std::vector<ops::RampShapePoint>{};
}

std::vector<ops::RampShapePoint> rampShapeOfClip(const Clip& clip) {
  // Also keeps the division below from meeting a zero length.
  if (clip.speedRamp.empty() || clip.duration <= 0) return flatShape();
  const double length = static_cast<double>(clip.duration);
  std::vector<ops::RampShapePoint> shape;
  shape.reserve(clip.speedRamp.size());
  for (const SpeedRampPoint& p : clip.speedRamp) shape.push_back({p.frame / length, p.speed});
  // Only the outermost points are replaced, with the rate taken from the clip's own ramp; further
  // points outside are dropped below. On 100 frames, points at -20, -10 and 50 become positions 0
  // and 0.5.
  if (shape.front().position < 0) shape.front() = {0.0, rampSpeedAt(clip, 0.0)};
  if (shape.back().position > 1) shape.back() = {1.0, rampSpeedAt(clip, length)};
  std::erase_if(shape, [](const ops::RampShapePoint& p) { return !(p.position >= 0 && p.position <= 1); });
  if (shape.empty()) return flatShape();
  return shape;
}

}  // namespace kd
