#pragma once

// Transitions at cuts: where a transition lies around its cut, how long it may be, and adding, finding
// and removing one. Model code on sequence values, GUI thread (an edit's working copy); nothing here
// shows anything.
//
// A transition joins two touching clips of one track: `from` ends at the cut c, `to` starts there.
// Its span for a duration d and h = d / 2 (whole part), by its "align" setting:
//
//   align 1 (ends at the cut)     [c-d ........ c)             d frames on `from`, 0 on `to`
//   align 2 (starts at the cut)                [c ........ c+d)  0 on `from`, d on `to`
//   centred (anything else)          [c-h ......|...... c-h+d)  h on `from`, d-h on `to`
//
// No operation of the subsystem makes a transition shorter than kMinTransitionFrames.

#include <QString>

#include "model/sequence.h"

namespace kd {

inline constexpr qint64 kMinTransitionFrames = 2;

// The transition's alignment: 1 ends at the cut, 2 starts at it, 0 centred. "align" is truncated toward
// zero; a missing, non-finite or other value is centred.
int transitionAlignment(const Transition& t);

// Frames of t that lie on the clip: on the incoming side when clip.id == t.to, otherwise on the
// outgoing side (see the sketch above); never below 0.
qint64 transitionOverlap(const Transition& t, const Clip& clip);

// The longest duration (frames) a transition of the alignment (1, 2, or 0 centred) between the two
// clips may take, leaving room for the transition at the outgoing clip's start and the one at the
// incoming clip's end. Never below kMinTransitionFrames; the repair removes what cannot fit.
qint64 maxTransitionDuration(const Track& track, const Clip& outgoing, const Clip& incoming, int alignment);

// The first transition with the id (video tracks, then audio tracks, each list in order), or null.
// The const form writes *trackOut only when found; the mutable form sets it to null when not found.
const Transition* findTransition(const Sequence& seq, const QString& id, const Track** trackOut = nullptr);
Transition* findTransition(Sequence& seq, const QString& id, Track** trackOut = nullptr);

}  // namespace kd

namespace kd::ops {

// Removes every transition with the id from the first track that holds it (the clips stay). False when
// no track holds the id, or when that track is locked ("Track %1 is locked." in *error when given).
bool removeTransition(Sequence& seq, const QString& id, QString* error = nullptr);

// Adds a centred transition of the kind at the cut `cutFrame` of the track, replacing the one already
// there (none of its settings pass on). The duration becomes 2 for a request of 1 or less, otherwise
// at most twice the shorter clip (and at least 2); the repair after the edit shares out what the
// neighbouring transitions leave. A plugin kind that uses its colour gives the transition that colour,
// any other kind "#000000". Only this track changes: linked clips on other tracks get no transition.
//
//   before:  [a ......][b ......]          after:  [a ....{==|==}.... b]   t: a -> b, centred
//
// Returns the new transition's id; on failure an empty text, the sequence unchanged and the message
// in *error (when given): "Track not found.", "Track %1 is locked.", "Audio tracks support the
// Crossfade transition only." or "A transition needs two clips that touch at the cut. Move the clips
// together first.".
QString addTransitionAtCut(Sequence& seq, const QString& trackId, qint64 cutFrame, const QString& type,
                           qint64 duration, QString* error = nullptr);

}  // namespace kd::ops
