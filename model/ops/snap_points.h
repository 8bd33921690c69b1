#pragma once

// The frames at which editing gestures and navigation stop. Read-only queries on a sequence value;
// any thread on a snapshot.
//
//   V1 [a 0..10)[b 10..25)   marker 42   out point 300
//   snapPoints({})  -> 0 10 25 42 300     editPoints() -> 0 10 25
//   snapPoints({b}) -> 0 10 42 300        (10 stays: a ends there)

#include <QSet>
#include <QString>
#include <vector>

#include "model/sequence.h"

namespace kd::ops {

// Frame 0, the start and end of every clip not in exclude (every track, whatever its flags), every
// marker, and the in and out points when set (0 or more); ascending, without repeats.
std::vector<qint64> snapPoints(const Sequence& sequence, const QSet<QString>& exclude);

// Frame 0 and the start and end of every clip; ascending, without repeats. The cuts that "Previous
// Cut" and "Next Cut" step between.
std::vector<qint64> editPoints(const Sequence& sequence);

}  // namespace kd::ops
