#pragma once

// Cutting clips in two at one timeline frame. Model code on the sequence the caller owns (an edit's
// working copy), GUI thread.
//
//   frame f:       V1  [====== a (link L) ======]        V1  [== a (L) ==][== a' (L2) ==]
//                  A1  [====== b (link L) ======]   ->   A1  [== b (L) ==][== b' (L2) ==]
//
// The first piece keeps the clip's id and link id; the second piece gets a new id and a link id
// shared with the second pieces of its partners split by the same call, plays on from the source time
// shown at f, keeps its keyframes on the same material and takes over the transitions that started
// from the clip's end. Partners lying wholly after f take the new link id; those before keep the old.

#include <QSet>
#include <QString>
#include <QStringList>

#include "model/sequence.h"

namespace kd::ops {

// With a non-empty set, splits the named clips and their linked partners where the frame lies
// strictly inside them; with an empty set, every clip under the frame. Locked tracks are passed over
// silently. Returns the ids of the second pieces (video tracks first, in track and clip order); an
// empty list when nothing was split, the sequence then unchanged. Never fails otherwise.
QStringList splitClipsAt(Sequence& sequence, qint64 frame, const QSet<QString>& ids);

}  // namespace kd::ops
