/*
 * Reduces a copy of a multicam sequence to one camera by setting track flags, leaving its clips
 * alone, and builds the label of a camera.
 */
#include "model/multicam/multicam_angles.h"

#include <algorithm>

namespace kd {

Sequence multicamAngleSequence(const Sequence& multicam, int videoAngle, int audioAngle) {
  Sequence copy = multicam;
  const int videoCount = int(copy.videoTracks.size());
  const int audioCount = int(copy.audioTracks.size());
  const int v = std::min(videoAngle, videoCount - 1);
  for (int i = 0; i < videoCount; ++i) copy.videoTracks[size_t(i)].hidden = i != v || v < 0;
  const int a = std::min(audioAngle, audioCount - 1);
  for (int i = 0; i < audioCount; ++i) {
    Track& track = copy.audioTracks[size_t(i)];
    track.solo = false;
    // Only -1 keeps every camera's sound; another negative angle matches no track and mutes them
    // all.
    track.muted = audioAngle != -1 && i != a;
  }
  return copy;
}

QString multicamAngleLabel(const Sequence& multicam, int angle) {
  if (angle < 0 || angle >= int(multicam.videoTracks.size())) return QString();
  const Track& track = multicam.videoTracks[size_t(angle)];
  if (track.clips.empty()) return track.name;
  // The two-argument arg fills both places in one pass, so a "%2" inside the track name stays
  // literal.
  return QStringLiteral("%1: %2").arg(track.name, track.clips.front().name);
}

}  // namespace kd
