#pragma once

// Editing the timeline through a transcript: cutting chosen words out of the clips of one media item
// on one track, and shortening the long pauses between its words. Each changes only the sequence it
// is handed (an edit's working copy, GUI thread) and closes the gaps on the tracks concerned.
//
//   words 3, 4, 6 chosen, 5 on the timeline:   [3 4] 5 [6]   -> 2 cuts
//   words 3, 4, 6 chosen, 5 cut already:       [3 4 ~5~ 6]   -> 1 cut, the pause between them too

#include <QList>
#include <QSet>
#include <QString>
#include <vector>

#include "model/sequence.h"
#include "model/transcript_word.h"

namespace kd {

// Cuts the chosen words (indices into words; repeats, negative, out-of-range and unplaced ones are
// ignored) wherever they play on the track, latest first. Returns the number of cuts made.
int cutWords(Sequence& sequence, const QString& trackId, const QString& mediaId,
             const std::vector<TranscriptWord>& words, QList<int> wordIndices);

// Cuts every pause of at least shortestFrames down to keptFrames (below 0 counts as 0): ceil(k/2)
// frames stay after the earlier word, floor(k/2) before the later. Returns the pauses shortened.
int shortenPauses(Sequence& sequence, const QString& trackId, const QString& mediaId,
                  const std::vector<TranscriptWord>& words, qint64 shortestFrames, qint64 keptFrames);

// The ids of the clips that cutWords, or shortenPauses, with the same arguments would cut; with
// ops::lockedTrackOfCut they tell whether a locked track would stop the edit half-way.
QSet<QString> clipsCutByWords(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                              const std::vector<TranscriptWord>& words, QList<int> wordIndices);
QSet<QString> clipsCutByPauses(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                               const std::vector<TranscriptWord>& words, qint64 shortestFrames, qint64 keptFrames);

}  // namespace kd
