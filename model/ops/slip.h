#pragma once

// Slipping a clip: it keeps its place and length on the timeline and shows earlier or later material
// of its source. Model code on the sequence the caller owns (an edit's working copy), GUI thread.
//
//   source   |-----------------------------------------|
//   before         [==== played ====]
//   delta +n              [==== played ====]     (source in-point later by n frames of source)
//
// Linked partners always slip with the clip, each by the source time of n frames at its own speed.
//
// Failure: the answer is the number of frames applied, clamped so that every clip of the group stays
// within its source; 0 means nothing changed (no look-up, a locked track, a clip without a timed
// source, no spare source, or an id that names no clip). Only the last gives a message,
// "The clip no longer exists.", written to *error when error is given.

#include <QString>

#include "model/project.h"
#include "model/sequence.h"

namespace kd::ops {

// Slips the clip and its partners by up to delta frames (positive: later material) and returns the
// frames applied. lookup gives source lengths in microseconds; without one nothing can be slipped.
qint64 slipClips(Sequence& sequence, const QString& clipId, qint64 delta, const MediaLengthLookup& lookup,
                 QString* error = nullptr);

}  // namespace kd::ops
