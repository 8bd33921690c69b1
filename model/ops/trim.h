#pragma once

// Trimming one edge of a clip, with or without its linked partners, by as much of a requested amount
// as the neighbours, frame 0, the one-frame minimum and the end of the source allow. Model code on the
// sequence the caller owns (an edit's working copy), GUI thread.
//
// delta is in timeline frames, positive toward later frames:
//
//   start edge, delta -3:      [....clip....]      ->   [.......clip....]   (start earlier, longer)
//   end edge,   delta +3:      [....clip....]      ->   [....clip.......]   (end later, longer)
//   end edge past a neighbour: [..clip..][next]    ->   stops at next's start
//
// A start trim moves the source in-point with the edge (speed, reverse and speed ramp aware), so the
// material under the other frames stays where it was; keyframes stay on their material.
//
// Failure: the answer is the number of frames applied; 0 means nothing changed (a locked track under
// the clip or a trimmed partner, no room, or an id that names no clip). Only the last gives a message,
// "The clip no longer exists.", written to *error when error is given.

#include <QString>

#include "model/project.h"
#include "model/sequence.h"

namespace kd::ops {

// The part of delta that a trim of the start edge (atEnd false) or end edge (atEnd true) of the clip
// may apply; the sequence is not changed. withLinked: the clip's linked partners are trimmed by the
// same amount and must allow it too. lookup gives source lengths in microseconds (0 = no limit); it
// may be empty, then no source limit applies.
qint64 clampTrimDelta(const Sequence& sequence, const QString& clipId, bool atEnd, qint64 delta,
                      const MediaLengthLookup& lookup, bool withLinked, QString* error = nullptr);

// Trims the edge by clampTrimDelta's amount and returns it. A start trim of a clip without a timed
// source (the look-up set and answering 0) leaves its source in-point at 0.
qint64 trimClips(Sequence& sequence, const QString& clipId, bool atEnd, qint64 delta,
                 const MediaLengthLookup& lookup, bool withLinked, QString* error = nullptr);

}  // namespace kd::ops
