/*
 * Both queries gather frames unsorted, starting from frame 0 and the shared clip-edge walk, and
 * leave order and repeats to one final pass. Callers thus get a list that is never empty, even for
 * a sequence without clips.
 */
#include "model/ops/snap_points.h"

#include <algorithm>

namespace kd::ops {

namespace {

void sortUnique(std::vector<qint64>& frames) {
  std::sort(frames.begin(), frames.end());
  // std::unique drops only adjacent repeats, so the sort must come first: 10 0 10 becomes 0 10 10,
  // then 0 10.
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
}

void addClipEdges(const Sequence& sequence, const QSet<QString>& exclude, std::vector<qint64>& frames) {
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) {
        if (exclude.contains(clip.id)) continue;
        frames.push_back(clip.start);
        frames.push_back(clip.end());
      }
    }
  }
}

}  // namespace

std::vector<qint64> snapPoints(const Sequence& sequence, const QSet<QString>& exclude) {
  std::vector<qint64> frames{0};
  addClipEdges(sequence, exclude, frames);
  for (const Marker& marker : sequence.markers) frames.push_back(marker.frame);
  // A negative point means unset; 0 is a real position.
  if (sequence.inPoint >= 0) frames.push_back(sequence.inPoint);
  if (sequence.outPoint >= 0) frames.push_back(sequence.outPoint);
  sortUnique(frames);
  return frames;
}

std::vector<qint64> editPoints(const Sequence& sequence) {
  std::vector<qint64> frames{0};
  addClipEdges(sequence, {}, frames);
  sortUnique(frames);
  return frames;
}

}  // namespace kd::ops
