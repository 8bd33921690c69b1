/*
 * Maps preset numbers to translated labels and picks out the camera moves, both by position, so
 * the table and the range must follow the order of AnimationPreset.
 */
#include "model/animation_presets.h"

#include "app/core/translation.h"

namespace kd {

QString animationPresetLabel(int preset) {
  static constexpr const char* kLabels[] = {"Fade In",   "Fade Out", "Slide In", "Slide Out", "Scale In",
                                            "Scale Out", "Type On",  "Pop In",   "Ken Burns", "Zoom In",
                                            "Zoom Out",  "Pan Left", "Pan Right"};
  if (preset < 0 || preset >= static_cast<int>(std::size(kLabels))) return QString();
  return tr(kLabels[preset]);
}

bool isCameraMovePreset(int preset) {
  // KenBurns (8) through PanRight (12).
  return preset >= 8 && preset <= 12;
}

}  // namespace kd
