#pragma once

// Cutting to the beat: chosen video clips are laid one after another so that every cut between them
// falls on a beat, their linked sound following and what comes after closing up or making room.
// Model code on an edit's working copy.
//
//   beats  0    10   20   30               V1 [a 14][b 30]    [c]
//   ->     V1 [a ][b ][c]                  a: 0-10, b: 10-20, c moves up by the 24 frames saved

#include <QString>
#include <QStringList>
#include <vector>

#include "model/project.h"

namespace kd::ops {

// Lays the chosen clips (those of clipIds on video tracks, by start then track) from the first one's
// start so that each ends on the next beat frame at least half a beat after its start, as far as its
// source (mediaLength, may be empty) reaches. False with the reason in *error, the sequence then
// unchanged.
bool cutToTheBeat(Sequence& sequence, const QStringList& clipIds, const std::vector<qint64>& beatFrames,
                  const MediaLengthLookup& mediaLength, QString* error);

}  // namespace kd::ops
