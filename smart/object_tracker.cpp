/*
 * Moves a clip's whole position path by one offset, applied to the stored position and to its
 * position keyframes alike.
 */
#include "smart/object_tracker.h"

#include "model/clip.h"
#include "model/keyframes.h"

namespace kd {

void ObjectTracker::shiftPath(Clip& clip, double dx, double dy) {
  clip.transform.positionX += dx;
  clip.transform.positionY += dy;
  const auto shift = [&clip](const QString& id, double delta) {
    // Looked up with find, so a clip without such keys gains no empty track.
    const auto track = clip.keyframes.find(id);
    if (track == clip.keyframes.end()) return;
    for (Keyframe& key : track->second) key.value += delta;
  };
  shift(param::PositionX, dx);
  shift(param::PositionY, dy);
}

}  // namespace kd
