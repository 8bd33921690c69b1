#pragma once

// Packing the clips of several cameras into one multicam clip: a nested sequence with one video and
// one audio track per camera ("Angle 1", "Angle 2", ...), shown on the timeline by a picture piece
// and heard through a linked sound piece.
//
//   V1 [cam A]            ->  V1 [Multicam (angle 0)]      nested: Angle 1 [cam A]
//   V2    [cam B]             A1 [Multicam (angle 0)]              Angle 2    [cam B]
//   A1 [A's sound]
//
// Model code on an edit's working copy (inside ProjectDocument::edit); every failure is found before
// anything changes and comes back as a translated text.

#include <QString>
#include <optional>
#include <vector>

#include "model/sequence.h"

namespace kd {

// One camera: its video clip on the sequence and the timeline time at which its first frame belongs.
struct MulticamCamera {
  QString clipId;
  qint64 startUs = 0;
};

struct MulticamCreated {
  QString sequenceId;
  QString pictureClipId;
  QString soundClipId;  // empty when no camera brought sound
};

namespace ops {

// Builds the multicam sequence from the cameras (in camera order), removes the cameras and their
// linked sound from the timeline and puts the pieces where the earliest camera started. No value,
// with the reason in *error, on failure; the sequence is then unchanged.
std::optional<MulticamCreated> createMulticamClip(Sequence& sequence, const std::vector<MulticamCamera>& cameras,
                                                  const QString& name, QString* error);

// A new piece of the multicam sequence on the first track of the kind from `preferredIndex` on that
// is unlocked and free over its span (a new track when none is); its id.
QString addMulticamCompound(Sequence& sequence, int kind, int preferredIndex, qint64 start, qint64 duration,
                            const QString& compoundId, const QString& name, int angle);

}  // namespace ops
}  // namespace kd
