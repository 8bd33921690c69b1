#include "export/direct_source.h"

#include <cmath>

#include "model/project.h"

namespace kd {

namespace {

bool picturePlain(const Clip& clip) {
  return clip.kind == ClipKind::Media && clip.transform.isIdentity() && clip.effects.empty() && clip.masks.empty() &&
         !clip.cutout.enabled && clip.blendMode.isEmpty() && clip.keyframes.empty() &&
         clip.slowMotion == SlowMotion::Off && !clip.followsObject;
}

}  // namespace

DirectSource findDirectSource(const Project& project, qint64 frame, bool subtitlesBurntIn) {
  DirectSource none;
  const Sequence& sequence = project.sequence;
  const Clip* shown = nullptr;
  int shownTrack = -1;
  for (size_t t = 0; t < sequence.videoTracks.size(); ++t) {
    const Track& track = sequence.videoTracks[t];
    if (track.hidden) continue;
    const Clip* clip = track.clipAt(frame);
    if (!clip || !clip->enabled) continue;
    if (shown) return none;
    if (track.transitionAt(frame)) return none;
    shown = clip;
    shownTrack = int(t);
  }
  if (!shown || !picturePlain(*shown)) return none;
  const MediaItem* media = project.findMedia(shown->mediaId);
  if (!media || media->imageSequence || media->info.type != MediaType::Video || !media->info.hasVideo ||
      media->info.hdr || media->info.pixelFormat.contains(QLatin1String("10")) || media->info.width <= 0 ||
      media->info.height <= 0 || sequence.width <= 0 || sequence.height <= 0)
    return none;
  const double mediaAspect = double(media->info.width) / media->info.height;
  const double sequenceAspect = double(sequence.width) / sequence.height;
  if (std::fabs(mediaAspect - sequenceAspect) > mediaAspect * 0.002) return none;
  if (subtitlesBurntIn) {
    for (const SubtitleTrack& subtitles : sequence.subtitleTracks) {
      if (subtitles.hidden) continue;
      for (const SubtitleItem& item : subtitles.items)
        if (item.start <= frame && frame < item.end) return none;
    }
  }
  DirectSource found;
  found.media = media;
  found.sourceTimeUs = shown->sourceTimeAt(frame, sequence.frameRate);
  found.trackIndex = shownTrack;
  found.found = true;
  return found;
}

}  // namespace kd
