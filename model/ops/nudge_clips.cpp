#include "model/ops/nudge_clips.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "app/core/translation.h"
#include "model/ops/linked_clips.h"
#include "model/ops/move_clips.h"

namespace kd::ops {

namespace {

using Range = std::pair<qint64, qint64>;  // closed range of distances

// Distances d that put a moving clip [s, e) over a clip [xs, xe) that stays: xs - e < d < xe - s.
// Together with the limits of the timeline this is exactly the test of each distance one by one, so
// the largest distance that fits is found without trying every frame of a wild request.
std::vector<Range> blockedDistances(const Sequence& sequence, const QSet<QString>& movable, qint64* lowest,
                                    qint64* highest) {
  std::vector<Range> blocked;
  qint64 minStart = std::numeric_limits<qint64>::max();
  qint64 maxEnd = 0;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& c : track.clips) {
        if (!movable.contains(c.id)) continue;
        minStart = std::min(minStart, c.start);
        maxEnd = std::max(maxEnd, c.end());
        for (const Clip& x : track.clips) {
          if (movable.contains(x.id)) continue;
          blocked.emplace_back(x.start - c.end() + 1, x.end() - c.start - 1);
        }
      }
    }
  }
  *lowest = -minStart;                                     // no clip before frame 0
  *highest = std::numeric_limits<qint64>::max() - maxEnd;  // no end past the last frame number
  std::sort(blocked.begin(), blocked.end());
  std::vector<Range> merged;
  for (const Range& r : blocked) {
    if (r.first > r.second) continue;
    if (!merged.empty() && r.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

}  // namespace

qint64 nudgeClips(Sequence& sequence, const QSet<QString>& selectedIds, qint64 frames, QString* error) {
  QSet<QString> movable;
  QString lockedName;
  for (const QString& id : selectedIds) {
    const QSet<QString> group = clipsWithIds(sequence, {id});
    QSet<QString> present;
    bool locked = false;
    for (const QString& member : group) {
      const Track* track = nullptr;
      if (!sequence.findClipAndTrack(member, &track)) continue;
      present.insert(member);
      if (track->locked) {
        locked = true;
        lockedName = track->name;
      }
    }
    if (!locked) movable.unite(present);
  }
  if (movable.isEmpty()) {
    if (!lockedName.isEmpty() && error) *error = tr("Track %1 is locked.").arg(lockedName);
    return 0;
  }
  if (frames == 0) return 0;

  qint64 lowest = 0;
  qint64 highest = 0;
  const std::vector<Range> blocked = blockedDistances(sequence, movable, &lowest, &highest);
  qint64 d = 0;
  if (frames > 0) {
    d = std::min(frames, highest);
    for (auto it = blocked.rbegin(); it != blocked.rend() && d > 0; ++it) {
      if (it->first <= d && d <= it->second) d = it->first - 1;
    }
    if (d <= 0) return 0;
  } else {
    d = std::max(frames, lowest);
    for (auto it = blocked.begin(); it != blocked.end() && d < 0; ++it) {
      if (it->first <= d && d <= it->second) d = it->second + 1;
    }
    if (d >= 0) return 0;
  }

  const MoveResult moved = moveClips(sequence, movable, d, 0, 0, false, false);
  return moved.ok ? d : 0;
}

}  // namespace kd::ops
