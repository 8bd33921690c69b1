#pragma once

// What the painter needs to draw a track zoomed far out without visiting each of its clips: the
// longest clip, the runs of touching clips and the clips with keyframes. When every clip is a pixel
// or less wide, a track row is drawn as its runs plus the few clips that stand out (selected,
// dragged or keyed), so a paint at fit zoom costs what the visible pixels cost, not the clip count.
//
// Plain values built from one track; GUI thread.

#include <QString>
#include <vector>

#include "model/track.h"

namespace kd {

struct TrackRuns {
  qint64 longest = 0;  // longest clip duration
  // Frame spans [start, end) of clips that touch or overlap, in order; a gap of a frame or more
  // starts the next run.
  struct Run {
    qint64 start = 0;
    qint64 end = 0;
    qint64 lastStart = 0;  // start of its last clip
  };
  std::vector<Run> runs;
  std::vector<int> keyed;  // indices of clips with keyframes, in order
  const Clip* data = nullptr;  // the clip list this was built from, to notice a stale entry
  size_t size = 0;
};

TrackRuns trackRuns(const Track& track);

}  // namespace kd
