/*
 * Carries a highlights job from choosing clips to the finished edit: candidates are listed,
 * measured against a read-only snapshot, turned into moments, and laid into the sequence.
 * HighlightsAnalysis links the stages: its clipSignals and clipIds run in parallel, and a Moment's
 * clipIndex points into both. Clips are passed on by id and looked up again at each stage, so one
 * that has since gone is passed over. Music is optional throughout and affects both the choice of
 * moments and the final edit.
 */
#include "smart/highlight_clips.h"

#include <algorithm>

#include "app/core/translation.h"
#include "audio/beat_detection.h"
#include "model/ops/compound_clips.h"
#include "model/ops/place_media.h"
#include "model/time_base.h"
#include "smart/reframe_path.h"

namespace kd {
namespace {

constexpr double kUnderMusicVolume = 0.35;

// Both comparisons are strict, so a clip that ends exactly at `from` or starts exactly at `to`
// does not overlap.
bool overlapsSpan(const Track& track, qint64 from, qint64 to) {
  return std::any_of(track.clips.begin(), track.clips.end(),
                     [&](const Clip& clip) { return clip.start < to && from < clip.end(); });
}

}  // namespace

QStringList highlightCandidateClips(const Sequence& sequence, const QSet<QString>& selection, bool selectedOnly) {
  QStringList ids;
  for (const Track& track : sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind != ClipKind::Media || !clip.enabled || clip.speed <= 0.0) continue;
      if (selectedOnly && !selection.contains(clip.id)) continue;
      ids.append(clip.id);
    }
  }
  return ids;
}

qint64 highlightProgressMaximum(const Project& project, const QStringList& clipIds) {
  qint64 total = 0;
  for (const QString& id : clipIds) {
    const Track* track = nullptr;
    const Clip* clip = project.sequence.findClipAndTrack(id, &track);
    if (!clip) continue;
    const qint64 us = framesToMicroseconds(project.sequence.frameRate, clip->duration);
    // A clip too short for a whole step still counts as 1; one of 2.1 s counts as 8.
    total += us < 500000 ? 1 : us / 250000;
  }
  // An empty list still gives a usable, non-zero maximum.
  return std::max<qint64>(1, total);
}

// The shared snapshot stays alive by itself, but music, progress and cancel are plain pointers and
// must outlive the call.
HighlightsAnalysis analyzeHighlightClips(const std::shared_ptr<const Project>& snapshot, const QStringList& clipIds,
                                         const MediaItem* music, std::atomic<qint64>* progress,
                                         const std::atomic_bool* cancel) {
  HighlightsAnalysis analysis;
  for (const QString& id : clipIds) {
    const Track* track = nullptr;
    const Clip* clip = snapshot->sequence.findClipAndTrack(id, &track);
    const MediaItem* media = clip ? snapshot->findMedia(clip->mediaId) : nullptr;
    if (!clip || !media || media->missing) continue;
    const SourceSpan span = clip->sourceRange(snapshot->sequence.frameRate);
    // analyzeHighlights counts from 0 for each file, so its steps are added to the value reached
    // so far. After a first clip of 40 steps, the second reports from 40 upwards.
    const qint64 base = progress->load();
    QString error;
    HighlightSignals measured = analyzeHighlights(
        media->path, span.start, span.start + span.length,
        [&](qint64 done, qint64) {
          progress->exchange(base + done);
          return !cancel->load();
        },
        &error);
    // Checked after each clip because a cancelled measurement comes back empty and would otherwise
    // look like an unreadable file. What was already measured is dropped too.
    if (cancel->load()) return {};
    if (measured.levelDb.empty()) continue;
    // Signals and id are added together, and skipped clips add neither, so the two lists keep
    // matching indices.
    analysis.clipSignals.push_back(std::move(measured));
    analysis.clipIds.push_back(id);
  }
  if (music) {
    BeatAnalysis beats = music->beats;
    if (beats.beats.empty()) beats = detectBeats(music->path, music->info.durationUs, {}, nullptr);
    analysis.musicBpm = beats.bpm;
    analysis.musicBeatsUs = beats.beats;
    analysis.musicFirstDownbeat = beats.firstDownbeat;
  }
  return analysis;
}

