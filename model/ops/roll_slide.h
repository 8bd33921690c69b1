#pragma once

// Rolling a cut and sliding a clip: two edits that keep the total length of a run of touching clips.
// Both are built from trimClips on a copy, so every trim limit applies (neighbours, the one-frame
// minimum, the end of the source, locked tracks, linked partners taken along), and the sequence is
// replaced only when the whole edit succeeded. Model code on an edit's working copy, GUI thread.
//
//   roll the cut +3:    [a .......][b .......]      ->   [a ..........][b ....]
//   slide b +3:         [a ....][b ....][c .....]   ->   [a .......][b ....][c ..]
//
// Both return the frames applied (positive to the right); 0 means nothing changed: no such clip, no
// touching neighbour, a zero delta, a locked track, or no room at all. Partial room is not a failure:
// the part that fits is applied. No messages.

#include <QString>

#include "model/project.h"
#include "model/sequence.h"

namespace kd::ops {

// Moves the cut at the clip's end (atEnd) or start between it and the clip touching it there by up to
// delta frames: one clip gets longer by exactly what the other loses. Linked partners' cuts move too.
qint64 rollCut(Sequence& seq, const QString& clipId, bool atEnd, qint64 delta,
               const MediaLengthLookup& lookup);

// Moves the clip and its linked partners by up to delta frames between its two touching neighbours:
// the neighbour it moves toward gets shorter, the other longer. Refused (0) when either neighbour is
// missing or when a moved partner would run into another clip.
qint64 slideClips(Sequence& seq, const QString& clipId, qint64 delta, const MediaLengthLookup& lookup);

}  // namespace kd::ops
