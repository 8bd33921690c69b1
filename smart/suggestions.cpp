/*
 * Turns the silences or scene changes found in a clip's source into suggestions placed on the
 * timeline. analyzeClipLocally checks the clip, works out the source stretch it plays, runs one
 * finder over it and maps each hit back through frameForSource; LocalAssistProvider just forwards
 * to it. Once a silence has been removed, shiftSuggestionsAfterRemoval realigns the suggestions
 * that are left, since their frames were fixed at analysis time.
 */
#include "smart/suggestions.h"

#include <QLocale>

#include <cmath>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/time_base.h"
#include "smart/finders.h"

namespace kd {
namespace {

// The timeline frame of the clip that shows source time u. A ramped clip goes through its ramp, the
// same mapping the clip itself uses; a constant speed follows the simple division.
qint64 frameForSource(const Clip& clip, const FrameRate& rate, qint64 u) {
  // The small addition keeps rounding noise from costing a frame: with the clip at 100, a result
  // of 111.9999999 becomes offset 12 and not 11.
  if (!clip.speedRamp.empty()) return clip.start + qint64(std::floor(clip.frameAtSourceTime(rate, double(u)) - double(clip.start) + 1e-6));
  // The lower limit keeps the division finite. At speed 2, a source time 4 s after sourceInUs
  // appears 2 s after the clip's start.
  const double speed = std::max(clip.speed, 0.01);
  return clip.start + frameAtMicroseconds(rate, qint64(double(u - clip.sourceInUs) / speed));
}

// Uses the default locale, so the decimal sign follows the user's settings.
QString oneDecimal(double seconds) {
  return QLocale().toString(seconds, 'f', 1);
}

}  // namespace

QString LocalAssistProvider::id() const {
  return QStringLiteral("local");
}

QString LocalAssistProvider::name() const {
  return tr("Local analysis (on this computer)");
}

std::vector<Suggestion> LocalAssistProvider::analyze(const Project& project, const QString& clipId,
                                                     const LocalAnalysisOptions& options,
                                                     const AnalysisProgress& progress, QString* error) const {
  return analyzeClipLocally(project, clipId, options, progress, error);
}

std::vector<std::shared_ptr<AssistProvider>> assistProviders() {
  return {std::make_shared<LocalAssistProvider>()};
}

std::vector<Suggestion> analyzeClipLocally(const Project& project, const QString& clipId,
                                           const LocalAnalysisOptions& options, const AnalysisProgress& progress,
                                           QString* error) {
  // Lets each check below leave in one statement; error may be null.
  const auto fail = [&](const QString& message) {
    if (error) *error = message;
    return std::vector<Suggestion>{};
  };
  const Sequence& sequence = project.sequence;
  const Track* track = nullptr;
  const Clip* clip = sequence.findClipAndTrack(clipId, &track);
  const MediaItem* media = clip ? project.findMedia(clip->mediaId) : nullptr;
  // Must come first, because the later checks and messages dereference clip and media.
  if (!clip || !track || !media || clip->kind != ClipKind::Media) return fail(tr("Select a video or audio clip to analyze."));
  if (media->missing) return fail(tr("%1 is offline. Relink it first.").arg(media->name));
  // frameForSource divides by the speed and counts forward from the clip's start, which fits
  // neither a speed of 0 nor reversed playback.
  if (clip->speed <= 0.0 || clip->reverse) return fail(tr("Freeze frames and reversed clips cannot be analyzed."));

  const FrameRate& rate = sequence.frameRate;
  // Only the part of the source between the clip's first frame and its end is searched, not the
  // whole media file.
  const qint64 fromUs = clip->sourceTimeAt(clip->start, rate);
  const qint64 toUs = clip->sourceTimeAt(clip->end(), rate);
  std::vector<Suggestion> result;
  // Fills in the fields that both kinds share; the branches set kind, range, confidence and texts
  // before calling it.
  const auto add = [&](Suggestion s) {
    s.id = newId();
    s.clipId = clip->id;
    s.trackId = track->id;
    s.mediaId = clip->mediaId;
    s.origin = tr("Local analysis");
    result.push_back(std::move(s));
  };

  if (options.kind != 0) {
    if (!media->info.hasVideo || media->info.type != MediaType::Video)
      return fail(tr("%1 has no video to analyze.").arg(media->name));
    const std::vector<SceneChange> changes = findSceneChanges(media->path, fromUs, toUs, media->info.frameRate, progress,
                                                              options.sceneSensitivity, error);
    for (const SceneChange& change : changes) {
      const qint64 t = frameForSource(*clip, rate, change.timeUs);
      // A split on the first frame or at the end would leave one side empty.
      if (t <= clip->start || t >= clip->end()) continue;
      Suggestion s;
      s.kind = int(SuggestionKind::SplitAtSceneChange);
      s.start = t;
      s.end = t + 1;
      // Taken back from the rounded frame and not from change.timeUs, so that sourceUs and start
      // name the same moment.
      s.sourceUs = clip->sourceTimeAt(t, rate);
      s.confidence = change.confidence;
      s.title = tr("Scene change");
      s.detail = tr("Split here (confidence %1%).").arg(int(change.confidence * 100.0));
      add(std::move(s));
    }
    return result;
  }

  if (!media->info.hasAudio) return fail(tr("%1 has no audio to analyze.").arg(media->name));
  const std::vector<SilenceRange> silences = findSilences(media->path, fromUs, toUs, options.fixedThreshold,
                                                          options.minSilenceUs, options.thresholdDb, options.paddingUs,
                                                          progress, error);
  for (const SilenceRange& range : silences) {
    // Rounding or padding may put a limit just outside the clip; clamping keeps the range to
    // frames the clip owns.
    const qint64 startF = std::clamp(frameForSource(*clip, rate, range.startUs), clip->start, clip->end());
    const qint64 endF = std::clamp(frameForSource(*clip, rate, range.endUs), clip->start, clip->end());
    // A silence that rounds to no whole frame has nothing to remove.
    if (endF <= startF) continue;
    // Measured in source time: at speed 2, a silence shown as 3.0 s takes up 1.5 s of the
    // timeline.
    const QString seconds = oneDecimal(double(range.endUs - range.startUs) / 1000000.0);
    Suggestion s;
    s.kind = int(SuggestionKind::RemoveSilence);
    s.start = startF;
    s.end = endF;
    s.sourceUs = clip->sourceTimeAt(startF, rate);
    s.confidence = 1.0;
    s.title = tr("Silence (%1 s)").arg(seconds);
    s.detail = options.fixedThreshold
                   ? tr("Below %1 dB for %2 s. Removing it closes the gap.")
                         .arg(QString::number(options.thresholdDb, 'f', 0), seconds)
                   : tr("Quiet for %1 s. Removing it closes the gap.").arg(seconds);
    add(std::move(s));
  }
  return result;
}

void shiftSuggestionsAfterRemoval(std::vector<Suggestion>& suggestions, const Suggestion& applied) {
  // Only a removed silence shortens the timeline; a split moves nothing.
  if (applied.kind != int(SuggestionKind::RemoveSilence)) return;
  const qint64 removed = applied.end - applied.start;
  for (Suggestion& s : suggestions) {
    // Skipping by id leaves the applied suggestion's own range alone if it is still in the list.
    if (s.id == applied.id) continue;
    if (s.trackId != applied.trackId && s.mediaId != applied.mediaId) continue;
    // Earlier suggestions stay where they are. After [100, 130) is removed, one at [200, 220)
    // moves to [170, 190), while one starting at 129 is not touched.
    if (s.start < applied.end) continue;
    s.start -= removed;
    s.end -= removed;
  }
}

}  // namespace kd
