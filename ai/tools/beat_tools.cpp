// detect_beats, cut_to_beats and pulse_on_beats: the music's beats found and stored on its media item,
// then followed by the cuts of a track or by a clip's pulse.

#include <QJsonArray>
#include <QSet>

#include <cmath>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "audio/beat_detection.h"
#include "model/ops/linked_clips.h"
#include "model/project.h"
#include "smart/beat_effects.h"
#include "smart/beat_times.h"
#include "smart/cut_to_beat.h"

namespace kd::ai {
namespace {

QString beatsUnknownText() {
  return QStringLiteral("The beats of the music are not known: call detect_beats first, with music on the timeline.");
}

// Appends the items in order of first use. The caller passes the same seen set for both track
// lists, so a file used on an audio and a video track is reported once.
void collectWithSound(const Project& project, const std::vector<Track>& tracks, QSet<QString>& seen,
                      std::vector<const MediaItem*>& found) {
  for (const Track& track : tracks)
    for (const Clip& clip : track.clips) {
      if (clip.kind != ClipKind::Media || seen.contains(clip.mediaId)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || !media->info.hasAudio) continue;
      seen.insert(clip.mediaId);
      found.push_back(media);
    }
}

}  // namespace

// Audio tracks are searched first, so their files lead the list. The pointers refer to items of
// the project and must not be kept across a change to it.
std::vector<const MediaItem*> timelineMediaWithSound(const Project& project) {
  std::vector<const MediaItem*> found;
  QSet<QString> seen;
  collectWithSound(project, project.sequence.audioTracks, seen, found);
  collectWithSound(project, project.sequence.videoTracks, seen, found);
  return found;
}

// First of two steps: it analyses the files and stores nothing. The results travel inside followUp
// to finishDetectBeats, which receives a fresh context and writes them. Problems are collected per
// file, so one unreadable file does not lose the beats of the others.
ToolResult detectBeats(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  const QString named = textArg(arguments, "file");
  std::vector<const MediaItem*> files;
  if (!named.isEmpty()) {
    for (const MediaItem& item : project.media) {
      // The name is compared without case, the id exactly, and the first match wins. Of two files
      // with the same name, the later one is reached by its id.
      if (item.name.compare(named, Qt::CaseInsensitive) == 0 || item.id == named) {
        files.push_back(&item);
        break;
      }
    }
    if (files.empty() || !files.front()->info.hasAudio) {
      return ToolResult::error(
          QStringLiteral("There is no file with sound called \"%1\" in the library. list_media names them.").arg(named));
    }
  } else {
    // Without a name, only pure audio items with no stored beats are taken, so a repeated call
    // does not analyse them again. The sound of a video, or a new detection, needs the file
    // argument.
    for (const MediaItem* item : timelineMediaWithSound(project))
      if (item->info.type == MediaType::Audio && item->beats.beats.empty()) files.push_back(item);
    if (files.empty()) {
      return ToolResult::error(QStringLiteral(
          "There is no music on the timeline whose beats are not known yet. Name a file to detect its beats anyway."));
    }
  }
  std::vector<PendingBeats> pending;
  QStringList problems;
  for (const MediaItem* item : files) {
    // Asked before each file, not during one. Stopping also drops the beats found so far, since
    // none are stored yet.
    if (context.stopped()) return ToolResult::error(QStringLiteral("Stopped."));
    if (item->missing) {
      problems.append(QStringLiteral("%1: %2").arg(item->name, QStringLiteral("missing on the disk")));
      continue;
    }
    QString error;
    // The kd:: is needed: inside kd::ai the plain name would find this tool function instead of
    // the analysis.
    const BeatAnalysis analysis = kd::detectBeats(item->path, item->info.durationUs, {}, &error);
    if (analysis.beats.empty()) {
      problems.append(QStringLiteral("%1: %2").arg(item->name, error));
      continue;
    }
    // Keeps the id and name rather than the item pointer, because the library can change before
    // the second step runs.
    pending.push_back({item->id, item->name, analysis.bpm, analysis.beats, analysis.firstDownbeat});
  }
  if (pending.empty()) return ToolResult::error(QStringLiteral("No beats were found: %1.").arg(problems.join(QStringLiteral("; "))));
  ToolResult result;
  // Captured by value, since these locals are gone when followUp is called.
  result.followUp = [pending, problems](const ToolContext& fresh) { return finishDetectBeats(pending, problems, fresh); };
  return result;
}

// Second step of detect_beats. Items are matched again by id, so a file removed in the meantime is
// passed over and does not appear in the answer, while the rest are still stored.
ToolResult finishDetectBeats(const std::vector<PendingBeats>& pending, const QStringList& problems,
                             const ToolContext& context) {
  QJsonArray files;
  const bool stored = context.applyMediaEdit &&
                      context.applyMediaEdit(undoName(kd::tr("Detect Beats")), [&](std::vector<MediaItem>& media) {
                        // Emptied at the start, so running the edit again would not list a file
                        // twice.
                        files = QJsonArray();
                        for (const PendingBeats& found : pending) {
                          for (MediaItem& item : media) {
                            if (item.id != found.mediaId) continue;
                            item.beats.bpm = found.bpm;
                            item.beats.beats = found.beats;
                            item.beats.firstDownbeat = found.firstDownbeat;
                            // Only the answer is rounded: a tempo of 127.6 is stored as it is and
                            // reported as 128.
                            files.append(QJsonObject{{QStringLiteral("file"), found.name},
                                                     {QStringLiteral("bpm"), std::round(found.bpm)},
                                                     {QStringLiteral("beats"), int(found.beats.size())}});
                          }
                        }
                        return !files.isEmpty();
                      });
  if (!stored) return ToolResult::error(QStringLiteral("The files were taken out of the library meanwhile."));
  QJsonObject answer{{QStringLiteral("done"), QStringLiteral("Beats detected: cut_to_beats and pulse_on_beats can follow them now.")},
                     {QStringLiteral("files"), files}};
  if (!problems.isEmpty()) answer.insert(QStringLiteral("not_found"), problems.join(QStringLiteral("; ")));
  return ToolResult::fromJson(answer);
}

// Works out the clip order and the beat times from the snapshot, then passes ids and times to
// ops::cutToTheBeat, which does the change inside the edit.
ToolResult cutToBeats(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  const Sequence& snapshot = project.sequence;
  QString trackName = textArg(arguments, "track");
  if (trackName.isEmpty()) trackName = QStringLiteral("V1");
  const Track* track = findTrackByName(snapshot, trackName);
  if (!track || track->kind != TrackKind::Video)
    return ToolResult::error(QStringLiteral("track is a video track: %1.").arg(trackNameList(snapshot)));
  std::vector<const Clip*> ordered;
  // Adjustment clips are neither handed to the cut nor counted towards the two clips it needs.
  for (const Clip& clip : track->clips)
    if (clip.kind != ClipKind::Adjustment) ordered.push_back(&clip);
  // Clips with the same start keep their order on the track. Sorting pointers leaves the track
  // itself as it is.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Clip* a, const Clip* b) { return a->start < b->start; });
  QStringList ids;
  for (const Clip* clip : ordered) ids.append(clip->id);
  if (ids.size() < 2) {
    return ToolResult::error(
        QStringLiteral("Track %1 has fewer than two clips: there is nothing to cut on the beat.").arg(track->name));
  }
  bool valid = true;
  const double every = numberArg(arguments, "every_beats", &valid, 1.0);
  // Just these three values pass, so 1.5 or 3 is refused and the later int(every) loses nothing.
  if (!valid || (every != 1.0 && every != 2.0 && every != 4.0)) return ToolResult::error(QStringLiteral("every_beats is 1, 2 or 4."));
  // Only a JSON true turns this on; a missing value, a 1 or the text "true" counts as false.
  const bool bars = arguments.value(QStringLiteral("bars")) == QJsonValue(true);
  // The clips about to be retimed are given to timelineBeats as ones to skip, since beats taken
  // from a clip that itself moves would not stay where they were.
  const QSet<QString> skipped = ops::clipsWithIds(snapshot, QSet<QString>(ids.begin(), ids.end()));
  const std::vector<qint64> times = everyNthBeat(timelineBeats(project, skipped), int(every), bars);
  // A single time is not enough: it takes two to enclose a clip between beats.
  if (times.size() < 2) return ToolResult::error(beatsUnknownText());
  const MediaLengthLookup lengths = mediaLengthLookup(project);
  QString error;
  const bool changed = context.applyEdit(undoName(kd::tr("Cut to the Beat")), [&](Sequence& sequence) {
    return ops::cutToTheBeat(sequence, ids, times, lengths, &error);
  });
  // An unchanged sequence without an error text is reported as clips that are already in place.
  if (!changed) return ToolResult::error(error.isEmpty() ? QStringLiteral("The clips already sit on the beat.") : error);
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"), QStringLiteral("The %1 clips on %2 now change on the beat. list_clips shows their new times.")
                                   .arg(ids.size())
                                   .arg(track->name)}});
}

