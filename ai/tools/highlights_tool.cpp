// find_highlights: the video on the timeline measured by the Auto Highlights engine and its best
// moments mapped back onto the timeline through each clip's own time mapping. Changes nothing.

#include <QJsonArray>

#include <algorithm>
#include <cmath>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "model/project.h"
#include "smart/highlights.h"

namespace kd::ai {
namespace {

// A stretch of the main timeline in frames, with from included and to excluded, so to - from is
// its length.
struct FoundMoment {
  qint64 from = 0;
  qint64 to = 0;
  double score = 0.0;
  QString clipId;
};

// The video clips of the timeline, track by track and in time order, with their measures; the clips
// that could not be measured are named in failures.
struct MeasuredClips {
  // clips and measured run in parallel: entry i of one belongs to entry i of the other, and a
  // moment's clipIndex is used on clips. The pointers point into the project's snapshot, which
  // must outlive this struct.
  std::vector<const Clip*> clips;
  std::vector<HighlightSignals> measured;
  QStringList failures;
  bool stopped = false;
};

MeasuredClips measureVideoClips(const Project& project, const ToolContext& context) {
  const Sequence& sequence = project.sequence;
  const FrameRate rate = sequence.frameRate;
  // A client that leaves (or the editor closing) stops the measuring at its next step.
  const std::shared_ptr<std::atomic<bool>> stop = context.stopFlag;
  // Returning false asks the analysis to stop. The lambda holds its own shared pointer to the
  // flag, and without a flag it never stops.
  const auto progress = [stop](qint64, qint64) { return !(stop && stop->load()); };
  MeasuredClips result;
  for (const Track& track : sequence.videoTracks) {
    std::vector<const Clip*> ordered;
    for (const Clip& clip : track.clips) ordered.push_back(&clip);
    // Pointers are sorted instead of clips, because the snapshot is const and its order must stay
    // as it is.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Clip* a, const Clip* b) { return a->start < b->start; });
    for (const Clip* clip : ordered) {
      const MediaItem* media = clip->kind == ClipKind::Media ? project.findMedia(clip->mediaId) : nullptr;
      // Clips without usable video are skipped silently and do not count as failures. The negated
      // comparison also drops a speed that is not a number.
      if (!media || !media->info.hasVideo || media->missing || !(clip->speed > 0)) continue;
      const SourceSpan span = clip->sourceRange(rate);
      QString error;
      HighlightSignals measures = analyzeHighlights(media->path, span.start, span.start + span.length, progress, &error);
      // Asked before the measures are looked at, so that an analysis cut short is neither kept nor
      // listed as a failure.
      if (context.stopped()) {
        result.stopped = true;
        return result;
      }
      // One kind of measure is enough to keep the clip; it fails only when both are empty.
      if (measures.levelDb.empty() && measures.pictureChange.empty()) {
        result.failures.append(QStringLiteral("%1: %2").arg(clip->name, error));
        continue;
      }
      result.clips.push_back(clip);
      result.measured.push_back(std::move(measures));
    }
  }
  return result;
}

// The moment's source times shown on the clip's stretch of the timeline, as frames; false when it
// covers no frame there.
bool momentOnTimeline(const Clip& clip, const Moment& moment, FrameRate rate, FoundMoment* found) {
  // Maps both source edges to the timeline, orders them and clamps them to the clip. The result is
  // in whole frames.
  const double start = double(clip.start);
  const double end = double(clip.end());
  const SourceFrame a = clip.frameShowingSource(moment.startUs, rate);
  const SourceFrame b = clip.frameShowingSource(moment.endUs, rate);
  // An edge the clip does not show falls back to the matching clip edge, which swaps when the clip
  // is reversed. For a clip from 100 to 200 whose moment starts before the shown part, an end
  // shown at 140 gives 100 to 140; reversed, with that end shown at 160, it gives 160 to 200.
  const double first = a.shown ? a.frame : (clip.reverse ? end : start);
  const double second = b.shown ? b.frame : (clip.reverse ? start : end);
  const qint64 from = std::clamp<qint64>(std::llround(std::min(first, second)), clip.start, clip.end());
  const qint64 to = std::clamp<qint64>(std::llround(std::max(first, second)), clip.start, clip.end());
  if (!(from < to)) return false;
  *found = {from, to, moment.score, clip.id};
  return true;
}

}  // namespace

// Works in three steps: measure the clips, let findBestMoments choose in source time, then map
// each choice to timeline frames for the answer.
ToolResult findHighlights(const QJsonObject& arguments, const ToolContext& context) {
  bool valid = true;
  const double seconds = numberArg(arguments, "seconds", &valid, 30.0);
  const double shortest = numberArg(arguments, "shortest_seconds", &valid, 2.0);
  const double longest = numberArg(arguments, "longest_seconds", &valid, 7.0);
  // One moment may not be longer than the total asked for, so asking for 1 second fails with the
  // default shortest length of 2.
  if (!valid || !(shortest > 0) || shortest > longest || shortest > seconds || seconds > 1800) {
    return ToolResult::error(
        QStringLiteral("seconds is how long the moments shall be together (up to %1), shortest_seconds and "
                       "longest_seconds the length of one moment, longest_seconds not below shortest_seconds.")
            .arg(1800));
  }
  const Project& project = *context.project;
  const Sequence& sequence = project.sequence;
  const FrameRate rate = sequence.frameRate;
  const MeasuredClips measuredClips = measureVideoClips(project, context);
  if (measuredClips.stopped) return ToolResult::error(QStringLiteral("Stopped."));
  const std::vector<const Clip*>& clips = measuredClips.clips;
  const std::vector<HighlightSignals>& measured = measuredClips.measured;
  const QStringList& failures = measuredClips.failures;
  // Without any measures the answer tells apart a timeline with no usable video and one whose
  // clips all failed.
  if (measured.empty()) {
    return ToolResult::error(failures.isEmpty()
                                 ? QStringLiteral("There is no video on the timeline to look for moments in.")
                                 : QStringLiteral("The video on the timeline could not be measured (%1).")
                                       .arg(failures.join(QStringLiteral("; "))));
  }
  MomentOptions options;
  // The engine's options are in microseconds: 30 seconds become 30,000,000.
  options.totalUs = qint64(seconds * 1e6);
  options.shortestUs = qint64(shortest * 1e6);
  options.longestUs = qint64(longest * 1e6);
  options.gapUs = 1'000'000;
  std::vector<FoundMoment> found;
  for (const Moment& moment : findBestMoments(measured, options)) {
    // clipIndex is checked before it is used as an index, and a moment that covers no timeline
    // frame is dropped as well.
    if (moment.clipIndex < 0 || moment.clipIndex >= int(clips.size())) continue;
    FoundMoment onTimeline;
    if (momentOnTimeline(*clips[size_t(moment.clipIndex)], moment, rate, &onTimeline)) found.push_back(onTimeline);
  }
  // Puts the answer in timeline order, whatever order the moments were chosen in.
  std::stable_sort(found.begin(), found.end(), [](const FoundMoment& x, const FoundMoment& y) { return x.from < y.from; });
  const ShortClipIds shortIds(sequence);
  QJsonArray list;
  qint64 together = 0;
  for (const FoundMoment& moment : found) {
    // A plain sum of lengths: moments that overlap on different tracks are counted once for each.
    together += moment.to - moment.from;
    list.append(QJsonObject{{QStringLiteral("from_seconds"), frameSeconds(moment.from, rate)},
                            {QStringLiteral("to_seconds"), frameSeconds(moment.to, rate)},
                            {QStringLiteral("how_much_stands_out"), std::round(moment.score * 10) / 10},
                            {QStringLiteral("clip"), shortIds.of(moment.clipId)}});
  }
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("found"), list},
      {QStringLiteral("together_seconds"), frameSeconds(together, rate)},
      {QStringLiteral("how"), QStringLiteral("Measured, not seen: where it gets louder than usual, where a sudden sound "
                                             "falls and where the picture moves most. Look at the moments with "
                                             "get_frames before you trust them, then keep_only keeps them and removes "
                                             "the rest.")}});
}

}  // namespace kd::ai
