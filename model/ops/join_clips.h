#pragma once

// Joining two touching clips back into one where nothing tells them apart, with their linked
// partners joined the same way. Model code on an edit's working copy; no messages.
//
//   V1 [a (L)][b (M)]      ->   V1 [a      (L)]
//   A1 [a'(L)][b'(M)]           A1 [a'     (L)]

#include "model/sequence.h"

namespace kd::ops {

// Joins clip `index` of the track with the clip after it when Sequence::canJoinClips holds for them,
// no transition lies between them, both or neither are linked, and every partner of the first is
// followed on its (unlocked) track by a joinable partner of the second. False, nothing changed,
// otherwise.
bool joinClips(Sequence& sequence, Track& track, int index);

}  // namespace kd::ops
