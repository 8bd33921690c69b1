#pragma once

// Bringing the rest of a sequence along after one clip's timing changed (its duration, source
// in-point, speed, direction or speed ramp), while it keeps showing the same source content. Model code
// on an edit's working copy, GUI thread; no locks.
//
//   slow a to half speed:    V1 [a 0..100)[b 100..150)          V1 [a 0..200)      [b 200..250)
//                            A1 [a's sound 0..100)          ->  A1 [a's sound 0..200)
//                            A2            [b's sound]          A2                 [b's sound]
//
// - linked partners get the same timing over their own source, so picture and sound stay in sync;
// - the clips after the retimed clip on the tracks it touches move by as much as its end moved,
//   together with their own partners (groups on a locked track stay where they are);
// - partners that no longer fit are shortened into the room they have;
// - every touched track is checked for order and overlap; fades and transitions at the retimed clips
//   are limited to their new lengths.

#include <QSet>
#include <QString>

#include "model/project.h"
#include "model/sequence.h"

namespace kd::ops {

// `before` is the clip as it was; the clip with its id in seq holds the new timing. lookup (may be
// empty) limits the partners' source. False, with the message in *error (when given), when a partner
// would lie wholly before frame 0 or be cut away by an earlier clip of its track, or a touched track
// ends up out of order or overlapping: "At that speed, clips on track %1 would run into each other.
// Make room there first.". seq may then be half changed: callers run this on a copy and drop it.
bool followRetimedClip(Sequence& seq, const Clip& before, const MediaLengthLookup& lookup, QString* error);

// True when a clip of the set lies on a locked track (video tracks, then audio tracks, in order);
// *error (when given) then holds "Track %1 is locked." with that track's name. An empty set: false.
bool anyClipOnLockedTrack(const Sequence& seq, const QSet<QString>& clipIds, QString* error = nullptr);

}  // namespace kd::ops

namespace kd {

// Keeps the retimed clip's mask keyframes on the same source pictures: every "mask." track of `before`
// is rebuilt with each key at the frame of the clip (in its new timing) that shows the source time the
// key showed before. Called after the new timing is set and after Clip::rescaleAnimation. Nothing
// happens for a repeating animation, or when either state is a freeze frame (no source time to map).
// A free function because the model value has no member for it.
void remapMaskKeyframes(Clip& clip, const Clip& before, const FrameRate& rate);

}  // namespace kd
