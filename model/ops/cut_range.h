#pragma once

// Taking a stretch of timeline time out of one clip and the clips linked to it (its picture or its
// sound), closing the gap. Model code on an edit's working copy, GUI thread; no messages.
//
//   cut [4, 8) of a:   V1 [a 0..10)[b 10..20)        V1 [a 0..4)[a' 4..6)[b 6..16)
//                      A1 [as 0..10) (linked to a) ->  A1 [as 0..4)[as' 4..6)

#include <QSet>
#include <QString>

#include "model/sequence.h"

namespace kd::ops {

// Clamps [from, to) to the clip, splits the clip and its linked partners at both ends and ripple-
// deletes the pieces inside on all tracks. False, the sequence unchanged, when the clip is missing,
// the clamped stretch is empty, the clip or a linked partner lies on a locked track, or nothing could
// be removed.
bool cutRange(Sequence& sequence, const QString& clipId, qint64 from, qint64 to);

// The first locked track (video tracks first, in order) holding one of the clips or one of their
// linked partners; null when none is. A cut of those clips would leave such a track as it is and the
// gap open, so callers refuse the edit instead.
const Track* lockedTrackOfCut(const Sequence& sequence, const QSet<QString>& clipIds);

}  // namespace kd::ops
