#include "model/ops/split.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/new_id.h"
#include "model/ops/linked_clips.h"

namespace kd::ops {

QStringList splitClipsAt(Sequence& sequence, qint64 frame, const QSet<QString>& ids) {
  QSet<QString> set;
  if (!ids.isEmpty()) {
    set = clipsWithIds(sequence, ids);
  } else {
    for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
      for (const Track& track : *list) {
        if (track.locked) continue;
        if (const Clip* clip = track.clipAt(frame); clip && clip->start < frame) set.insert(clip->id);
      }
    }
  }

  QStringList newIds;
  SplitLinkIds linkMap;
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *list) {
      if (track.locked) continue;
      // Clips do not overlap: only the last one starting before the frame can cover it. Looked up
      // through the const list, so that tracks without a split stay untouched (and uncopied).
      const ClipList& clips = std::as_const(track.clips);
      const auto after = std::upper_bound(clips.begin(), clips.end(), frame, [](qint64 f, const Clip& c) { return f < c.start; });
      if (after == clips.begin()) continue;
      const Clip& found = *(after - 1);
      if (frame <= found.start || frame >= found.end() || !set.contains(found.id)) continue;
      const auto at = track.clips.begin() + (&found - clips.data());
      Clip& first = *at;
      Clip second = first;
      first.duration = frame - first.start;
      first.shiftSpeedRamp(0.0);
      second.id = newId();
      second.linkId = linkIdForSplit(linkMap, second.linkId, frame);
      second.trimStartBy(frame - second.start, sequence.frameRate);
      // The cut at the clip's end now belongs to the second piece; the one at its start stays.
      for (Transition& transition : track.transitions) {
        if (transition.from == first.id) transition.from = second.id;
      }
      newIds.append(second.id);
      track.clips.insert(at + 1, std::move(second));
    }
  }
  sequence.remapLinkIds(linkMap);
  return newIds;
}

}  // namespace kd::ops
