/*
 * Deletes clips, then closes each gap with one shift whose size is limited by the tightest clip
 * that has to move. Spans and links of the clips to delete are recorded beforehand, because the
 * holes are worked out from them afterwards. Each hole then picks its followers from the current
 * sequence, finds how far they can go and moves them together.
 */
#include "model/ops/ripple_delete_all_tracks.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "model/clip_placement.h"
#include "model/ops/delete_clips.h"
#include "model/ops/linked_clips.h"
#include "model/ops/shift_clips.h"

namespace kd::ops {

namespace {

struct Hole {
  qint64 start = 0;
  qint64 end = 0;
  std::vector<TrackRef> tracks;
};

void addTrack(std::vector<TrackRef>& tracks, const TrackRef& ref) {
  if (std::find(tracks.begin(), tracks.end(), ref) == tracks.end()) tracks.push_back(ref);
}

std::vector<Hole> groupIntoHoles(const std::vector<PlacedClip>& removed) {
  std::vector<Hole> holes;
  std::vector<bool> taken(removed.size(), false);
  for (std::size_t seed = 0; seed < removed.size(); ++seed) {
    if (taken[seed]) continue;
    taken[seed] = true;
    const Clip& s = removed[seed].clip;
    Hole hole{s.start, s.end(), {removed[seed].track}};
    // Repeats because the hole grows: with linked clips listed as 0 to 10, 20 to 30 and 10 to 20,
    // the first pass adds only the last, and the second can then reach the middle one. Spans and
    // links are compared with the seed alone.
    for (bool added = true; added;) {
      added = false;
      for (std::size_t i = 0; i < removed.size(); ++i) {
        if (taken[i]) continue;
        const Clip& c = removed[i].clip;
        const bool sameSpan = c.start == s.start && c.duration == s.duration;
        const bool linkedAndTouching =
            !c.linkId.isEmpty() && c.linkId == s.linkId && c.start <= hole.end && c.end() >= hole.start;
        if (!sameSpan && !linkedAndTouching) continue;
        taken[i] = true;
        added = true;
        hole.start = std::min(hole.start, c.start);
        hole.end = std::max(hole.end, c.end());
        addTrack(hole.tracks, removed[i].track);
      }
    }
    holes.push_back(std::move(hole));
  }
  return holes;
}

// How far the clips can move left without running into a clip that stays or past frame 0; -1 when
// one of them lies on a locked track.
qint64 roomBefore(const Sequence& seq, const QSet<QString>& moving) {
  qint64 room = std::numeric_limits<qint64>::max();
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (const Track& track : *list) {
      qint64 runningEnd = 0;
      for (const Clip& clip : track.clips) {
        if (moving.contains(clip.id)) {
          if (track.locked) return -1;
          // Moving clips are no obstacle to each other, so only staying clips raise runningEnd:
          // one ending at 10 before a moving clip at 14 leaves 4.
          room = std::min(room, clip.start - runningEnd);
        } else {
          runningEnd = std::max(runningEnd, clip.end());
        }
      }
    }
  }
  return room;
}

}  // namespace

int rippleDeleteClipsAllTracks(Sequence& seq, const QSet<QString>& ids) {
  const std::vector<PlacedClip> collected = placedClipsWithIds(seq, ids);
  if (collected.empty()) return deleteClips(seq, ids);
  std::vector<PlacedClip> kept;
  for (const PlacedClip& placed : collected) {
    const Track* track = trackAt(seq, placed.track);
    if (track && !track->locked) kept.push_back(placed);
  }
  const int count = deleteClips(seq, ids);

  std::vector<Hole> holes = groupIntoHoles(kept);
  // Holes keep their frames from before the deletion. Closing 30 to 40 first leaves 10 to 20
  // valid, while the other order would shift the later hole away from its recorded frames.
  std::stable_sort(holes.begin(), holes.end(),
                   [](const Hole& a, const Hole& b) { return a.start > b.start; });
  for (Hole& hole : holes) {
    const QSet<QString> moving = clipsFromFrame(seq, hole.tracks, hole.end, {});
    if (moving.isEmpty()) continue;
    const qint64 room = roomBefore(seq, moving);
    const qint64 amount = std::min(hole.end - hole.start, room);
    // The -1 for a locked track arrives here as a negative amount and leaves the hole open.
    if (amount > 0) shiftClips(seq, moving, -amount);
  }
  return count;
}

}  // namespace kd::ops
