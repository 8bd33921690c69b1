#pragma once

// Making room on the target tracks for clips about to be inserted: the step shared by inserting moves
// and media placement. Model code on the sequence the caller owns (an edit's working copy), GUI thread.
//
//   incoming [new] at 130 on V1:   V1  [a 100..200][b 200..260]
//   130 lies before a's middle:    snaps to 100, then a and b are pushed right by new's length
//                                  V1  [new 100..][a ...][b ...]
//
// A start past a clip's middle snaps to its end instead. When the incoming clips still overlap, the
// clip that straddles the first overlap is split there (with its partners), and every clip from that
// frame on, on the target tracks and with its linked partners, moves right just far enough.

#include <vector>

#include "model/clip_placement.h"
#include "model/sequence.h"

namespace kd::ops {

struct RoomResult {
  qint64 snap = 0;  // frames the incoming clips moved to reach the nearest cut
  bool ok = false;
};

// Frees the target tracks for the incoming clips, which are not yet in the sequence; their starts move
// by the snap. primaryKind (0 video, 1 audio) is the kind whose clips decide the snap first. Not ok
// when a clip that must move lies on a locked track or would run into a clip that stays; the sequence
// and the incoming clips are then unchanged.
RoomResult makeRoomForClips(Sequence& sequence, std::vector<PlacedClip>& incoming, int primaryKind);

}  // namespace kd::ops
