#pragma once

// Freeze frames: holding one picture of a video clip for a while. The clip is cut at the playhead, a
// clip that shows only that picture (speed 0) fills the gap, and everything after the playhead on the
// clip's tracks moves later by the hold. Model code on an edit's working copy, GUI thread; no locks.
//
//   freeze at 40 for 30:   V1 [a 0......100)[b]       ->   V1 [a 0..40)[freeze 40..70)[a' 70..130)[b]
//                          A1 [a's sound 0..100)      ->   A1 [sound 0..40)           [sound' 70..130)
//
// The freeze clip copies the clip's picture settings (effects, transform, masks, keyframes shifted to
// continue from the playhead) but has no link, no sound settings and no audio effects; under it the
// partners' tracks are silent. Transitions of the clip's track that no longer sit on a cut go.

#include <QString>

#include "model/project.h"
#include "model/sequence.h"

namespace kd::ops {

// Freezes the picture of the clip at `frame` (the playhead, on the clip) for `length` frames and
// returns the freeze clip's id. On failure an empty id, the sequence unchanged and the message in
// *error (when given): "The clip no longer exists.", "Freeze frames need a video clip.", "This clip
// already is a freeze frame.", "Move the playhead over the clip first.", "Invalid freeze length.",
// "Track %1 is locked.".
QString makeFreezeFrame(Sequence& seq, const QString& clipId, qint64 frame, qint64 length,
                        const MediaLengthLookup& lookup, QString* error = nullptr);

}  // namespace kd::ops

namespace kd {

// True when the transition's `from` or `to` clip is missing from the sequence, or `from` does not end
// exactly where `to` starts.
bool transitionIsBroken(const Sequence& seq, const Transition& t);

}  // namespace kd
