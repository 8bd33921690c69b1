#pragma once

// Shifting clips in time: collecting the clips after a frame with their linked partners, testing
// whether a set can move, moving it, and the shift of everything after a frame that freeze frames and
// beat cuts use. Model code on sequence values, GUI thread (an edit's working copy); no messages.
//
//   shift after f by +3 on V1:    V1  [a]  |[b]  [c]        V1  [a]  |   [b]  [c]
//                                 A1   [b's partner]    ->  A1      [b's partner]
//
// Linked partners come along whatever their start, and the clips after f on a partner's track too.

#include <QSet>
#include <QString>
#include <vector>

#include "model/sequence.h"

namespace kd::ops {

// Ids of the clips starting at or after frame on the listed tracks, not in except, plus every member
// of their link groups; each partner's track is appended to `tracks` (when not yet there) and scanned
// the same way.
QSet<QString> clipsFromFrame(const Sequence& sequence, std::vector<TrackRef>& tracks, qint64 frame,
                             const QSet<QString>& except);

// True when moving the clips of the set by delta frames leaves every track that holds one of them
// unlocked, starting at frame 0 or later and without overlaps (touching is fine). An empty set: true.
bool canShiftClips(const Sequence& sequence, const QSet<QString>& ids, qint64 delta);

// Adds delta to the start of every clip of the set and re-sorts their tracks. Tests nothing: callers
// check with canShiftClips first.
void shiftClips(Sequence& sequence, const QSet<QString>& ids, qint64 delta);

// Moves the clips at or after frame on the given tracks, with their linked partners, by delta. When
// the partners cannot move, only the clips of the given tracks that start at or after frame move,
// leaving out those on locked tracks; when even that set cannot move (it would run before frame 0 or
// into a clip that stays), nothing moves. Returns whether clips were moved (true for delta 0 and for
// an empty set as well: nothing was refused).
bool shiftClipsAfter(Sequence& sequence, const std::vector<TrackRef>& tracks, qint64 frame, qint64 delta,
                     const QSet<QString>& except);

}  // namespace kd::ops
