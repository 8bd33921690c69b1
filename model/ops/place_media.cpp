/*
 * Builds up to two clips for one media item and fits them into a copy of the sequence. The
 * arguments and tracks are checked first, then room is made on the copy, and only after that are
 * the clips added, because cutting a range afterwards would hit the new clips as well. The copy is
 * assigned back once the tracks holding the new clips have passed their check.
 */
#include "model/ops/place_media.h"

#include <algorithm>
#include <vector>

#include "app/core/translation.h"
#include "model/clip_placement.h"
#include "model/new_id.h"
#include "model/int_math.h"
#include "model/ops/linked_clips.h"
#include "model/ops/make_room.h"
#include "model/ops/move_clips.h"
#include "model/time_base.h"

namespace kd::ops {

QStringList placeMedia(Sequence& sequence, const MediaItem& media, qint64 start, int videoTrack,
                       int audioTrack, QString* error, int mode,
                       std::optional<std::pair<qint64, qint64>> part) {
  auto fail = [error](const QString& message) {
    if (error) *error = message;
    return QStringList();
  };
  // Any other mode would add the clips without making space, so they would overlap what is there.
  if (mode != kPlaceInsert && mode != kPlaceOverwrite) {
    return fail(tr("Unknown placement mode %1: use 0 to insert or 1 to overwrite.").arg(mode));
  }

  start = std::max<qint64>(start, 0);
  const bool isImage = media.info.type == MediaType::Image;
  // An image counts as a picture even when its info reports no video, and sound reported for it is
  // ignored.
  const bool placeVideo = isImage || media.info.hasVideo;
  const bool placeAudio = !isImage && media.info.hasAudio;
  if (!placeVideo && !placeAudio) {
    return fail(tr("%1 has no video or audio streams Kadrelino can use.").arg(media.name));
  }
  const auto inList = [](int index, const std::vector<Track>& list) {
    return index >= 0 && index < static_cast<int>(list.size());
  };
  if (placeVideo && !inList(videoTrack, sequence.videoTracks)) {
    return fail(tr("The sequence has no video track to place %1 on.").arg(media.name));
  }
  if (placeAudio && !inList(audioTrack, sequence.audioTracks)) {
    return fail(tr("The sequence has no audio track to place %1 on.").arg(media.name));
  }
  // Has to follow the range checks, since the track pointer is used without a null test. A kind
  // the media does not need is skipped, as its index may be out of range.
  for (const TrackRef ref : {TrackRef{0, videoTrack}, TrackRef{1, audioTrack}}) {
    if ((ref.kind == 0 ? !placeVideo : !placeAudio)) continue;
    const Track* track = trackAt(sequence, ref);
    if (track->locked) return fail(tr("Track %1 is locked.").arg(track->name));
  }

  const bool usePart = part.has_value() && !isImage;
  // The lower limit of 1 keeps a part that converts to no frames at all, or an out-point before
  // the in-point, from giving an empty clip.
  const qint64 length =
      usePart ? std::max<qint64>(
                    1, microsecondsToFrames(sequence.frameRate, detail::subSat(part->second, part->first)))
              : media.defaultClipLength(sequence.frameRate);
  const QString linkId = placeVideo && placeAudio ? newId() : QString();

  std::vector<PlacedClip> placed;
  const auto make = makeMediaClip(media, linkId, start, length,
                                  usePart ? std::optional<qint64>(part->first) : std::nullopt, placed);
  if (placeVideo) make(0, videoTrack);
  if (placeAudio) make(1, audioTrack);

  Sequence work = sequence;
  SplitLinkIds linkMap;
  if (mode == kPlaceInsert) {
    if (!makeRoomForClips(work, placed, 0).ok) return fail(noRoomMessage());
  } else {
    for (const PlacedClip& p : placed) {
      // One map serves both tracks and is applied once by remapLinkIds, so pieces split off on the
      // video and the audio track are relinked together.
      trackAt(work, p.track)
          ->clearRange(p.clip.start, p.clip.end(), work.frameRate, {}, &linkMap, p.clip.end(), true);
    }
  }

  QStringList ids;
  for (const PlacedClip& p : placed) {
    Track* track = trackAt(work, p.track);
    track->clips.push_back(p.clip);
    track->sortClips();
    ids.append(p.clip.id);
  }
  work.remapLinkIds(linkMap);
  // The room-making guarantees this; the check keeps an overlap from ever reaching the document.
  for (const PlacedClip& p : placed) {
    if (!trackAt(work, p.track)->clipsAreValid()) return fail(noRoomMessage());
  }

  sequence = std::move(work);
  return ids;
}

}  // namespace kd::ops
