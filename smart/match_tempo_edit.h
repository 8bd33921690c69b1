#pragma once

// The retiming edit of Match Tempo: the other clip (and the clips linked to it) is replaced by one
// piece per matched part of the music, each playing at the speed that keeps it in time with the kept
// clip, with its pitch kept. So far every piece plays at one constant speed, a least-squares line
// through its pairs, also when following beat by beat; the speed ramp through the beats comes with
// beat editing, and the kept clip's head is never trimmed.
//
// A pure function of the sequence copy it edits (run inside ProjectDocument::edit); failure by false
// and a translated message, the sequence then untouched.

#include <QString>
#include <QStringList>
#include <vector>

#include "audio/tempo_match_types.h"

namespace kd {

struct Sequence;

// How the other clip follows the kept one.
enum class TempoFollowMode : int { BeatByBeat = 0, OneSpeed = 1 };

namespace ops {

// pairs: firstUs the kept clip's source time, secondUs the other's. pieceIds (may be null) receives
// the ids of the other clip's own pieces in time order; the first keeps the clip's id.
bool matchTempo(Sequence& sequence, const QString& keptId, const QString& otherId,
                const std::vector<TempoMatchPair>& pairs, int followMode, QString* error, QStringList* pieceIds);

}  // namespace ops
}  // namespace kd
