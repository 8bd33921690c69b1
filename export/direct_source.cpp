/*
 * Decides for one sequence frame whether a decoded source picture can stand in for the composited
 * one. It walks the visible video tracks, gives up at the first thing that would need compositing,
 * and otherwise notes the media, source time and decoder slot of the single clip found.
 */
#include "export/direct_source.h"

#include <algorithm>
#include <cmath>

#include "model/project.h"

namespace kd {

namespace {

bool picturePlain(const Clip& clip) {
  const bool effectOn =
      std::any_of(clip.effects.begin(), clip.effects.end(), [](const EffectInstance& effect) { return effect.enabled; });
  return clip.kind == ClipKind::Media && clip.enabled && !effectOn && clip.masks.empty() && !clip.cutout.enabled &&
         clip.transform.isIdentity() && clip.keyframes.empty() && clip.blendMode.isEmpty() &&
         clip.slowMotion == SlowMotion::Off && !clip.followsObject;
}

// The export hands the decoded picture over as it is, so the file must hold what the compositor
// would have drawn: a present SDR 8-bit video of the sequence's shape.
bool sourcePlain(const MediaItem* media, const Sequence& sequence) {
  if (!media || media->missing || media->info.type != MediaType::Video || !media->info.hasVideo ||
      media->info.spherical || media->imageSequence || media->info.hdr ||
      media->info.pixelFormat.contains(QLatin1String("10")) || media->info.width < 1 || media->info.height < 1 ||
      sequence.width <= 0 || sequence.height <= 0)
    return false;
  const double mediaAspect = double(media->info.width) / media->info.height;
  const double sequenceAspect = double(sequence.width) / sequence.height;
  // The tolerance is relative to the media's shape. For a 1920x1080 sequence, 854x480 passes
  // (1.7792 against 1.7778), while 1920x1088 (1.7647) does not.
  return std::fabs(mediaAspect - sequenceAspect) <= mediaAspect * 0.002;
}

}  // namespace

DirectSourceFrame directSourceFrameAt(const Project& project, qint64 frame, bool checkCaptions) {
  const Sequence& sequence = project.sequence;
  DirectSourceFrame taken;
  bool found = false;
  for (size_t t = 0; t < sequence.videoTracks.size(); ++t) {
    const Track& track = sequence.videoTracks[t];
    if (track.hidden) continue;
    if (track.transitionAt(frame)) return {};
    const Clip* clip = track.clipAt(frame);
    if (!clip) continue;
    // A second clip refuses the frame even if it would hide the first completely.
    if (found) return {};
    if (!picturePlain(*clip)) return {};
    const MediaItem* media = project.findMedia(clip->mediaId);
    if (!sourcePlain(media, sequence)) return {};
    const auto position = std::find_if(track.clips.begin(), track.clips.end(),
                                       [&](const Clip& other) { return other.id == clip->id; });
    const qint64 index = position - track.clips.begin();
    taken.media = media;
    taken.sourceUs = clip->sourceTimeAt(frame, sequence.frameRate);
    // Neighbouring clips of a track alternate between two slots, and no two tracks share one:
    // track 0 uses 0 and 1, track 1 uses 2 and 3. Clip 3 of track 1 gets slot 3.
    taken.decoderSlot = qint32(2 * t + size_t(index % 2));
    found = true;
  }
  // A frame in a gap has no source picture to hand over.
  if (!found) return {};
  if (checkCaptions)
    for (const SubtitleTrack& captions : sequence.subtitleTracks)
      if (!captions.hidden && captions.itemAt(frame)) return {};
  // Set last, so every early return above carries ok as false and no media.
  taken.ok = true;
  return taken;
}

}  // namespace kd
