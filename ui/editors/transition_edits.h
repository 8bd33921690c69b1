#pragma once

// The model side of the transition page: how long a transition may be in its place, and putting one
// transition on every cut of its track. Functions on a sequence (the copy of one edit); GUI thread.

#include <QString>

#include "model/sequence.h"

namespace kd {

// The longest duration (frames) the transition may have between its two clips at its alignment; 2
// when the transition, its track or either clip is missing.
qint64 transitionDurationLimit(const Sequence& sequence, const QString& transitionId);

// Puts a copy of the transition (kind, duration, settings, colour) on every cut between touching clips
// of its track, replacing what was there (the transition itself gets a new id). True when at least one
// was placed; false (the sequence unchanged) when none could be (locked track, an audio track with
// another kind than a crossfade, no touching clips).
bool applyTransitionToAllCuts(Sequence& sequence, const QString& transitionId);

}  // namespace kd
