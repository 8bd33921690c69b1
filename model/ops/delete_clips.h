#pragma once

// Deleting clips, with or without closing the spans they leave. Model code on the sequence the caller
// owns (an edit's working copy), GUI thread. No messages: clips on locked tracks stay silently, and a
// span that cannot be closed stays open.
//
//   ripple delete b:   V1  [a][b][c]  [d]     ->   V1  [a][c]  [d]      (c and what follows move back)
//   ripple delete b:   V1  [a][b]  [c]        ->   V1  [a]     [c]      (a gap after b: nothing moves)
//
// A span closes only on tracks where the removed clip was directly followed by another clip; the
// clips after it move back with their linked partners, or the span stays open when any of them
// cannot (a locked track, an overlap).

#include <QSet>
#include <QString>
#include <vector>

#include "model/clip_placement.h"
#include "model/sequence.h"

namespace kd::ops {

// One span closed by closeGaps.
struct ClosedGap {
  std::vector<TrackRef> tracks;  // where the span was closed, then the tracks of partners that came along
  qint64 end = 0;                // frame at which the removed clip ended
  qint64 length = 0;             // frames the clips moved back
};

// Removes the clips of the set from unlocked tracks; returns how many were removed. Ids that match no
// clip are ignored; partners go only when named.
int deleteClips(Sequence& sequence, const QSet<QString>& ids);

// As deleteClips, then closes the spans of the removed clips (closeGaps) on unlocked tracks.
int rippleDeleteClips(Sequence& sequence, const QSet<QString>& ids);

// Closes the spans that the removed clips (already taken off the tracks) left, latest span first; a
// picture and its sound removed from the same span close in one shift. `removed` is sorted in place.
// Returns the closed spans in the order they were closed.
std::vector<ClosedGap> closeGaps(Sequence& sequence, std::vector<PlacedClip>& removed);

}  // namespace kd::ops