// Changes one clip and takes the beats of the whole timeline with nothing skipped, unlike
// cutToBeats, because the pulse does not retime the clip.
ToolResult pulseOnBeats(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  const Track* track = nullptr;
  ToolResult failure;
  const Clip* clip = findClipArg(project.sequence, arguments, &track, &failure);
  if (!clip) return failure;
  if (track->kind == TrackKind::Audio || clip->kind == ClipKind::Adjustment)
    return ToolResult::error(QStringLiteral("Only a clip with a picture can pulse."));
  bool valid = true;
  const double amount = numberArg(arguments, "amount_percent", &valid, 8.0);
  // The range excludes 0 and includes 50. Written as a negation, the first comparison would also
  // refuse a NaN.
  if (!valid || !(amount > 0) || amount > 50) {
    return ToolResult::error(
        QStringLiteral("amount_percent is how much bigger the picture gets on each beat, above 0 and up to %1.").arg(50));
  }
  const bool bars = arguments.value(QStringLiteral("bars")) == QJsonValue(true);
  const std::vector<qint64> times = everyNthBeat(timelineBeats(project, {}), 1, bars);
  if (times.empty()) return ToolResult::error(beatsUnknownText());
  // A quarter of a second in whole frames, at least 2: 30 frames per second give 7.5, rounded to
  // 8, while 4 give 1, raised to 2.
  const qint64 pulse = std::max<qint64>(2, std::llround(framesPerSecond(project.sequence.frameRate) * 0.25));
  const QString clipId = clip->id;
  QString error;
  const bool changed = context.applyEdit(undoName(kd::tr("Zoom Pulse on Beats")), [&](Sequence& sequence) {
    // The percentage becomes a fraction here, so the default of 8 is passed as 0.08.
    return ops::addZoomPulse(sequence, clipId, times, pulse, &error, amount / 100.0);
  });
  if (!changed) return ToolResult::error(error.isEmpty() ? QStringLiteral("No beat falls inside the clip.") : error);
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("done"), QStringLiteral("The picture now pulses on the beat.")}});
}

}  // namespace kd::ai
