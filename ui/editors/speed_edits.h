#pragma once

// The four timing edits of the speed page, each one undo step through ProjectDocument::edit (no merge
// key): slow motion and keep pitch for the clip and its linked partners (clips on locked tracks are
// left out), the hold length of a freeze frame (only this clip's end moves), and the play direction.
// Each returns whether a step was made; the hold-length and direction edits also give the notice the
// page shows (empty when there is none).
//
// Thread: GUI thread.

#include <QString>

namespace kd {

class ProjectDocument;

// "Slow Motion": mode 0 repeat frames, 1 blend frames, 2 new frames in between.
bool editSlowMotion(ProjectDocument* document, const QString& clipId, int mode);
// "Keep Pitch" when turning it on, "Pitch Follows Speed" when off.
bool editKeepPitch(ProjectDocument* document, const QString& clipId, bool keepPitch);
// "Change Freeze Length": the clip lasts seconds x fps frames (rounded, at least 1) as far as the next
// clip allows; the notice "The next clip is in the way; move it first to hold longer." when the target
// is not reached.
bool editHoldLength(ProjectDocument* document, const QString& clipId, double seconds, QString* notice);
// "Reverse Clip" / "Play Clip Forward": keeps the clip's speed (and its speed curve when it has one)
// and plays the same source the other way. The refusal ("Track %1 is locked.", ...) becomes the notice.
// Nothing happens (and the notice is left as it is) when the clip is gone or already plays that way.
bool editReverse(ProjectDocument* document, const QString& clipId, bool reverse, QString* notice);

}  // namespace kd
