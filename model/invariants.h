#pragma once

// Checks of the model's invariants, for tests and debug checks after every operation. Pure functions.

#include <QString>

#include "model/sequence.h"

namespace kd {

// Empty when the track's clips are sorted by start, every duration is > 0, the first clip starts at
// frame 0 or later and no clip overlaps the one before it; otherwise a description of the first
// violation, naming the clip ids.
QString checkTrackInvariants(const Track& track);

// The track check on every video and audio track, plus: unique track ids, clip ids unique over all
// tracks, every compound clip naming a sequence of `compounds`, subtitle items sorted, not overlapping
// and not empty; nested sequences checked recursively. Empty when all hold.
QString checkSequenceInvariants(const Sequence& sequence);

}  // namespace kd
