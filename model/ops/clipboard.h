#pragma once

// The clip clipboard record: copies of clips with the tracks they came from, the transitions between
// them and the media items they use, so that a paste can find that media again in another project.
// Plain values, copied freely; the main window keeps one for the whole run (never on the system
// clipboard). Copying reads only and runs on the GUI thread.
//
//   V1  [a 100..150]              clips   a @0 (V1), b @100 (A1)
//   A1          [b 200..260]  ->  length  160

#include <QSet>
#include <QString>
#include <vector>

#include "model/project.h"
#include "model/sequence.h"
#include "model/split_link_ids.h"

namespace kd {

struct ClipboardClip {
  Clip clip;       // a full copy; only `start` differs: relative to the earliest copied clip
  TrackRef track;  // the track it came from (kind, index within that kind's list)

  bool operator==(const ClipboardClip&) const = default;
};

struct ClipboardClips {
  // Video tracks by index, then audio tracks by index, each track's clips in order.
  std::vector<ClipboardClip> clips;
  // Unchanged copies of the transitions whose two clips were both copied; ids still those of the
  // sequence copied from.
  std::vector<Transition> transitions;
  // Copies of the media items the copied media clips use, one per id, in order of first use.
  std::vector<MediaItem> media;
  // Frames from the earliest copied start to the latest copied end; 0 for an empty record.
  qint64 length = 0;

  bool operator==(const ClipboardClips&) const = default;
};

// Copies the selected clips and their linked partners (locked tracks included). The project only
// serves to look media up; neither it nor the sequence changes. An empty record when no id (nor a
// partner) names a clip. Cannot fail.
ClipboardClips copyClipsToClipboard(const Sequence& sequence, const Project& project,
                                    const QSet<QString>& selectedIds);

}  // namespace kd
