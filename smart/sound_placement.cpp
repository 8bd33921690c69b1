// Camera sound under a multicam piece, and placing separately recorded sound.

#include "smart/sound_placement.h"

#include <algorithm>

#include "app/core/translation.h"
#include "model/ops/transition_repair.h"

namespace kd {

// Finds the stretch of camera sound heard under a multicam piece, and moves a separately recorded
// sound to its synced place. The lookup maps the piece into the multicam sequence's own frames,
// cuts the first media clip found there to the piece's span and reports it in source time plus a
// main-sequence frame. The placement finishes its checks before its first change, then takes the
// clip out, picks a track, inserts the clip and disables the video's linked sound if asked. Both
// use link ids to tell which sound belongs to a picture.
std::optional<PieceSound> multicamPieceSound(const Sequence& sequence, const Clip& piece) {
  const Sequence* multicam = sequence.multicamSequenceOf(piece);
  if (!multicam) return std::nullopt;
  int angle = -1;
  if (!piece.linkId.isEmpty()) {
    for (const Track& track : sequence.audioTracks)
      for (const Clip& clip : track.clips)
        if (clip.kind == ClipKind::Compound && clip.compound == piece.compound && clip.linkId == piece.linkId)
          angle = clip.angle;
  }
  const int tracks = int(multicam->audioTracks.size());
  int index = -1;
  if (angle != -1) {
    // An angle past the last track falls back to the last one. With no tracks this gives -1 and
    // nothing is returned.
    index = std::min(angle, tracks - 1);
    if (index < 0) return std::nullopt;
  } else {
    for (int i = 0; i < tracks && index < 0; ++i) {
      const auto& clips = multicam->audioTracks[std::size_t(i)].clips;
      if (std::any_of(clips.begin(), clips.end(), [](const Clip& c) { return c.kind == ClipKind::Media; })) index = i;
    }
    if (index < 0) return std::nullopt;
  }
  const qint64 c = sequence.frameAtSourceIn(piece);
  const qint64 n = piece.duration;
  const Track& track = multicam->audioTracks[std::size_t(index)];
  const auto found = std::find_if(track.clips.begin(), track.clips.end(), [&](const Clip& clip) {
    return clip.kind == ClipKind::Media && clip.start < c + n && clip.end() > c;
  });
  if (found == track.clips.end()) return std::nullopt;
  Clip copy = *found;
  if (copy.start < c) copy.trimStartBy(c - copy.start, sequence.frameRate);
  copy.duration = std::min(c + n, found->end()) - copy.start;
  const SourceSpan range = copy.sourceRange(sequence.frameRate);
  // c is the piece's first frame inside the multicam. With c = 100, a duration of 50 and
  // piece.start = 1000, a media clip at [120, 400) gives 30 frames that begin at 120 + 1000 - 100
  // = 1020.
  return PieceSound{copy.mediaId, range.start, range.length, copy.start + piece.start - c};
}

namespace ops {

bool placeSoundOnPicture(Sequence& sequence, const QString& videoClipId, const QString& soundClipId, qint64 offset,
                         bool switchOffOwnSound, QString* error) {
  const auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  Track* videoTrack = nullptr;
  Track* soundTrack = nullptr;
  const Clip* video = sequence.findClipAndTrack(videoClipId, &videoTrack);
  const Clip* sound = sequence.findClipAndTrack(soundClipId, &soundTrack);
  int videoKind = -1;
  int soundKind = -1;
  if (videoTrack) (void)sequence.trackIndexOf(videoTrack->id, &videoKind);
  if (soundTrack) (void)sequence.trackIndexOf(soundTrack->id, &soundKind);
  if (!video || !sound || videoKind != 0 || soundKind != 1)
    return fail(tr("Select one video clip and the sound recorded with it."));
  if (!sound->linkId.isEmpty() && sound->linkId == video->linkId)
    return fail(tr("That sound is the video's own. Select the sound that was recorded apart from it."));
  if (soundTrack->locked) return fail(tr("Track %1 is locked.").arg(soundTrack->name));
  const qint64 start = video->start + offset;
  if (start < 0) {
    return fail(tr("The sound begins %1 frames before the timeline does. Move the video later first, then sync again.")
                    .arg(-start));
  }
  const QString videoLink = video->linkId;
  // Copied before the erase below, after which the sound pointer must not be used.
  Clip moved = *sound;
  moved.start = start;
  erase_if(soundTrack->clips, [&](const Clip& clip) { return clip.id == soundClipId; });

  const qint64 end = start + moved.duration;
  Track* destination = soundTrack->hasRoomFor(start, end, soundClipId) ? soundTrack : nullptr;
  for (Track& track : sequence.audioTracks) {
    if (destination) break;
    if (track.hasRoomFor(start, end, soundClipId)) destination = &track;
  }
  if (!destination) {
    sequence.addTrack(TrackKind::Audio);
    destination = &sequence.audioTracks.back();
  }
  // Inserting after the clips that start no later keeps the list ordered by start.
  const auto at = std::upper_bound(destination->clips.begin(), destination->clips.end(), start,
                                   [](qint64 frame, const Clip& clip) { return frame < clip.start; });
  destination->clips.insert(at, moved);

  // An empty link would match every unlinked clip. The moved clip can't match here, since a link
  // shared with the video was refused above.
  if (switchOffOwnSound && !videoLink.isEmpty()) {
    for (Track& track : sequence.audioTracks) {
      if (track.locked) continue;
      for (Clip& clip : track.clips)
        if (clip.linkId == videoLink) clip.enabled = false;
    }
  }
  repairTransitions(sequence);
  return true;
}

}  // namespace ops
}  // namespace kd
