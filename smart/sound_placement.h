#pragma once

// Separately recorded sound: the camera sound under a multicam piece (what a separate recording is
// compared against), and moving a separate recording to its synced place with the camera's own
// sound switched off. Model code on sequence values; placing runs on an edit's working copy.

#include <QString>
#include <optional>

#include "model/sequence.h"

namespace kd {

// The camera sound that plays under a multicam piece.
struct PieceSound {
  QString mediaId;
  qint64 sourceStartUs = 0;
  qint64 sourceLengthUs = 0;
  qint64 timelineStart = 0;  // main-sequence frame at which that stretch begins to play
};

// The first camera sound clip under the piece's start, on the camera its linked sound piece plays
// (an angle beyond the last track: the last), or the first camera track holding media when the
// sound plays every camera; nothing when the piece is no multicam piece or no sound lies there.
std::optional<PieceSound> multicamPieceSound(const Sequence& sequence, const Clip& piece);

namespace ops {

// Moves the sound clip to start `offset` frames after the video clip's start: on its own track when
// that has room, else the first audio track with room, else a new one. With switchOffOwnSound the
// video's linked sound on unlocked tracks is disabled. False with the reason in *error, nothing
// changed.
bool placeSoundOnPicture(Sequence& sequence, const QString& videoClipId, const QString& soundClipId, qint64 offset,
                         bool switchOffOwnSound, QString* error);

}  // namespace ops
}  // namespace kd
