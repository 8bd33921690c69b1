#include "smart/beat_times.h"

#include <algorithm>

namespace kd {

namespace {
std::function<std::vector<qint64>(const Project&, const QSet<QString>&)>& testHook() {
  static std::function<std::vector<qint64>(const Project&, const QSet<QString>&)> hook;
  return hook;
}
}  // namespace

void setTimelineBeatTimesForTesting(std::function<std::vector<qint64>(const Project&, const QSet<QString>&)> fn) {
  testHook() = std::move(fn);
}

std::vector<ClipBeat> clipBeats(const Clip& clip, const MediaItem& media, const FrameRate& rate) {
  std::vector<ClipBeat> out;
  if (clip.kind != ClipKind::Media || clip.speed == 0.0 || media.beats.beats.empty()) return out;
  const SourceSpan span = clip.sourceRange(rate);
  const std::vector<qint64>& beats = media.beats.beats;
  const int first = media.beats.firstDownbeat;
  const auto begin = std::lower_bound(beats.begin(), beats.end(), span.start);
  for (auto it = begin; it != beats.end() && *it < span.start + span.length; ++it) {
    const int index = int(it - beats.begin());
    const double frame = clip.frameAtSourceTime(rate, double(*it));
    if (frame < double(clip.start) || frame >= double(clip.start + clip.duration)) continue;
    out.push_back({frame, index >= first && (index - first) % 4 == 0});
  }
  std::sort(out.begin(), out.end(), [](const ClipBeat& a, const ClipBeat& b) { return a.timelineFrame < b.timelineFrame; });
  return out;
}

std::vector<qint64> timelineBeatTimes(const Project& project, const QSet<QString>& excludedClipIds) {
  if (testHook()) return testHook()(project, excludedClipIds);
  std::vector<qint64> out;
  for (const Track& track : project.sequence.audioTracks) {
    if (track.muted) continue;
    for (const Clip& clip : track.clips) {
      if (excludedClipIds.contains(clip.id)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || media->beats.beats.empty()) continue;
      for (const ClipBeat& beat : clipBeats(clip, *media, project.sequence.frameRate))
        out.push_back(qint64(std::llround(beat.timelineFrame)));
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace kd
