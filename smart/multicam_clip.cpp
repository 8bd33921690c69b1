// Building a multicam clip from camera clips lying on the timeline.

#include "smart/multicam_clip.h"

#include <QSet>
#include <algorithm>
#include <limits>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/time_base.h"

namespace kd::ops {

namespace {

// What one camera contributes: copies of its clips, and the tracks they came from. audioTrack
// stays -1 when no audio track holds a clip linked to the picture.
struct CameraWork {
  Clip picture;
  std::vector<Clip> sounds;  // kept copies of the linked sound, heads trimmed to the picture
  int videoTrack = 0;
  int audioTrack = -1;
  double volume = 1.0;
  double pan = 0.0;
};

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// A transition goes as soon as either of its clips is used, or it would name a clip that is no
// longer on the track.
void removeUsedClips(std::vector<Track>& tracks, const QSet<QString>& used) {
  for (Track& track : tracks) {
    erase_if(track.clips, [&](const Clip& clip) { return used.contains(clip.id); });
    std::erase_if(track.transitions,
                  [&](const Transition& t) { return used.contains(t.from) || used.contains(t.to); });
  }
}

// Gathers one camera; false with the reason when it cannot take part.
bool gatherCamera(const Sequence& sequence, const MulticamCamera& camera, QSet<QString>& used, CameraWork& work,
                  QString* error) {
  const Track* track = nullptr;
  const Clip* clip = sequence.findClipAndTrack(camera.clipId, &track);
  int kind = -1;
  const int index = track ? sequence.trackIndexOf(track->id, &kind) : -1;
  if (!clip || !track || kind != 0 || clip->kind != ClipKind::Media)
    return fail(error, tr("Multicam clips are made from video clips."));
  if (track->locked) return fail(error, tr("Track %1 is locked.").arg(track->name));
  // The set spans all cameras, so naming the same clip for two of them is refused here.
  if (used.contains(clip->id)) return fail(error, tr("Each camera can only be used once."));
  work.picture = *clip;
  work.videoTrack = index;
  used.insert(clip->id);
  if (clip->linkId.isEmpty()) return true;
  for (std::size_t a = 0; a < sequence.audioTracks.size(); ++a) {
    const Track& audio = sequence.audioTracks[a];
    const bool holds = std::any_of(audio.clips.begin(), audio.clips.end(),
                                   [&](const Clip& c) { return c.linkId == clip->linkId; });
    if (!holds) continue;
    for (const Clip& sound : audio.clips) {
      if (sound.linkId != clip->linkId) continue;
      if (audio.locked) return fail(error, tr("Track %1 is locked.").arg(audio.name));
      // Positive when the sound starts before the picture. Picture at 100 and sound at 90: d is
      // 10, so a 50-frame sound loses its first 10 frames, while a 10-frame sound has ended and is
      // skipped.
      const qint64 d = clip->start - sound.start;
      // Sound that is over before the picture begins has no place in the camera: it stays where it is.
      if (d > 0 && d >= sound.duration) continue;
      used.insert(sound.id);
      Clip copy = sound;
      if (d > 0) {
        copy.trimStartBy(d, sequence.frameRate);
        // The trimmed copy may now be shorter than its fade, so the fade is cut to fit.
        copy.audio.fadeIn = std::min(copy.audio.fadeIn, copy.duration);
      }
      work.sounds.push_back(copy);
    }
    // The search ends at the first audio track holding linked sound; that track's volume and pan
    // carry over to the camera's own audio track.
    work.audioTrack = int(a);
    work.volume = audio.volume;
    work.pan = audio.pan;
    break;
  }
  return true;
}

}  // namespace

// kind 0 means video, anything else audio. The id is returned rather than a pointer, since sorting
// moves clips within the track and later additions may move them again.
QString addMulticamCompound(Sequence& sequence, int kind, int preferredIndex, qint64 start, qint64 duration,
                            const QString& compoundId, const QString& name, int angle) {
  Clip piece;
  piece.id = newId();
  piece.kind = ClipKind::Compound;
  piece.compound = compoundId;
  piece.name = name;
  piece.start = start;
  piece.duration = duration;
  piece.angle = angle;
  const int index = sequence.freeTracksFor(kind, preferredIndex, 1, start, start + duration);
  Track& track = kind == 0 ? sequence.videoTracks[std::size_t(index)] : sequence.audioTracks[std::size_t(index)];
  track.clips.push_back(piece);
  track.sortClips();
  return piece.id;
}

// Works in two phases: the cameras are gathered and the nested sequence is built from copies, with
// every failure returned there; only then is the timeline changed.
std::optional<MulticamCreated> createMulticamClip(Sequence& sequence, const std::vector<MulticamCamera>& cameras,
                                                  const QString& name, QString* error) {
  if (cameras.size() < 2) {
    fail(error, tr("Select the video clips of at least two cameras."));
    return std::nullopt;
  }
  QSet<QString> used;
  std::vector<CameraWork> works(cameras.size());
  // A timeline frame, used to place the finished pieces; base below is a time in microseconds,
  // used to align the cameras with each other.
  qint64 earliest = std::numeric_limits<qint64>::max();
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    if (!gatherCamera(sequence, cameras[i], used, works[i], error)) return std::nullopt;
    earliest = std::min(earliest, works[i].picture.start);
  }
  qint64 base = cameras.front().startUs;
  for (const MulticamCamera& camera : cameras) base = std::min(base, camera.startUs);

