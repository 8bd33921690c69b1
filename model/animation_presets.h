#pragma once

// The animation presets offered for clips (the keys are written by the timeline edit operations).

#include <QString>

namespace kd {

enum class AnimationPreset : int {
  FadeIn = 0,
  FadeOut = 1,
  SlideIn = 2,
  SlideOut = 3,
  ScaleIn = 4,
  ScaleOut = 5,
  TypeOn = 6,
  PopIn = 7,
  KenBurns = 8,
  ZoomIn = 9,
  ZoomOut = 10,
  PanLeft = 11,
  PanRight = 12,
};

// Translated label; empty outside 0..12.
QString animationPresetLabel(int preset);
// True for the camera moves (8..12), which act across the whole clip.
bool isCameraMovePreset(int preset);

}  // namespace kd
