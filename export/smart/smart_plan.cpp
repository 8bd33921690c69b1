/*
 * Planning narrows the timeline in passes. Each export frame is first tested by unchangedSourceAt,
 * frames showing consecutive pictures are joined into stretches, and the stretches are matched
 * against the closed groups of their file to give segments. planSmartRender drives this and then
 * thins the segments to one parameter set and to gaps that are not one frame long, before it
 * decides whether enough is left. The passes share one map of analysed files, from which the
 * finished plan keeps only those it uses. Stretches and segments count frames from the start of
 * the export, while unchangedSourceAt takes sequence frames.
 */
#include "export/smart/smart_plan.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "export/export_rules.h"
#include "model/project.h"

namespace kd {

namespace {

// Cross-multiplying compares without rounding, so 50/2 equals 25/1. A zero or negative part makes
// the answer false, even for two identical fractions.
bool sameFraction(qint64 aNum, qint64 aDen, qint64 bNum, qint64 bDen) {
  return aNum > 0 && aDen > 0 && bNum > 0 && bDen > 0 && aNum * bDen == aDen * bNum;
}

// Export frame f of the run shows picture firstPicture + (f - start), in display order. The
// pointers lead into the project, which must outlive the stretch.
struct Stretch {
  qint64 start = 0;
  qint64 count = 0;
  const MediaItem* media = nullptr;
  const Clip* clip = nullptr;
  qint64 firstPicture = 0;
};

bool sameParameterSets(const SmartSource& a, const SmartSource& b) {
  return a.spsList() == b.spsList() && a.ppsList() == b.ppsList();
}

// Every source file looked at so far, by path; null where it cannot be copied from.
using AnalysedSmartSources = std::map<QString, std::shared_ptr<SmartSource>>;

// Why settings can never copy a picture (empty when they can).
QString smartSettingsRefusal(const ExportSettings& settings, const FrameRate& rate) {
  // The codec and container come first, so their reason wins when several settings refuse. Passing
  // the last test also proves the timeline's rate positive, which the later divisions by its
  // denominator rely on.
  if (settings.videoCodec != QLatin1String("h264") ||
      (settings.container != QLatin1String("mp4") && settings.container != QLatin1String("mov"))) {
    return QStringLiteral("only H.264 in MP4 is copied");
  }
  if (settings.bitrateMode != QLatin1String("auto") && settings.bitrateMode != QLatin1String("high")) {
    return QStringLiteral("a chosen bitrate or file size is kept by encoding everything");
  }
  if (!sameFraction(settings.frameRate.num, settings.frameRate.den, rate.num, rate.den)) {
    return QStringLiteral("the export's frame rate is not the timeline's");
  }
  return QString();
}

// The runs of export frames (from `start`, `count` of them) that show consecutive pictures of one
// clip's file unchanged. Each file is analysed once, on first sight; those that cannot be copied
// from leave their reason in `refusals`.
std::vector<Stretch> unchangedStretches(const Project& project, const ExportSettings& settings, qint64 start,
                                        qint64 count, AnalysedSmartSources& analysed, QStringList& refusals) {
  const FrameRate& rate = project.sequence.frameRate;
  std::vector<Stretch> stretches;
  for (qint64 f = 0; f < count; ++f) {
    const UnchangedSource unchanged = unchangedSourceAt(project, settings, start + f);
    if (!unchanged.found) continue;
    const QString& path = unchanged.media->path;
    auto it = analysed.find(path);
    if (it == analysed.end()) {
      QString reason;
      // A failed analysis is stored as null too, so the file is not opened again for its next
      // frame and its reason is listed once.
      std::shared_ptr<SmartSource> source(analyseSmartSource(path, &reason).release());
      if (!source) refusals << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
      it = analysed.emplace(path, std::move(source)).first;
    }
    const SmartSource* source = it->second.get();
    // The size and rate found in the stream itself are compared here, besides the project's media
    // information that unchangedSourceAt has already tested.
    if (!source || source->spsInfo().width != settings.width || source->spsInfo().height != settings.height ||
        !sameFraction(source->frameRate().num, source->frameRate().den, rate.num, rate.den))
      continue;
    const qint64 picture = source->displayIndexAt(unchanged.sourceTimeUs);
    if (!stretches.empty()) {
      Stretch& last = stretches.back();
      // Frame and picture must both advance by one within the same clip. With start 100, count 5
      // and firstPicture 40, only frame 105 showing picture 45 extends the run; a repeated or
      // skipped picture, or another clip of the same file, begins a new one.
      if (last.clip == unchanged.clip && last.start + last.count == f && picture == last.firstPicture + last.count) {
        ++last.count;
        continue;
      }
    }
    stretches.push_back(Stretch{f, 1, unchanged.media, unchanged.clip, picture});
  }
  return stretches;
}

// A segment for every closed group of pictures (of at most ten seconds) lying wholly inside a
// stretch; gives how many pictures each file gives.
std::map<QString, qint64> wholeGroupSegments(const std::vector<Stretch>& stretches,
                                             const AnalysedSmartSources& analysed, const FrameRate& rate,
                                             std::vector<SmartSegment>& segments) {
  // Ten seconds in whole pictures, rounded down: 250 at 25 fps, 299 at 30000/1001.
  const qint64 longest = qint64(double(rate.num) / double(rate.den) * 10.0);
  std::map<QString, qint64> copiedPictures;
  for (const Stretch& stretch : stretches) {
    // The pointer cannot be null: a stretch is made only from a file whose analysis succeeded.
    const SmartSource& source = *analysed.at(stretch.media->path);
    for (const ClosedGop& group : source.closedGops()) {
      const qint64 n = group.endPacket - group.firstPacket;
      // Take a stretch of 60 frames from export frame 100, showing pictures 40 to 99. A group of
      // 48 pictures at position 48 ends before 96 and fits, giving a segment at frame 48 - 40 +
      // 100 = 108. One of 12 pictures at 96 would need pictures up to 107 and is left out, as are
      // groups of a single picture.
      if (n <= 1 || n > longest || group.firstDisplayPosition < stretch.firstPicture ||
          group.firstDisplayPosition + n > stretch.firstPicture + stretch.count)
        continue;
      segments.push_back(
          SmartSegment{group.firstDisplayPosition - stretch.firstPicture + stretch.start, stretch.media->path, group});
      copiedPictures[stretch.media->path] += n;
    }
  }
  return copiedPictures;
}

// The output has one set of parameter sets: that of the file giving the most pictures (the first
// path on a tie). Segments of files with other sets are dropped.
void keepOneParameterSet(std::vector<SmartSegment>& segments, const std::map<QString, qint64>& copiedPictures,
                         const AnalysedSmartSources& analysed) {
  // Needs at least one segment: with no counts the reference stays empty and the lookup below
  // throws.
  QString reference;
  qint64 most = -1;
  for (const auto& [path, pictures] : copiedPictures)
    if (pictures > most) reference = path, most = pictures;
  const SmartSource& chosen = *analysed.at(reference);
  // Files are compared by their sets, not by path, so another file with identical sets keeps its
  // segments.
  std::erase_if(segments, [&](const SmartSegment& segment) {
    return !sameParameterSets(*analysed.at(segment.sourcePath), chosen);
  });
}

// No encoded stretch of exactly one frame between, before or after copied segments (sorted by
// frame) of an export `count` frames long.
void dropOneFrameGaps(std::vector<SmartSegment>& segments, qint64 count) {
  // After an erase the index stays, so the next segment is measured against the same predecessor.
  // With segments at 0 (50 long), 51 (30 long) and 90, the second goes and the third then has a
  // gap of 40. The first segment's gap is counted from frame 0.
  for (size_t i = 0; i < segments.size();) {
    const qint64 gap =
        i == 0 ? segments[0].frame : segments[i].frame - (segments[i - 1].frame + segments[i - 1].length());
    if (gap == 1) segments.erase(segments.begin() + qsizetype(i));
    else ++i;
  }
  // One removal is enough: a segment has at least two pictures, so the tail left behind it is at
  // least three frames.
  if (!segments.empty() && count - (segments.back().frame + segments.back().length()) == 1) segments.pop_back();
}

}  // namespace

qint64 SmartPlan::copiedFrameCount() const {
  qint64 total = 0;
  for (const SmartSegment& segment : segments) total += segment.length();
  return total;
}

UnchangedSource unchangedSourceAt(const Project& project, const ExportSettings& settings, qint64 t) {
  UnchangedSource none;
  const Sequence& sequence = project.sequence;
  const Clip* shown = nullptr;
  const Track* shownTrack = nullptr;
  for (const Track& track : sequence.videoTracks) {
    if (track.hidden) continue;
    for (const Clip& clip : track.clips) {
      if (!clip.enabled || !(clip.start <= t && t < clip.end())) continue;
      // A second enabled clip on a visible track refuses the frame, whichever of the two would lie
      // on top.
      if (shown) return none;
      shown = &clip;
      shownTrack = &track;
    }
  }
  if (!shown) return none;
  const Clip& clip = *shown;
  if (clip.kind != ClipKind::Media || clip.speed != 1.0 || clip.reverse || !clip.speedRamp.empty() ||
      !clip.blendMode.isEmpty() || !clip.transform.isIdentity() || !clip.effects.empty() || !clip.masks.empty() ||
      clip.cutout.enabled || !clip.keyframes.empty() || !clip.compound.isEmpty() || clip.animationRepeat != 0)
    return none;
  // A transition takes its duration from each side of the cut. With a cut at frame 200 and a
  // duration of 10, frames 190 to 199 of the outgoing clip and 200 to 209 of the incoming one are
  // refused.
  for (const Transition& transition : shownTrack->transitions) {
    if (transition.from == clip.id && t >= clip.end() - transition.duration) return none;
    if (transition.to == clip.id && t < clip.start + transition.duration) return none;
  }
  // Subtitles change the picture only when they are burned in; otherwise they don't stop a copy.
  if (settings.burnSubtitles)
    for (const SubtitleTrack& subtitles : sequence.subtitleTracks) {
      if (subtitles.hidden) continue;
      for (const SubtitleItem& item : subtitles.items)
        if (item.start <= t && t < item.end) return none;
    }
  const MediaItem* media = project.findMedia(clip.mediaId);
  if (!media || media->missing || media->info.type != MediaType::Video || media->info.width != settings.width ||
      media->info.height != settings.height ||
      !sameFraction(media->info.frameRate.num, media->info.frameRate.den, sequence.frameRate.num, sequence.frameRate.den))
    return none;
  return UnchangedSource{&clip, media, clip.sourceTimeAt(t, sequence.frameRate), true};
}

SmartPlan planSmartRender(const Project& project, const ExportSettings& settings) {
  SmartPlan plan;
  const FrameRate& rate = project.sequence.frameRate;
  plan.reason = smartSettingsRefusal(settings, rate);
  if (!plan.reason.isEmpty()) return plan;

  const qint64 start = exportRange(project, settings).first;
  const qint64 count = exportFrameCount(project, settings);
  AnalysedSmartSources analysed;
  QStringList refusals;
  const std::vector<Stretch> stretches = unchangedStretches(project, settings, start, count, analysed, refusals);
  const std::map<QString, qint64> copiedPictures = wholeGroupSegments(stretches, analysed, rate, plan.segments);
  if (!plan.segments.empty()) keepOneParameterSet(plan.segments, copiedPictures, analysed);

  // Gap dropping measures neighbours and so needs frame order. It also has to follow the
  // parameter-set pass, since each segment dropped there widens a gap.
  std::stable_sort(plan.segments.begin(), plan.segments.end(),
                   [](const SmartSegment& a, const SmartSegment& b) { return a.frame < b.frame; });
  dropOneFrameGaps(plan.segments, count);

  // Shared ownership keeps these files alive after the local map is gone.
  for (const SmartSegment& segment : plan.segments) plan.sources[segment.sourcePath] = analysed.at(segment.sourcePath);
  const qint64 copied = plan.copiedFrameCount();
  // Two seconds of frames, rounded up: 50 at 25 fps, 60 at 30000/1001. The total is taken after
  // all dropping, so it counts only what would really be copied.
  const qint64 minimum = qint64(std::ceil(double(settings.frameRate.num) / settings.frameRate.den * 2.0));
  if (copied >= minimum && !plan.segments.empty()) return plan;
  // Read before the clearing below, because it selects the reason: files' refusals are reported
  // only when no segment was left at all.
  const bool someLeft = !plan.segments.empty();
  plan.segments.clear();
  plan.sources.clear();
  if (!refusals.isEmpty() && !someLeft) plan.reason = refusals.join(QStringLiteral("; "));
  else if (someLeft) plan.reason = QStringLiteral("too little shows a file unchanged");
  else plan.reason = QStringLiteral("no stretch shows a file unchanged in whole groups of pictures");
  return plan;
}

}  // namespace kd
