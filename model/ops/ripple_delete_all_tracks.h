#pragma once

// Deleting clips and closing their holes so that what follows moves left by the same amount on every
// track concerned: picture and sound after a deleted stretch stay in sync even where the tracks held
// different clips. Model code on an edit's working copy, GUI thread; no messages.
//
//   delete a and its sound:   V1 [a 0..10)[b 10..20)          V1 [b 0..10)
//                             A1 [a' 0..10)   [c 14..24)  ->  A1    [c 4..14)   (b's partner c moves too)
//
// Clips deleted together (the same span, or linked to each other and touching) make one hole, closed
// by an amount that no track involved has to refuse: by less than the hole when a clip that must move
// has less free room before it, and not at all when such a clip lies on a locked track. Holes are
// closed from the latest to the earliest.

#include <QSet>
#include <QString>

#include "model/sequence.h"

namespace kd::ops {

// Deletes the clips of the set from unlocked tracks (clips on locked tracks are neither deleted nor
// taken into account) and closes the holes on all tracks in sync. Returns the number of clips deleted.
int rippleDeleteClipsAllTracks(Sequence& seq, const QSet<QString>& ids);

}  // namespace kd::ops
