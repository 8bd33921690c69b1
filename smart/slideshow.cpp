/*
 * Appends one clip per photo to the first video track, behind everything already in the sequence,
 * then adds transitions at the cuts between them and, if one is given, a song below. makeSlideshow
 * checks its input and the track locks before it places a clip, then fixes a length for each
 * photo. The order of steps matters: transitions are found through the ids of photos already
 * placed, and the song is trimmed to the photos' summed length. Choosing a kind keeps no state
 * between calls, so the same settings and cut number give the same answer.
 */
#include "smart/slideshow.h"

#include <algorithm>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/ops/animation_preset_keys.h"
#include "model/ops/place_media.h"
#include "model/ops/transition_kinds.h"
#include "model/ops/transition_repair.h"
#include "model/ops/transitions.h"
#include "model/time_base.h"

namespace kd {
namespace {

// Scrambles 32 bits with shifts and a wrapping unsigned multiplication. Equal input gives equal
// output, which keeps the mixed order repeatable for a seed.
quint32 mixBits(quint32 x) {
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

QStringList refuse(QString* error, const QString& message) {
  if (error) *error = message;
  return {};
}

}  // namespace

QString chooseSlideshowTransition(const SlideshowSettings& settings, int cut) {
  const QStringList known = transitionKindIds();
  QStringList kinds;
  for (const QString& kind : settings.transitions) {
    // Unknown kinds and repeats are dropped and the order is kept; a kind listed twice could
    // otherwise follow itself.
    if (known.contains(kind) && !kinds.contains(kind)) kinds.append(kind);
  }
  if (kinds.isEmpty()) return known.contains(settings.transition) ? settings.transition : QString();
  // Cuts are grouped: with 3 photos per transition, cuts 0 to 2 form group 0 and cuts 3 to 5 group
  // 1. Settings below 1 count as 1, which avoids a division by zero.
  const quint32 group = quint32(std::max(0, cut) / std::max(1, settings.photosPerTransition));
  const quint32 count = quint32(kinds.size());
  if (!settings.mixedOrder || count < 2) return kinds[qsizetype(group % count)];
  const quint32 h = settings.seed * 0x85EBCA6Bu + 0x7F4A7C15u;
  quint32 pick = mixBits(h) % count;
  // Each pick depends on the one before, so the walk starts again from group 0 in every call. A
  // repeat moves on to the next kind: with 3 kinds, drawing 2 right after 2 gives 0. Neighbouring
  // groups therefore never share a kind.
  for (quint32 j = 1; j <= group; ++j) {
    quint32 q = mixBits(h ^ (j * 0x9E3779B1u)) % count;
    if (q == pick) q = (pick + 1) % count;
    pick = q;
  }
  return kinds[qsizetype(pick)];
}

std::vector<qint64> splitEvenly(qint64 total, int count) {
  if (count <= 0) return {};
  std::vector<qint64> parts(size_t(count), total / count);
  const qint64 rest = total % count;
  // The remainder is handed out one frame at a time, so none is lost: 10 over 4 gives 3, 3, 2, 2.
  for (qint64 i = 0; i < rest; ++i) ++parts[size_t(i)];
  return parts;
}

namespace ops {

namespace {

// The frame after the last clip of any track.
qint64 sequenceEnd(const Sequence& sequence) {
  qint64 t = 0;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) t = std::max(t, clip.end());
    }
  }
  return t;
}

// One photo's clip: on a blurred copy of itself when its shape differs from the picture's, with the
// slow zoom (the same one, or one of five in turn) when asked for.
Clip slideshowPhotoClip(const MediaItem& photo, qint64 start, qint64 length, int index,
                        const SlideshowSettings& settings, const Sequence& sequence) {
  // Presets in the order they take turns; index % 5 brings the sixth photo back to 8.
  static constexpr int kVariedPresets[] = {8, 9, 12, 10, 11};
  Clip clip;
  clip.id = newId();
  clip.kind = ClipKind::Media;
  clip.mediaId = photo.id;
  clip.name = photo.name;
  clip.start = start;
  clip.duration = length;
  if (!settings.blurParams.empty() && photo.info.width > 0 && photo.info.height > 0 &&
      !photo.matchesSequenceShape(sequence))
    clip.addEffect(QStringLiteral("blur_fill"), settings.blurParams);
  if (settings.motion == 1) applyAnimationPreset(clip, 8, clip.duration, sequence.width);
  if (settings.motion == 2) applyAnimationPreset(clip, kVariedPresets[index % 5], clip.duration, sequence.width);
  return clip;
}

// The chosen transitions at the cuts between the photos. The track's id is a copy: the edits change the
// sequence it comes from.
void addSlideshowTransitions(Sequence& sequence, const QString trackId, const QStringList& photoIds,
                             const SlideshowSettings& settings) {
  for (int k = 0; k + 1 < photoIds.size(); ++k) {
    const QString kind = chooseSlideshowTransition(settings, k);
    if (kind.isEmpty()) continue;
    // Looked up by id in every round, because the previous transition may have changed the clips.
    // A cut that gets no transition does not stop the rest.
    const Clip* clip = sequence.findClip(photoIds[k]);
    if (clip) addTransitionAtCut(sequence, trackId, clip->end(), kind, settings.transitionFrames, nullptr);
  }
}

// The song under the photos from start, no longer than they are and fading out; its clips go to
// result. False when it cannot be placed.
bool addSlideshowSong(Sequence& sequence, const MediaItem& song, qint64 start, qint64 picturesLength,
                      const SlideshowSettings& settings, QStringList& result, QString* error) {
  const QStringList placed = placeMedia(sequence, song, start, 0, 0, error, kPlaceOverwrite);
  if (placed.isEmpty()) return false;
  for (const QString& id : placed) {
    Clip* clip = sequence.findClip(id);
    if (!clip) continue;
    clip->duration = std::min(clip->duration, picturesLength);
    // Set after the trim, since the fade may take at most half of the final duration: 60 frames
    // asked for on a clip of 100 become 50.
    clip->audio.fadeOut = std::min(settings.musicFadeFrames, clip->duration / 2);
    result.append(id);
  }
  return true;
}

}  // namespace