std::vector<Moment> chooseHighlights(const Project& project, const HighlightsAnalysis& analysis,
                                     const HighlightsOptions& options, const MediaItem* music) {
  const qint64 target = qint64(options.lengthSeconds) * 1'000'000;
  std::vector<std::vector<TranscriptWord>> words;
  for (const QString& id : analysis.clipIds) {
    const Clip* clip = project.sequence.findClip(id);
    const MediaItem* media = clip ? project.findMedia(clip->mediaId) : nullptr;
    // A clip or media item that is not found still adds an empty word list; without it, later
    // transcripts would belong to the wrong signals.
    words.push_back(media ? media->words : std::vector<TranscriptWord>{});
  }
  // momentCount wins over splitIntoParts, and it changes what lengthSeconds means: a count of 3
  // with 30 seconds asks for three moments of 30 s each, while the other two ways treat it as the
  // total.
  if (options.momentCount > 0) return pickPositiveMoments(analysis.clipSignals, words, options.momentCount, target);
  if (options.splitIntoParts) return pickMomentsForTotal(analysis.clipSignals, words, target);
  MomentOptions rules;
  rules.totalUs = target;
  rules.shortestUs = 2'000'000;
  rules.longestUs = 7'000'000;
  rules.gapUs = 1'000'000;
  if (music) {
    // The music starts with the montage, so its own beat times are already times of the output.
    const qint64 last = std::min(music->info.durationUs, target + 2'000'000);
    for (const qint64 beat : analysis.musicBeatsUs)
      if (beat > 0 && beat <= last) rules.beatTimesUs.push_back(beat);
  }
  return findBestMoments(analysis.clipSignals, rules);
}

bool assembleHighlights(Sequence& sequence, const Project& project, const HighlightsAnalysis& analysis,
                        const std::vector<Moment>& moments, const HighlightsOptions& options,
                        const MediaItem* music, QString* resultId) {
  const FrameRate& rate = sequence.frameRate;
  // Read before anything is placed, since the pieces themselves make the sequence longer. The
  // music is later laid from this same point.
  const qint64 start = sequence.duration();
  qint64 position = start;
  QSet<QString> placed;
  for (const Moment& moment : moments) {
    if (moment.clipIndex < 0 || size_t(moment.clipIndex) >= analysis.clipIds.size()) continue;
    const Clip* found = sequence.findClip(analysis.clipIds[size_t(moment.clipIndex)]);
    const MediaItem* media = found ? project.findMedia(found->mediaId) : nullptr;
    if (!found || !media) continue;
    // A copy, because placing media can grow the clip lists and leave `found` pointing at moved
    // memory.
    const Clip source = *found;
    const qint64 length = std::max<qint64>(1, microsecondsToFrames(rate, moment.endUs - moment.startUs));
    const QStringList ids = ops::placeMedia(sequence, *media, position, 0, 0, nullptr);
    // position has not advanced yet, so a moment that cannot be placed leaves no gap.
    if (ids.isEmpty()) continue;
    for (const QString& id : ids) {
      Track* track = nullptr;
      Clip* clip = sequence.findClip(id, &track);
      if (!clip) continue;
      clip->reverse = false;
      // The placed clips are overwritten to play just the moment. Speed 1 matters here because
      // length was worked out from the moment's source time.
      clip->duration = length;
      clip->sourceInUs = moment.startUs;
      clip->speed = 1.0;
      clip->speedRamp.clear();
      if (track && track->kind == TrackKind::Video) {
        copyTransformKeys(*clip, source, moment.startUs, rate);
        if (options.placedClipIds) options.placedClipIds->append(id);
      }
      if (music) clip->volume = options.keepOwnSound ? kUnderMusicVolume : 0.0;
      placed.insert(id);
    }
    position += length;
  }
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks})
    for (Track& track : *list) track.sortClips();
  // Loose pieces end here, before the compound and the music. The list is appended to, so it
  // should come in empty: older entries would count as placed and could supply *resultId.
  if (options.placedClipIds) {
    if (resultId && !options.placedClipIds->isEmpty()) *resultId = options.placedClipIds->first();
    return !options.placedClipIds->isEmpty();
  }
  if (placed.isEmpty()) return false;
  // The compound is made before the music is placed, which keeps the music outside it as a clip of
  // its own.
  const std::optional<ops::MakeCompoundResult> compound = ops::makeCompound(sequence, placed, tr("Highlights"));
  if (!compound) return false;
  if (resultId) *resultId = compound->videoClipId.isEmpty() ? compound->audioClipId : compound->videoClipId;
  if (music) {
    // Takes the first audio track with nothing in the montage's span, or adds one at the end.
    int free = -1;
    for (int i = 0; i < int(sequence.audioTracks.size()) && free < 0; ++i)
      if (!overlapsSpan(sequence.audioTracks[size_t(i)], start, position)) free = i;
    if (free < 0) {
      sequence.addTrack(1);
      free = int(sequence.audioTracks.size()) - 1;
    }
    for (const QString& id : ops::placeMedia(sequence, *music, start, 0, free, nullptr)) {
      // Music longer than the montage is cut to its length; shorter music simply ends earlier. If
      // no music clip could be placed, the montage still stands and the result is true.
      if (Clip* clip = sequence.findClip(id)) clip->duration = std::min(clip->duration, position - start);
    }
  }
  return true;
}

}  // namespace kd