  Sequence multicam;
  multicam.id = newId();
  multicam.name = name;
  multicam.width = sequence.width;
  multicam.height = sequence.height;
  multicam.frameRate = sequence.frameRate;
  multicam.sampleRate = sequence.sampleRate;
  multicam.multicam = true;
  const FrameRate& rate = sequence.frameRate;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    CameraWork& work = works[i];
    // The camera with the smallest startUs begins the nested sequence: starts of 2,000,000 and
    // 3,500,000 give offsets of 0 and 1,500,000.
    const qint64 offset = cameras[i].startUs - base;
    const QString trackName = tr("Angle %1").arg(int(i) + 1);
    Track video(TrackKind::Video, int(i));
    video.name = trackName;
    // A copy is placed, so that work.picture.start keeps the timeline position from which the lead
    // of each sound is measured below.
    Clip picture = work.picture;
    picture.linkId = work.sounds.empty() ? QString() : newId();
    picture.placeAtTime(offset, rate);
    video.clips.push_back(picture);
    Track audio(TrackKind::Audio, int(i));
    audio.name = trackName;
    audio.volume = work.volume;
    audio.pan = work.pan;
    for (Clip sound : work.sounds) {
      // Keeps sound and picture in step: a sound that began 5 frames after its picture still
      // begins 5 frames after it, wherever the camera lands.
      const qint64 lead = framesToMicroseconds(rate, sound.start - work.picture.start);
      // The nested clips get a link id of their own, shared by this camera's picture and sounds.
      sound.linkId = picture.linkId;
      sound.placeAtTime(offset + lead, rate);
      audio.clips.push_back(sound);
    }
    audio.sortClips();
    multicam.videoTracks.push_back(std::move(video));
    multicam.audioTracks.push_back(std::move(audio));
  }
  const qint64 length = multicam.duration();
  if (length < 1) {
    fail(error, tr("The cameras have no length."));
    return std::nullopt;
  }

  // The used clips go first, so that the space they held is free when tracks are sought for the
  // new pieces.
  removeUsedClips(sequence.videoTracks, used);
  removeUsedClips(sequence.audioTracks, used);
  MulticamCreated created;
  created.sequenceId = multicam.id;
  created.pictureClipId =
      addMulticamCompound(sequence, 0, works.front().videoTrack, earliest, length, multicam.id, name, 0);
  // The sound piece plays the first camera that brought sound. If camera 0 is silent and camera 1
  // is not, its angle is 1 while the picture shows angle 0.
  const auto withSound = std::find_if(works.begin(), works.end(), [](const CameraWork& w) { return !w.sounds.empty(); });
  if (withSound != works.end()) {
    const int angle = int(withSound - works.begin());
    created.soundClipId =
        addMulticamCompound(sequence, 1, withSound->audioTrack, earliest, length, multicam.id, name, angle);
    const QString link = newId();
    // Both pieces are looked up by id because adding the second may have moved the first in
    // memory.
    sequence.findClip(created.pictureClipId)->linkId = link;
    sequence.findClip(created.soundClipId)->linkId = link;
  }
  // Comes last because the move empties multicam, whose id the pieces above still needed.
  sequence.compounds.push_back(std::move(multicam));
  return created;
}

}  // namespace kd::ops
