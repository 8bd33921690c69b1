#pragma once

// What a piece of a multicam clip shows and plays: the multicam sequence reduced to one camera's
// picture and one camera's sound (or every camera's sound). Pure functions on value types; any
// thread. The frame compositor renders a picture piece as multicamAngleSequence(M, angle, -1), the
// audio mixdown a sound piece as multicamAngleSequence(M, -1, angle).

#include <QString>

#include "model/sequence.h"

namespace kd {

// A copy of the multicam sequence in which only the video track at videoAngle is visible (none for a
// negative angle; an angle beyond the last track means the last), and every audio track is unmuted
// only when it is the one at audioAngle or audioAngle is -1 (solo flags cleared; an angle beyond the
// last track means the last). Nothing else changes.
Sequence multicamAngleSequence(const Sequence& multicam, int videoAngle, int audioAngle);

// The text naming a camera: empty for an angle out of range; the track's name when the track holds
// no clip; otherwise "%1: %2" with the track's name and its first clip's name.
QString multicamAngleLabel(const Sequence& multicam, int angle);

}  // namespace kd
