/*
 * Swaps template placeholder clips for clips of a media item, singly or by group. The public entry
 * makes its checks before the first write, gathers the ids of the group's members, fills them one
 * by one and then trims clips that used to end with the requested placeholder. Clips are passed
 * along by id and looked up again, because filling one replaces the clip, re-sorts its track and
 * may add an audio track. Each filled clip takes over the placeholder's settings, and its
 * keyframes go through the shortening step once its final length is known.
 */
#include "model/ops/template_placeholders.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/translation.h"
#include "model/new_id.h"

namespace kd {

namespace {

const QString kSlot = QStringLiteral("slot");

bool isPlaceholder(const Clip& clip) {
  return clip.kind == ClipKind::Element && clip.element.id == kSlot;
}

}  // namespace

// With lengths 300 and 200 the cut is 100: a key at 149 stays, one at 150 moves to 50 and one at
// 290 to 190. A moved key can thus land before a key that stayed, so keys enter the new track
// through set rather than in source order.
KeyframeMap shortenKeyframes(const KeyframeMap& keyframes, qint64 oldLength, qint64 newLength) {
  if (newLength >= oldLength || newLength <= 0) return keyframes;
  const qint64 cut = oldLength - newLength;
  KeyframeMap result;
  for (const auto& [id, track] : keyframes) {
    KeyframeTrack shortened;
    for (Keyframe key : track.keys) {
      // Written as a comparison of halves so that a key far out cannot overflow frame * 2.
      if (key.frame >= oldLength - key.frame) key.frame = std::max<qint64>(0, key.frame - cut);
      shortened.set(key);
    }
    result.emplace(id, std::move(shortened));
  }
  return result;
}

QString fillTemplateSlot(Sequence& sequence, Track& track, const QString& placeholderId,
                         const MediaItem& media) {
  const auto at = std::find_if(track.clips.begin(), track.clips.end(),
                               [&](const Clip& c) { return c.id == placeholderId; });
  if (at == track.clips.end()) return QString();
  const Clip placeholder = *at;

  Clip filled;
  filled.id = newId();
  filled.kind = ClipKind::Media;
  filled.mediaId = media.id;
  filled.name = media.name;
  filled.start = placeholder.start;
  // A 300-frame placeholder takes 200 frames of a 200-frame default length, and 300 of a 500-frame
  // one. The keyframes below are fitted to this value, so it has to be set first.
  filled.duration = std::min(placeholder.duration, media.defaultClipLength(sequence.frameRate));
  filled.blendMode = placeholder.blendMode;
  filled.transform = placeholder.transform;
  filled.effects = placeholder.effects;
  filled.masks = placeholder.masks;
  filled.keyframes = shortenKeyframes(placeholder.keyframes, placeholder.duration, filled.duration);

  const bool withSound =
      media.info.hasAudio && media.info.type == MediaType::Video && !placeholder.element.silent;
  // Set before the clip is stored and copied, so that picture and sound carry the same link id.
  if (withSound) filled.linkId = newId();

  const QString id = filled.id;
  *at = filled;
  track.sortClips();
  // Transitions refer to clips by id; left alone they would name the placeholder, which is gone by
  // now.
  for (Transition& t : track.transitions) {
    if (t.from == placeholderId) t.from = id;
    if (t.to == placeholderId) t.to = id;
  }

  if (withSound) {
    // The copy keeps start, length, media and link id, while the picture settings are dropped and
    // it gets an id of its own.
    Clip sound = filled;
    sound.id = newId();
    sound.transform = Transform{};
    sound.effects.clear();
    sound.masks.clear();
    sound.keyframes.clear();
    sound.blendMode.clear();
    // `track` may be one of the audio tracks, which adding a track can move: it is not used below.
    int target = -1;
    for (int i = 0; i < static_cast<int>(sequence.audioTracks.size()); ++i) {
      if (isTrackFree(sequence.audioTracks, i, sound.start, sound.duration)) {
        target = i;
        break;
      }
    }
    if (target < 0) {
      sequence.addTrack(1);
      // The track just added is taken to be the last audio track.
      target = static_cast<int>(sequence.audioTracks.size()) - 1;
    }
    Track& audio = sequence.audioTracks[static_cast<std::size_t>(target)];
    audio.clips.push_back(std::move(sound));
    audio.sortClips();
  }
  return id;
}

QString fillTemplatePlaceholder(Sequence& sequence, const QString& placeholderId, const MediaItem& media,
                                QString* error) {
  auto refuse = [error](const QString& message) {
    if (error) *error = message;
    return QString();
  };
  Track* track = nullptr;
  const Clip* clip = sequence.findClip(placeholderId, &track);
  // The clip test comes first because the track pointer is used only once a clip was found.
  if (!clip || !isPlaceholder(*clip)) return refuse(tr("That is not a template placeholder."));
  if (track->locked) return refuse(tr("Track %1 is locked.").arg(track->name));
  if (media.info.type == MediaType::Audio) return refuse(tr("A placeholder needs a video or image."));

  const QString group = clip->element.group;
  // Without a group no other clip is touched, even one that ended together with the placeholder.
  if (group.isEmpty()) return fillTemplateSlot(sequence, *track, placeholderId, media);

  // Read now, since filling overwrites the clip this pointer refers to.
  const qint64 end0 = clip->end();
  // Ids are collected before anything is filled, as filling would change the clip lists during the
  // walk.
  QStringList members;
  for (const Track& t : sequence.videoTracks) {
    if (t.locked) continue;
    for (const Clip& c : t.clips) {
      if (isPlaceholder(c) && c.element.group == group) members << c.id;
    }
  }
  // A placeholder on an audio track is not found by the scan of the video tracks, but it is the one
  // the caller asked for: fill it too instead of returning nothing after filling the others.
  if (!members.contains(placeholderId)) members.prepend(placeholderId);

  QString result;
  for (const QString& member : members) {
    Track* memberTrack = nullptr;
    if (!sequence.findClip(member, &memberTrack)) continue;
    const QString id = fillTemplateSlot(sequence, *memberTrack, member, media);
    if (member == placeholderId) result = id;
  }

  const Clip* filled = sequence.findClip(result);
  // When the new clip is not found, the old end stands in and nothing is shortened.
  const qint64 end1 = filled ? filled->end() : end0;
  if (end1 < end0) {
    for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
      for (Track& t : *list) {
        if (t.locked) continue;
        for (Clip& c : t.clips) {
          // With ends 300 and 200, a title at 0..300 becomes 0..200 and a clip at 100..300 keeps
          // 100 frames. A clip at 250..300 is left as it is, since its length would turn negative.
          if (c.end() != end0 || c.start >= end1) continue;
          c.duration = end1 - c.start;
          c.shiftSpeedRamp(0.0);
        }
      }
    }
  }
  return result;
}

}  // namespace kd
