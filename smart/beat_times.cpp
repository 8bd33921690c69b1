/*
 * Turns the beats detected in music files into positions on the timeline. Each audible clip gives
 * an ascending run of fractional frames; the runs are joined, merged in order and thinned of near
 * duplicates, and only then rounded to whole frames. The steps after the merge compare a beat with
 * the last kept one alone, so they depend on ascending input. Apart from a replaceable test
 * function, nothing is kept between calls.
 */
#include "smart/beat_times.h"

#include <algorithm>
#include <cmath>

namespace kd {

namespace {
std::function<std::vector<qint64>(const Project&, const QSet<QString>&)>& testHook() {
  static std::function<std::vector<qint64>(const Project&, const QSet<QString>&)> hook;
  return hook;
}

bool byFrame(const TimelineBeat& a, const TimelineBeat& b) { return a.frame < b.frame; }
}  // namespace

void setTimelineBeatTimesForTesting(std::function<std::vector<qint64>(const Project&, const QSet<QString>&)> fn) {
  testHook() = std::move(fn);
}

std::vector<TimelineBeat> clipBeats(const Clip& clip, const MediaItem& media, const FrameRate& rate) {
  std::vector<TimelineBeat> out;
  const std::vector<qint64>& beats = media.beats.beats;
  // Beats measured on a different media item would land on meaningless frames, so a mismatched
  // pair yields nothing.
  if (beats.empty() || media.id != clip.mediaId) return out;
  const SourceSpan span = clip.sourceRange(rate);
  const int first = media.beats.firstDownbeat;
  // Only the beats inside the played source are looked at: this runs on every paint and drag step.
  for (auto it = std::lower_bound(beats.begin(), beats.end(), span.start - 1);
       it != beats.end() && *it <= span.start + span.length + 1; ++it) {
    const SourceFrame shown = clip.frameShowingSource(*it, rate);
    if (!shown.shown) continue;
    // The index counts from the start of the whole beat list, not from the first beat the clip
    // plays, so trimming a clip's start doesn't move its bar lines.
    const int index = int(it - beats.begin());
    // With a first downbeat of 4, indices 4, 8 and 12 start bars; the first test keeps out index
    // 0, whose difference of -4 is also a multiple of 4.
    out.push_back({shown.frame, index >= first && (index - first) % 4 == 0});
  }
  // Forward clips meet their beats in timeline order and reversed ones in the opposite order; a
  // sort is left only for what neither gives.
  if (clip.reverse) std::reverse(out.begin(), out.end());
  if (!std::is_sorted(out.begin(), out.end(), byFrame)) std::sort(out.begin(), out.end(), byFrame);
  return out;
}

std::vector<TimelineBeat> timelineBeats(const Project& project, const QSet<QString>& skipClipIds) {
  std::vector<TimelineBeat> all;
  std::vector<std::size_t> runs;  // where each clip's ascending run begins
  for (const Track& track : project.sequence.audioTracks) {
    if (track.muted) continue;
    for (const Clip& clip : track.clips) {
      if (!clip.enabled || clip.kind != ClipKind::Media || skipClipIds.contains(clip.id)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || media->beats.beats.empty()) continue;
      const std::vector<TimelineBeat> beats = clipBeats(clip, *media, project.sequence.frameRate);
      if (beats.empty()) continue;
      runs.push_back(all.size());
      all.insert(all.end(), beats.begin(), beats.end());
    }
  }
  // The runs are merged pairwise, as a merge sort's last rounds: cheaper than sorting them again.
  runs.push_back(all.size());
  // The list holds one more boundary than there are runs, so two entries mean one sorted run.
  // Boundaries {0, 4, 9, 12} become {0, 9, 12}, then {0, 12}.
  while (runs.size() > 2) {
    std::vector<std::size_t> merged;
    for (std::size_t i = 0; i + 2 < runs.size(); i += 2) {
      std::inplace_merge(all.begin() + std::ptrdiff_t(runs[i]), all.begin() + std::ptrdiff_t(runs[i + 1]),
                         all.begin() + std::ptrdiff_t(runs[i + 2]), byFrame);
      merged.push_back(runs[i]);
    }
    // An even number of boundaries means an odd number of runs: the last one had no partner, and
    // its start must survive into the next round.
    if (runs.size() % 2 == 0) merged.push_back(runs[runs.size() - 2]);
    merged.push_back(all.size());
    runs = std::move(merged);
  }
  std::vector<TimelineBeat> merged;
  merged.reserve(all.size());
  for (const TimelineBeat& beat : all) {
    // The distance is taken from the kept beat, which doesn't move: of 10.0, 10.3 and 10.6 the
    // second folds into the first and the third stays.
    if (!merged.empty() && beat.frame - merged.back().frame < 0.5) {
      merged.back().downbeat = merged.back().downbeat || beat.downbeat;
      continue;
    }
    merged.push_back(beat);
  }
  return merged;
}

std::vector<qint64> everyNthBeat(const std::vector<TimelineBeat>& beats, int n, bool downbeatsOnly) {
  if (n <= 0) n = 1;
  std::vector<qint64> out;
  qint64 counter = 0;
  for (const TimelineBeat& beat : beats) {
    if (downbeatsOnly && !beat.downbeat) continue;
    const bool taken = counter % n == 0;
    ++counter;
    if (!taken) continue;
    const qint64 frame = qint64(std::llround(beat.frame));
    // Beats at 9.6 and 10.2 both round to 10. The counter has already moved on, so dropping one
    // doesn't shift which later beats are taken.
    if (out.empty() || frame > out.back()) out.push_back(frame);
  }
  return out;
}

std::vector<qint64> timelineBeatTimes(const Project& project, const QSet<QString>& skipClipIds) {
  if (testHook()) return testHook()(project, skipClipIds);
  return everyNthBeat(timelineBeats(project, skipClipIds), 1, false);
}

}  // namespace kd
