#pragma once

// "Trim Start to Playhead" and "Trim End to Playhead": the clips under a frame are cut there and the
// part before it (trim start) or after it (trim end) goes, with the linked picture or sound that
// belongs to it. Model code on the sequence the caller owns (an edit's working copy), GUI thread.
//
//   trim start at 130:   V1  [a 100......200]   ->   V1       [a' 130..200]    (gaps kept)
//                                               ->   V1  [a' 100..170]         (closeGaps)
//   trim end at 130:     V1  [a 100......200]   ->   V1  [a 100..130]
//
// A clip is under the frame only when it starts before it and ends after it. Locked tracks are
// passed over: their clips are neither cut nor removed. No messages.

#include <QSet>
#include <QString>
#include <QStringList>

#include "model/sequence.h"

namespace kd::ops {

// With a non-empty selection only selected clips count as under the frame, and their partners come
// along (a partner wholly on the removed side goes, one spanning the frame is cut too); with an empty
// one every clip under the frame counts and partners only when under it themselves. The removal
// closes the gaps (ripple delete) when closeGaps is set. Returns the ids of the parts that remain (after
// the frame for a trim start, before it for a trim end); empty when no clip was under the frame, the
// sequence then unchanged.
QStringList trimClipsToPlayhead(Sequence& sequence, qint64 frame, const QSet<QString>& selectedIds,
                                bool trimStart, bool closeGaps);

}  // namespace kd::ops
