#include "model/ops/split.h"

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
      std::vector<Clip> rebuilt;
      rebuilt.reserve(track.clips.size() + 1);
      bool changed = false;
      for (const Clip& clip : track.clips) {
        if (!set.contains(clip.id) || frame <= clip.start || frame >= clip.end()) {
          rebuilt.push_back(clip);
          continue;
        }
        Clip first = clip;
        first.duration = frame - clip.start;
        first.shiftSpeedRamp(0.0);
        Clip second = clip;
        second.id = newId();
        second.linkId = linkIdForSplit(linkMap, clip.linkId, frame);
        second.trimStartBy(frame - clip.start, sequence.frameRate);
        // The cut at the clip's end now belongs to the second piece; the one at its start stays.
        for (Transition& transition : track.transitions) {
          if (transition.from == clip.id) transition.from = second.id;
        }
        newIds.append(second.id);
        rebuilt.push_back(std::move(first));
        rebuilt.push_back(std::move(second));
        changed = true;
      }
      if (changed) track.clips = std::move(rebuilt);
    }
  }
  sequence.remapLinkIds(linkMap);
  return newIds;
}

}  // namespace kd::ops
