/*
 * Cuts the clips under a frame and deletes what lies on one side of it. Ids are sorted into a
 * before and an after list: partners wholly on one side go in directly, while a cut clip gives its
 * first piece to one list and its new piece to the other. One list is then deleted and the other
 * returned.
 */
#include "model/ops/trim_to_playhead.h"

#include "model/ops/delete_clips.h"
#include "model/ops/linked_clips.h"
#include "model/ops/split.h"

namespace kd::ops {

QStringList trimClipsToPlayhead(Sequence& sequence, qint64 frame, const QSet<QString>& selectedIds,
                                bool trimStart, bool closeGaps) {
  QSet<QString> under;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      if (track.locked) continue;
      for (const Clip& clip : track.clips) {
        // Strict on both sides: at a clip's first frame or its end, one of the two pieces would be
        // empty.
        if (clip.start < frame && frame < clip.end() &&
            (selectedIds.isEmpty() || selectedIds.contains(clip.id))) {
          under.insert(clip.id);
        }
      }
    }
  }
  if (under.isEmpty()) return {};

  QStringList before;
  QStringList after;
  if (!selectedIds.isEmpty()) {
    // Partners in timeline order, so the result does not depend on the set's order.
    const QSet<QString> widened = clipsWithIds(sequence, under);
    QSet<QString> spanning;
    for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
      for (const Track& track : *list) {
        if (track.locked) continue;
        for (const Clip& clip : track.clips) {
          if (!widened.contains(clip.id) || under.contains(clip.id)) continue;
          if (frame >= clip.end()) {
            before << clip.id;
          } else if (clip.start < frame) {
            spanning.insert(clip.id);
          } else {
            after << clip.id;
          }
        }
      }
    }
    under.unite(spanning);
  }

  // Comes after the sorting of partners, because the split changes where clips end. For a clip at
  // 100..200 cut at 130, the piece 100..130 goes to before and 130..200 to after.
  after << splitClipsAt(sequence, frame, under);
  // The first pieces keep the clips' ids; list them in timeline order for a stable result.
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) {
        if (under.contains(clip.id)) before << clip.id;
      }
    }
  }

  const QStringList& removed = trimStart ? before : after;
  const QSet<QString> removedSet(removed.begin(), removed.end());
  if (closeGaps) {
    rippleDeleteClips(sequence, removedSet);
  } else {
    deleteClips(sequence, removedSet);
  }
  return trimStart ? after : before;
}

}  // namespace kd::ops