QStringList makeSlideshow(Sequence& sequence, const std::vector<const MediaItem*>& photos, const MediaItem* song,
                          const SlideshowSettings& settings, QString* error) {
  std::vector<const MediaItem*> images;
  for (const MediaItem* item : photos) {
    if (item && item->info.type == MediaType::Image) images.push_back(item);
  }
  if (images.empty()) return refuse(error, tr("Choose the photos for the slideshow first."));
  if (song && (!song->info.hasAudio || song->info.hasVideo || song->info.type == MediaType::Image))
    return refuse(error, tr("%1 is not a sound file.").arg(song->name));

  if (sequence.videoTracks.empty()) sequence.addTrack(0);
  if (song && sequence.audioTracks.empty()) sequence.addTrack(1);
  if (sequence.videoTracks.front().locked)
    return refuse(error, tr("Track %1 is locked.").arg(sequence.videoTracks.front().name));
  if (song && sequence.audioTracks.front().locked)
    return refuse(error, tr("Track %1 is locked.").arg(sequence.audioTracks.front().name));

  const FrameRate& rate = sequence.frameRate;
  const qint64 shortest = std::max<qint64>(2, frameAtMicroseconds(rate, 500000));
  const int n = int(images.size());
  std::vector<qint64> lengths;
  if (song && settings.fitToSong) {
    const qint64 songFrames = song->defaultClipLength(rate);
    // At 30 frames per second shortest is 15, so 20 photos need a song of at least 300 frames.
    // Past this check splitEvenly gives no photo less than shortest.
    if (shortest * n > songFrames)
      return refuse(error, tr("The song is too short for %1 photos: each would show for less than half a second. "
                              "Choose fewer photos or a longer song.")
                               .arg(n));
    lengths = splitEvenly(songFrames, n);
  } else {
    lengths.assign(size_t(n), std::max(settings.photoFrames, shortest));
  }

  // Must be read before the photos go in; afterwards it would return their end and the song would
  // start behind them.
  const qint64 t = sequenceEnd(sequence);

  Track& pictures = sequence.videoTracks.front();
  QStringList result;
  qint64 p = t;
  for (int i = 0; i < n; ++i) {
    const MediaItem& photo = *images[size_t(i)];
    Clip clip = slideshowPhotoClip(photo, p, lengths[size_t(i)], i, settings, sequence);
    p += clip.duration;
    result.append(clip.id);
    pictures.clips.push_back(std::move(clip));
  }
  pictures.sortClips();

  if (settings.transitionFrames > 0 && n > 1) addSlideshowTransitions(sequence, pictures.id, result, settings);

  // p - t is the photos' whole length. They are already in the sequence here, so after a failure
  // the working copy has to be dropped.
  if (song && !addSlideshowSong(sequence, *song, t, p - t, settings, result, error)) return {};
  repairTransitions(sequence);
  return result;
}

}  // namespace ops
}  // namespace kd
