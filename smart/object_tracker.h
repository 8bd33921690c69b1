#pragma once

// Tracking of objects in a clip's picture. For now only what the viewer's transform tool needs: moving
// a clip that follows a tracked object moves its whole path. Plain functions on value types; any
// thread.

namespace kd {

struct Clip;

class ObjectTracker {
 public:
  // Adds dx to the clip's stored positionX and dy to its positionY, and the same to every key of
  // "transform.positionX" and "transform.positionY"; everything else stays.
  static void shiftPath(Clip& clip, double dx, double dy);
};

}  // namespace kd
