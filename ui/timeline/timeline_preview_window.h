#pragma once

// The part of a sequence a clip drag previews on. A drag's preview edits a copy of the sequence on
// every mouse move; on a long timeline a copy of every clip costs more than a frame, while the edit
// reaches only the clips it moves, their neighbours and what lies a bounded distance from them. So
// the preview edits a window: the clips near what is seen and near what the drag edits, whole on
// every other count (tracks, their settings, markers, nested sequences). The commit at release edits
// the document's whole sequence as before; the window only decides what the preview shows.
//
// Plain functions on values; GUI thread in practice, no shared state.

#include <QSet>
#include <QString>
#include <vector>

#include "model/sequence.h"

namespace kd {

// Where some clips of a sequence lie: per track of each list (video, audio), their indices in order.
struct ClipPositions {
  std::vector<std::vector<int>> video;
  std::vector<std::vector<int>> audio;
  int count = 0;      // clips found
  qint64 first = 0;   // earliest start of the clips (0 when none)
  qint64 last = 0;    // latest end of the clips (0 when none)
  qint64 length = 0;  // sum of their durations
};

// The positions of the clips with those ids (one pass over the clips).
ClipPositions clipPositions(const Sequence& sequence, const QSet<QString>& ids);

// A copy of the sequence that keeps, on each track, the clips reaching into [from, to), the clips at
// the positions given and the clip before and after each of those, in order; the transitions whose
// first clip is kept; the subtitle items reaching into [from, to); every other field whole.
Sequence sequenceWindow(const Sequence& sequence, qint64 from, qint64 to, const ClipPositions& keep);

}  // namespace kd
