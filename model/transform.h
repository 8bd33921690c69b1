#pragma once

// Placement of a clip's picture in the frame. Plain value.

namespace kd {

struct Transform {
  double positionX = 0.0;  // pixels right of the frame's centre
  double positionY = 0.0;  // pixels below the frame's centre
  double scaleX = 1.0;
  double scaleY = 1.0;
  double rotation = 0.0;  // degrees clockwise around the anchor
  double anchorX = 0.0;   // pixels right of the picture's centre
  double anchorY = 0.0;   // pixels below the picture's centre
  double opacity = 1.0;   // 0..1
  bool flipH = false;
  bool flipV = false;

  // Exactly the defaults (the clip writer then leaves the transform out).
  bool isIdentity() const {
    return positionX == 0 && positionY == 0 && scaleX == 1 && scaleY == 1 && rotation == 0 && anchorX == 0 &&
           anchorY == 0 && opacity == 1 && !flipH && !flipV;
  }

  bool operator==(const Transform&) const = default;
};

}  // namespace kd
