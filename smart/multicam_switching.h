#pragma once

// Cutting a multicam clip to other cameras: from one frame on, from a list of cuts (pieces showing
// the same camera joined back), and choosing which camera the sound pieces play. Model code on an
// edit's working copy.
//
//   cuts {100: 0, 250: 1, 400: 0} over 100-600 on [0 ............ 800) angle 0
//   ->  [0 .. 250) 0 | [250 .. 400) 1 | [400 .. 800) 0     (2 camera changes)

#include <QString>
#include <vector>

#include "model/sequence.h"

namespace kd {

// One camera cut: from the timeline frame on, the camera at `angle` is shown.
struct AngleCut {
  qint64 frame = 0;
  int angle = 0;

  bool operator==(const AngleCut&) const = default;
};

namespace ops {

// The picture piece under the frame on the track shows `angle` from the frame to its end (split at
// the frame with its linked sound when it starts before it). Returns the id of the piece showing the
// angle from there, or an empty id with nothing changed: no piece there, no multicam piece, angle out
// of range, or a track of the piece's link group locked.
QString switchAngleAt(Sequence& sequence, const QString& trackId, qint64 frame, int angle);

// Applies the cuts (ascending by frame) over [first, end) to the pieces of the multicam sequence on
// the track, joining back touching pieces that now continue each other. Returns the number of camera
// changes inside the range, 0 for no cuts, -1 with the reason in *error.
int applyAngleCuts(Sequence& sequence, const QString& trackId, const QString& multicamId, qint64 first, qint64 end,
                   const std::vector<AngleCut>& cuts, QString* error);

// Every sound piece of the multicam sequence on an unlocked audio track plays `angle` (-1 every
// camera); returns how many changed.
int setMulticamSound(Sequence& sequence, const QString& multicamId, int angle);

}  // namespace ops
}  // namespace kd
