/*
 * Finds clips through their link ids and tracks through kind and index, for the edits that must
 * treat linked picture and sound alike. It changes nothing in the sequence, but the non-const
 * look-ups hand out references and pointers into its track lists, which last only until such a
 * list is resized.
 */
#include "model/ops/linked_clips.h"

namespace kd::ops {

// Gathers link ids in one pass and matches them in a second, because a partner may lie on a track
// visited before the named clip.
QSet<QString> clipsWithIds(const Sequence& sequence, const QSet<QString>& ids) {
  QSet<QString> result = ids;
  if (ids.isEmpty()) return result;
  QSet<QString> linkIds;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) {
        if (!clip.linkId.isEmpty() && ids.contains(clip.id)) linkIds.insert(clip.linkId);
      }
    }
  }
  if (linkIds.isEmpty()) return result;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) {
        // An empty link id means unlinked, not a shared group.
        if (!clip.linkId.isEmpty() && linkIds.contains(clip.linkId)) result.insert(clip.id);
      }
    }
  }
  return result;
}

std::vector<Track>& tracksOfKind(Sequence& sequence, int kind) {
  return kind == 0 ? sequence.videoTracks : sequence.audioTracks;
}

const std::vector<Track>& tracksOfKind(const Sequence& sequence, int kind) {
  return kind == 0 ? sequence.videoTracks : sequence.audioTracks;
}

Track* trackAt(Sequence& sequence, const TrackRef& ref) {
  std::vector<Track>& list = tracksOfKind(sequence, ref.kind);
  if (ref.index < 0 || ref.index >= static_cast<int>(list.size())) return nullptr;
  return &list[static_cast<std::size_t>(ref.index)];
}

const Track* trackAt(const Sequence& sequence, const TrackRef& ref) {
  // The cast only reuses the bounds check; nothing is written, and the result is const again.
  return trackAt(const_cast<Sequence&>(sequence), ref);
}

QString sourceKey(const Clip& clip) {
  return clip.kind == ClipKind::Compound ? clip.compound : clip.mediaId;
}

}  // namespace kd::ops
