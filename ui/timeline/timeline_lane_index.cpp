/*
 * Folds a track's clips in one pass, relying on their start order: a clip that starts at or before
 * the open run's end extends it.
 */
#include "ui/timeline/timeline_lane_index.h"

#include <algorithm>

namespace kd {

TrackRuns trackRuns(const Track& track) {
  TrackRuns out;
  const ClipList& clips = track.clips;
  out.data = clips.data();
  out.size = clips.size();
  for (size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    out.longest = std::max(out.longest, c.duration);
    if (!c.keyframes.empty()) out.keyed.push_back(int(i));
    // Clips 0 to 10 and 10 to 25 give one run.
    if (!out.runs.empty() && c.start <= out.runs.back().end) {
      out.runs.back().end = std::max(out.runs.back().end, c.end());
      out.runs.back().lastStart = c.start;
    } else {
      out.runs.push_back({c.start, c.end(), c.start});
    }
  }
  return out;
}

}  // namespace kd
