#pragma once

// Moving clips in time and, for the clips of one track kind, across tracks. Model code on the sequence
// the caller owns (an edit's working copy), GUI thread. The move is computed on a private copy that
// replaces the sequence only when every step succeeded: a refused move changes nothing.
//
//   insert (default): a clip dropped inside another snaps to that clip's nearer edge, and what lies
//   from there on moves right just far enough (with its linked partners)
//     V1  [a.........][b]       drop m inside a, past its middle   ->   V1  [a.........][m][b]
//   overwrite: what lies under the moved clips is cut away
//     V1  [a.........]          drop m on a's middle               ->   V1  [a..][m][a']
//   (a' is a new clip; its link id is shared with the other pieces cut after the moved group)
//   closeGaps (insert only): the holes the moved clips leave close first, and the drop point follows
//
// Non-media clips (titles, effect clips, elements, compound clips) that would cover media on a video
// track go to the first free unlocked video track above it, or onto a new top video track.
//
// Failure (ok false, error set, sequence unchanged): "No clips selected.", "Track %1 is locked." or
// "No room there: a clip that would have to make room cannot take its linked picture or sound along.
// Make room first or unlock the track.".

#include <QSet>
#include <QString>

#include "model/clip_placement.h"
#include "model/sequence.h"

namespace kd::ops {

// Moves the clips of the set (the caller includes linked partners when they are to come along) by
// frameDelta frames and, those on tracks of `kind` (0 video, 1 audio), by trackDelta tracks; both are
// clamped to frame 0 and the existing tracks. On success the result holds the amounts applied (the
// snap of an insert included).
MoveResult moveClips(Sequence& sequence, const QSet<QString>& ids, qint64 frameDelta, int trackDelta,
                     int kind, bool overwrite, bool closeGaps);

// The translated refusal of a move or placement that cannot make room.
QString noRoomMessage();

}  // namespace kd::ops
