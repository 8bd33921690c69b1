/*
 * Takes clips off unlocked tracks and, for a ripple delete, pulls what followed them back over the
 * freed spans. The ripple path records where the clips lie, deletes them, then passes the records
 * to closeGaps, which works span by span. A span that cannot close is skipped without undoing the
 * deletion or the spans closed before it.
 */
#include "model/ops/delete_clips.h"

#include <algorithm>

#include "model/ops/linked_clips.h"
#include "model/ops/shift_clips.h"

namespace kd::ops {

int deleteClips(Sequence& sequence, const QSet<QString>& ids) {
  if (ids.isEmpty()) return 0;
  int removed = 0;
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *list) {
      if (track.locked) continue;
      const auto gone = std::remove_if(track.clips.begin(), track.clips.end(),
                                       [&ids](const Clip& clip) { return ids.contains(clip.id); });
      removed += static_cast<int>(track.clips.end() - gone);
      track.clips.erase(gone, track.clips.end());
    }
  }
  return removed;
}

int rippleDeleteClips(Sequence& sequence, const QSet<QString>& ids) {
  // The records must be taken before the deletion, since closeGaps needs the start and length of
  // clips that are then gone.
  std::vector<PlacedClip> removed = placedClipsWithIds(sequence, ids);
  // Clips on locked tracks are not deleted, so their records would describe spans that are still
  // filled.
  std::erase_if(removed, [&sequence](const PlacedClip& placed) {
    const Track* track = trackAt(sequence, placed.track);
    return !track || track->locked;
  });
  const int count = deleteClips(sequence, ids);
  closeGaps(sequence, removed);
  return count;
}

std::vector<ClosedGap> closeGaps(Sequence& sequence, std::vector<PlacedClip>& removed) {
  std::vector<ClosedGap> closed;
  if (removed.empty()) return closed;
  // Latest span first, so the frames of the earlier spans stay valid while later clips move back.
  std::stable_sort(removed.begin(), removed.end(),
                   [](const PlacedClip& a, const PlacedClip& b) { return a.clip.start > b.clip.start; });
  std::vector<bool> open(removed.size(), true);
  for (std::size_t r = 0; r < removed.size(); ++r) {
    if (!open[r]) continue;
    const qint64 start = removed[r].clip.start;
    const qint64 length = removed[r].clip.duration;
    const qint64 end = start + length;
    std::vector<TrackRef> tracks;
    // Records of the same span (a picture and its sound) close together, so partners stay in step.
    for (std::size_t k = r; k < removed.size(); ++k) {
      if (!open[k] || removed[k].clip.start != start || removed[k].clip.duration != length) continue;
      open[k] = false;
      const Track* track = trackAt(sequence, removed[k].track);
      if (!track || track->locked) continue;
      // Only a clip starting exactly at the removed end counts. With neighbours 10..15 and 15..20
      // removed and another clip at 20, the later span pulls that clip to 15, where it then counts
      // as following the earlier span and moves on to 10.
      const bool followed = std::any_of(track->clips.begin(), track->clips.end(),
                                        [end](const Clip& clip) { return clip.start == end; });
      if (followed && std::find(tracks.begin(), tracks.end(), removed[k].track) == tracks.end()) {
        tracks.push_back(removed[k].track);
      }
    }
    if (tracks.empty()) continue;
    const QSet<QString> ids = clipsFromFrame(sequence, tracks, end, {});
    if (!canShiftClips(sequence, ids, -length)) continue;
    shiftClips(sequence, ids, -length);
    closed.push_back({tracks, end, length});
  }
  return closed;
}

}  // namespace kd::ops
