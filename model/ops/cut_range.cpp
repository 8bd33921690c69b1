/*
 * Removes a stretch of time from one clip and its linked partners by splitting at both ends and
 * handing the inner pieces to an all-track ripple delete. The missing-clip, empty-range and
 * locked-track checks run before the first split, so those refusals leave the sequence untouched.
 */
#include "model/ops/cut_range.h"

#include <algorithm>

#include "model/ops/linked_clips.h"
#include "model/ops/ripple_delete_all_tracks.h"
#include "model/ops/split.h"

namespace kd::ops {

bool cutRange(Sequence& sequence, const QString& clipId, qint64 from, qint64 to) {
  const Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  const qint64 a = std::max(from, clip->start);
  const qint64 b = std::min(to, clip->end());
  if (a >= b) return false;
  // A locked partner would stay whole while the others close the gap: picture and sound would drift
  // apart. Refuse before anything is split.
  if (lockedTrackOfCut(sequence, {clipId})) return false;

  QSet<QString> working = clipsWithIds(sequence, {clipId});
  // The pieces made at a must join the set before b is split: cutting 4..8 out of 0..10 leaves
  // 4..10 after the first pass, and only that new piece contains frame 8.
  for (const qint64 frame : {a, b}) {
    const QStringList pieces = splitClipsAt(sequence, frame, working);
    for (const QString& id : pieces) working.insert(id);
  }

  QSet<QString> inside;
  for (const QString& id : working) {
    const Clip* piece = sequence.findClip(id);
    if (piece && piece->start >= a && piece->end() <= b) inside.insert(id);
  }
  if (inside.isEmpty()) return false;
  return rippleDeleteClipsAllTracks(sequence, inside) > 0;
}

const Track* lockedTrackOfCut(const Sequence& sequence, const QSet<QString>& clipIds) {
  if (clipIds.isEmpty()) return nullptr;
  const QSet<QString> all = clipsWithIds(sequence, clipIds);
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      if (!track.locked) continue;
      for (const Clip& clip : track.clips) {
        if (all.contains(clip.id)) return &track;
      }
    }
  }
  return nullptr;
}

}  // namespace kd::ops
