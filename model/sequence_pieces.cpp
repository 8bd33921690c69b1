// Look-ups over runs of pieces and link groups, and the joinability of two touching clips.

#include <algorithm>

#include "model/project.h"
#include "model/sequence.h"

namespace kd {

// Both comparisons are strict, so a clip that only touches the range leaves room: one covering 0
// to 10 does not block a range from 10.
bool Track::hasRoomFor(qint64 from, qint64 to, const QString& ignoredClipId) const {
  if (locked) return false;
  return std::none_of(clips.begin(), clips.end(), [&](const Clip& clip) {
    return clip.id != ignoredClipId && clip.start < to && clip.start + clip.duration > from;
  });
}

// Starts at the given clip and widens both ways while the neighbour belongs to the same compound
// and touches without a gap. A clip that is not found or is not multicam gives {0, 0}.
std::pair<qint64, qint64> Sequence::multicamSpan(const QString& clipId) const {
  const Track* track = nullptr;
  const Clip* clip = findClipAndTrack(clipId, &track);
  if (!clip || !track || !multicamSequenceOf(*clip)) return {0, 0};
  const auto samePiece = [&](const Clip& other) {
    return other.kind == ClipKind::Compound && other.compound == clip->compound;
  };
  const auto& clips = track->clips;
  std::size_t first = 0;
  while (first < clips.size() && clips[first].id != clipId) ++first;
  std::size_t last = first;
  while (first > 0 && samePiece(clips[first - 1]) && clips[first - 1].end() == clips[first].start) --first;
  while (last + 1 < clips.size() && samePiece(clips[last + 1]) && clips[last + 1].start == clips[last].end()) ++last;
  return {clips[first].start, clips[last].end()};
}

// Builds the clip a join would give, cuts it again at the seam and accepts the pair only if both
// halves compare equal to a and b. A new clip property that differs between the pieces should
// therefore count in Clip's comparison.
bool Sequence::canJoinClips(const Clip& a, const Clip& b) const {
  if (a.start + a.duration != b.start) return false;
  Clip joined = a;
  joined.duration = a.duration + b.duration;
  joined.audio.fadeOut = b.audio.fadeOut;

  Clip head = joined;
  head.duration = a.duration;
  // Track::clearRange makes this same call on a left piece it has shortened, so head matches what
  // a real cut leaves.
  head.shiftSpeedRamp(0.0);
  head.audio.fadeOut = 0;

  Clip tail = joined;
  // The two ids differ between pieces of one clip, so b's are taken over to keep them from
  // deciding the comparison.
  tail.id = b.id;
  tail.linkId = b.linkId;
  tail.trimStartBy(a.duration, frameRate);
  // Together with the cleared fadeOut of head, this refuses pieces that fade at the seam, since
  // joining would lose that fade.
  tail.audio.fadeIn = 0;
  // A source time within the same frame plays the same picture.
  if (frameAtSourceIn(tail) == frameAtSourceIn(b)) tail.sourceInUs = b.sourceInUs;
  return head == a && tail == b;
}

qint64 Sequence::pictureEnd() const {
  qint64 end = 0;
  for (const Track& track : videoTracks)
    for (const Clip& clip : track.clips) end = std::max(end, clip.start + clip.duration);
  return end;
}

std::vector<Clip*> Sequence::linkGroup(const QString& clipId) {
  std::vector<Clip*> group;
  const Clip* found = findClip(clipId);
  if (!found) return group;
  const QString id = found->id;
  const QString link = found->linkId;
  for (auto* list : {&videoTracks, &audioTracks}) {
    for (Track& track : *list) {
      for (Clip& clip : track.clips) {
        // Without the empty check, all unlinked clips would match each other and form one group.
        if (clip.id == id || (!link.isEmpty() && clip.linkId == link)) group.push_back(&clip);
      }
    }
  }
  return group;
}

std::vector<const Clip*> Sequence::linkGroup(const QString& clipId) const {
  std::vector<const Clip*> group;
  for (Clip* clip : const_cast<Sequence*>(this)->linkGroup(clipId)) group.push_back(clip);
  return group;
}

// One member on a locked track is enough. An unknown clip id counts as not locked.
bool Sequence::linkGroupLocked(const QString& clipId) const {
  const Clip* found = findClip(clipId);
  if (!found) return false;
  for (const auto* list : {&videoTracks, &audioTracks}) {
    for (const Track& track : *list) {
      if (!track.locked) continue;
      for (const Clip& clip : track.clips) {
        if (clip.id == found->id || (!found->linkId.isEmpty() && clip.linkId == found->linkId)) return true;
      }
    }
  }
  return false;
}

bool Project::clipHasSound(const Clip& clip) const {
  if (!clip.enabled) return false;
  if (clip.kind == ClipKind::Compound) return true;
  // The negated test also turns away a NaN speed.
  if (clip.kind != ClipKind::Media || !(clip.speed > 0)) return false;
  const MediaItem* media = findMedia(clip.mediaId);
  return media && media->info.hasAudio;
}

}  // namespace kd
