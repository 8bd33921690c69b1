#pragma once

// Nudging the selected clips, with their linked partners, a few frames earlier or later on their own
// tracks without overwriting, trimming or pushing anything. When the full distance does not fit the
// clips go as far as they can; the distance shrinks until they fit. Model code on the sequence the
// caller owns (an edit's working copy), GUI thread.
//
//   nudge +10:   V1  [a 0..10]   [b 13..20]    ->   V1     [a 3..13][b 13..20]   (moved 3)
//   nudge -10:   V1      [a 4..14]             ->   V1  [a 0..10]                (moved -4)
//
// Only the final places count: clips of the selection are tested against the clips that stay, never
// against one another.

#include <QSet>
#include <QString>

#include "model/sequence.h"

namespace kd::ops {

// Moves the selection by up to `frames` (positive: later) and returns the distance moved, with the
// sign of frames and at most its size; 0 when nothing moved, the sequence then unchanged. A selected
// clip whose group (it and its partners) touches a locked track stays; when that leaves nothing to
// move, *error (when given) receives "Track %1 is locked."; in every other case *error is untouched.
qint64 nudgeClips(Sequence& sequence, const QSet<QString>& selectedIds, qint64 frames, QString* error);

}  // namespace kd::ops
