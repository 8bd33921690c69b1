#pragma once

// Bringing a sequence back to a consistent state after an edit or after reading it from a file:
// transitions that lost their cut go, the others are fitted into their clips; keyframe tracks are put
// in frame order and empty ones dropped; subtitle items are put in time order without overlap.
// Nested sequences of compound clips are repaired the same way, at every depth.
//
// Runs on whichever thread holds the sequence, which no other thread may see meanwhile: the document's
// edit copy on the GUI thread, or the sequence the project reader is building. It cannot fail and
// reports nothing: what cannot stay is removed silently. Transitions are never moved, re-targeted or
// re-ordered; they are only removed or shortened.
// Running it again on its own result changes nothing.
//
//   before:  [A 10][B 10]  [C 10]      A→B centred 50 frames, B→C (B and C no longer touch)
//   after:   [A 10][B 10]  [C 10]      A→B centred 20 frames; B→C removed

#include "model/sequence.h"

namespace kd {

// Repairs the sequence in place (see above).
void repairTransitions(Sequence& seq);

// True when t must be removed from the track: the track has no clips, `from` or `to` is not on it,
// they do not touch (from's end == to's start), or the clip its alignment plays over is a single
// frame. Otherwise clamps t's duration to at least 2 and at most the room its alignment has in the
// two clips (other transitions on them not counted) and returns false.
bool clampOrRejectTransition(const Track& track, Transition& t);

}  // namespace kd
