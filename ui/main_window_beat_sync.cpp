// The Beat Sync menu: detecting the beats of music (stored on its media item), fitting music to the
// picture, cutting clips on the beat, zoom pulses, beat effects, bar markers and forgetting beats.
// Every timeline change is one undo step; detection and removal are media steps.

#include <QAction>
#include <QFutureWatcher>
#include <QMenu>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "app/core/translation.h"
#include "audio/beat_detection.h"
#include "model/document/project_document.h"
#include "model/ops/linked_clips.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "render/effect_catalogue.h"
#include "smart/beat_effects.h"
#include "smart/beat_times.h"
#include "smart/cut_to_beat.h"
#include "smart/fit_music.h"
#include "ui/kit/vector_icons.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"

namespace kd {
namespace {

constexpr int kShortMessageMs = 6000;
constexpr int kFitFailedMs = 8000;
constexpr int kLongMessageMs = 12000;
constexpr double kPulseAmount = 0.08;

// One slot shared by the whole process, not one per window. It starts out empty, and
// runBeatDetection then falls back to kd::detectBeats. The reference lets the setter below assign
// to it.
MainWindow::BeatDetector& beatDetector() {
  static MainWindow::BeatDetector detector;
  return detector;
}

// Runs on a thread pool thread, started by detectBeats, so it takes plain values and touches
// neither the window nor the document. A failure is not thrown or flagged: it comes back as an
// empty beat list with the reason in error, which beatDetectionFinished checks.
BeatDetectionResult runBeatDetection(const QString& mediaId, const QString& path, const QString& name,
                                     qint64 durationUs) {
  BeatDetectionResult result;
  result.mediaId = mediaId;
  result.name = name;
  // A local copy, so the test for a set detector and the call after it use the same one.
  const MainWindow::BeatDetector detector = beatDetector();
  const BeatAnalysis analysis =
      detector ? detector(path, durationUs, &result.error) : kd::detectBeats(path, durationUs, {}, &result.error);
  result.bpm = analysis.bpm;
  result.beats = analysis.beats;
  result.firstDownbeat = analysis.firstDownbeat;
  return result;
}

// The selected clips of the video tracks in track order, not effect clips unless allowed.
QStringList beatPictureClips(const Sequence& sequence, const QSet<QString>& selection, bool effectClips) {
  // The order of the ids is tracks first, then clips within each track, whatever order the clips
  // were selected in. Selected clips on audio tracks are left out, since only videoTracks is
  // walked.
  QStringList ids;
  for (const Track& track : sequence.videoTracks)
    for (const Clip& clip : track.clips)
      if (selection.contains(clip.id) && (effectClips || clip.kind != ClipKind::Adjustment)) ids.append(clip.id);
  return ids;
}

}  // namespace

// Applies to every window. Passing an empty detector brings back the built-in detection. Nothing
// guards the slot while a worker reads it, so set it before a detection starts.
void MainWindow::setBeatDetectorForTesting(BeatDetector detector) { beatDetector() = std::move(detector); }

// Builds the menu once. Each entry is registered under a string id, and updateBeatEffectsAction
// finds its entry again through "beat.effects", so that id must stay the same in both places.
void MainWindow::addBeatActions() {
  beatMenu_ = new QMenu(kd::tr("&Beat Sync"), this);
  beatMenu_->setObjectName(QStringLiteral("beatMenu"));
  beatMenu_->setIcon(icon(IconId::Beat));
  QAction* detect = addAction(QStringLiteral("beat.detect"), kd::tr("&Detect Beats"), QKeySequence(QStringLiteral("Ctrl+Alt+B")),
                              [this]() { detectBeats(); },
                              kd::tr("Finds the beats of the selected music (or the music under the playhead)"));
  detect->setIcon(icon(IconId::Beat));
  beatMenu_->addAction(detect);
  beatMenu_->addAction(addAction(QStringLiteral("beat.matchTempo"), kd::tr("&Match Tempo..."), {},
                                 [this]() { (void)matchTempo(); },
                                 kd::tr("Two clips of the same music: one follows the other's tempo beat by beat, "
                                        "keeping its pitch")));
  beatMenu_->addAction(addAction(
      QStringLiteral("beat.fitMusic"), kd::tr("&Fit Music to the Video"), {}, [this]() { fitMusicToVideo(); },
      kd::tr("Makes the selected music end where the picture ends. With its beats detected it keeps its own ending: "
             "whole bars are taken out of its middle. Without, it is cut and fades out; too short, it is repeated")));

  beatMenu_->addSection(kd::tr("Cut selected clips to the beat"));
  struct CutEntry {
    const char* text;
    const char* id;
    int n;
    bool bars;
  };
  // n and bars go unchanged through cutToTheBeat to everyNthBeat: {1, false} takes every beat, {2,
  // true} every second bar. The texts are stored untranslated and pass through kd::tr in the loop.
  static const CutEntry kCuts[] = {{"Cut on Every Beat", "beat.cut1", 1, false},
                                   {"Cut on Every 2nd Beat", "beat.cut2", 2, false},
                                   {"Cut on Every Bar", "beat.cutBar", 1, true},
                                   {"Cut on Every 2 Bars", "beat.cut2Bars", 2, true}};
  for (const CutEntry& entry : kCuts) {
    // Copied into locals and captured by value, because the action fires long after this loop has
    // ended.
    const int n = entry.n;
    const bool bars = entry.bars;
    beatMenu_->addAction(addAction(QString::fromLatin1(entry.id), kd::tr(entry.text), {},
                                   [this, n, bars]() { cutToTheBeat(n, bars); },
                                   kd::tr("Lays the selected clips one after another so every cut lands on the beat")));
  }

  beatMenu_->addSection(kd::tr("Effects on the beat"));
  beatMenu_->addAction(addAction(QStringLiteral("beat.pulse"), kd::tr("Zoom Pulse on Every Beat"), {},
                                 [this]() { zoomPulseOnBeats(false); },
                                 kd::tr("The selected clip pops a little bigger on every beat")));
  beatMenu_->addAction(addAction(QStringLiteral("beat.pulseBars"), kd::tr("Zoom Pulse on Every Bar"), {},
                                 [this]() { zoomPulseOnBeats(true); },
                                 kd::tr("The selected clip pops a little bigger at the start of every bar")));
  beatMenu_->addAction(addAction(QStringLiteral("beat.effects"), kd::tr("Set Beat Effects to the Music"), {},
                                 [this]() { setBeatEffectsToMusic(); },
                                 kd::tr("Sets Tempo and Shift of the selected clips' beat effects from the detected "
                                        "beats")));
  beatMenu_->addAction(addAction(QStringLiteral("beat.markers"), kd::tr("Add &Markers at Bars"), {},
                                 [this]() { addBeatMarkers(); },
                                 kd::tr("Puts a marker at the start of every bar of the music")));
  beatMenu_->addSeparator();
  beatMenu_->addAction(addAction(QStringLiteral("beat.clear"), kd::tr("Remove Detected Beats"), {},
                                 [this]() { removeDetectedBeats(); }, kd::tr("Forgets the beats of the selected music")));
  // The entry is checked again each time the menu opens, so it follows the effects visible at that
  // moment. The direct call after this sets the state before the first opening.
  connect(beatMenu_, &QMenu::aboutToShow, this, [this]() { updateBeatEffectsAction(); });
  updateBeatEffectsAction();
}

// Shows the entry only while at least one visible effect has tempo and shift ranges. Without such
// an effect the command would have nothing to set.
void MainWindow::updateBeatEffectsAction() {
  QAction* effects = action(QStringLiteral("beat.effects"));
  if (!effects) return;
  bool any = false;
  for (const EffectDefinition* definition : visibleEffectsOfKind(effectCatalogue(), 0))
    any = any || tempoShiftRanges(definition->id).found;
  effects->setVisible(any);
}

// Decides which music detectBeats and removeDetectedBeats work on, so both pick by the same rule.
// Gives ids of media items, not clips: two clips cut from one song yield a single id, and the song
// is analysed once.
QStringList MainWindow::selectedMusicMedia() const {
  const Project& project = document_->project();
  const QSet<QString>& selection = document_->selection();
  QStringList ids;
  // Clips without a known media item or without sound are passed over, so a selected title or
  // silent video adds nothing.
  const auto take = [&](const Clip& clip) {
    const MediaItem* media = project.findMedia(clip.mediaId);
    if (media && media->info.hasAudio && !ids.contains(media->id)) ids.append(media->id);
  };
  for (const auto* list : {&project.sequence.audioTracks, &project.sequence.videoTracks})
    for (const Track& track : *list)
      for (const Clip& clip : track.clips)
        if (selection.contains(clip.id)) take(clip);
  // The test is on the ids found, not on the selection: with only silent clips selected, the music
  // under the playhead is still used. Only audio tracks count here, so a video's own sound must be
  // selected to be taken. Without a playback controller the playhead counts as frame 0.
  if (ids.isEmpty()) {
    const qint64 playhead = playback_ ? playback_->currentFrame : 0;
    for (const Track& track : project.sequence.audioTracks)
      if (const Clip* clip = track.clipAt(playhead)) take(*clip);
  }
  return ids;
}

// Starts one background job per media item and returns at once; beatDetectionFinished stores each
// result. beatJobsRunning_ goes up here and down there, so with three songs it runs from 3 back to
// 0, and a new request is refused until the last one is done.
void MainWindow::detectBeats() {
  if (beatJobsRunning_ > 0) {
    statusBar()->showMessage(kd::tr("Beat detection is already running."), kShortMessageMs);
    return;
  }
  const QStringList list = selectedMusicMedia();
  if (list.isEmpty()) {
    requireSelection(this, kd::tr("Select a music clip (or put the playhead over one) to detect its beats."));
    return;
  }
  for (const QString& id : list) {
    const MediaItem* media = document_->project().findMedia(id);
    if (!media || media->missing) continue;
    ++beatJobsRunning_;
    // Shown without a time limit, so it stays until beatDetectionFinished replaces or clears it.
    statusBar()->showMessage(kd::tr("Detecting beats in %1...").arg(media->name));
    auto* watcher = new QFutureWatcher<BeatDetectionResult>(this);
    // Connected before setFuture, so that a job that ends at once is not missed. With this as the
    // context, the handler runs on the window's thread and no longer fires once the window is
    // gone.
    connect(watcher, &QFutureWatcher<BeatDetectionResult>::finished, this, [this, watcher]() {
      // Deletion waits for the event loop, so the watcher is still alive for result() on the next
      // line.
      watcher->deleteLater();
      beatDetectionFinished(watcher->result());
    });
    // QtConcurrent::run copies its arguments, so the job does not depend on the media pointer,
    // which may go stale if the media list changes meanwhile.
    watcher->setFuture(QtConcurrent::run(runBeatDetection, media->id, media->path, media->name, media->info.durationUs));
  }
}

void MainWindow::beatDetectionFinished(const BeatDetectionResult& result) {
  // Must come before the early returns below: a failed job that stayed counted would make
  // detectBeats refuse every later request.
  --beatJobsRunning_;
  if (result.beats.empty()) {
    statusBar()->showMessage(kd::tr("%1: %2").arg(result.name, result.error), kShortMessageMs);
    return;
  }
  // The item is looked up by id again, because the list may have changed while the job ran. Every
  // finished job makes its own edit, so detecting three songs gives three separate steps.
  const bool stored = document_->editMedia(kd::tr("Detect Beats"), [&](std::vector<MediaItem>& media) {
    for (MediaItem& item : media) {
      if (item.id != result.mediaId) continue;
      item.beats.bpm = result.bpm;
      item.beats.beats = result.beats;
      item.beats.firstDownbeat = result.firstDownbeat;
      return true;
    }
    return false;
  });
  // The item may have gone while the job ran: then nothing was stored and nothing is claimed.
  if (!stored) {
    // Takes away the "Detecting beats" message, which has no time limit of its own.
    statusBar()->clearMessage();
    return;
  }
  // The tempo is rounded for display only: 127.6 reads as 128, while the media item keeps the
  // exact value.
  statusBar()->showMessage(kd::tr("%1: %2 BPM, %3 beats. Clips now snap to the beats; see Timeline > Beat Sync.")
                               .arg(result.name)
                               .arg(qlonglong(std::llround(result.bpm)))
                               .arg(qulonglong(result.beats.size())),
                           kLongMessageMs);
}

void MainWindow::removeDetectedBeats() {
  const QStringList list = selectedMusicMedia();
  (void)document_->editMedia(kd::tr("Remove Beats"), [&](std::vector<MediaItem>& media) {
    bool changed = false;
    for (MediaItem& item : media) {
      // Items that have no beats do not count as a change, so if none of the chosen music has any,
      // the edit reports that nothing was done.
      if (!list.contains(item.id) || item.beats.beats.empty()) continue;
      item.beats = BeatAnalysis{};
      changed = true;
    }
    return changed;
  });
}

// Works on exactly one selected clip; none, or two and more, get the same request to select. The
// outcome of the edit decides which message is shown.
void MainWindow::fitMusicToVideo() {
  const QSet<QString>& selection = document_->selection();
  const Track* track = nullptr;
  const Clip* clip = selection.size() == 1 ? document_->sequence().findClipAndTrack(*selection.begin(), &track) : nullptr;
  const MediaItem* found = clip ? document_->project().findMedia(clip->mediaId) : nullptr;
  if (!found) {
    requireSelection(this, kd::tr("Select the music clip on the timeline first."));
    return;
  }
  // The item and the clip id are copied before the edit, because the pointers lead into data the
  // edit may change. The copy of the item is read again for the message afterwards.
  const MediaItem media = *found;
  const QString clipId = clip->id;
  QString error;
  // Starts as Failed, so the failure branch is also taken if the edit never runs its function.
  int outcome = int(ops::FitMusicOutcome::Failed);
  (void)document_->edit(kd::tr("Fit Music to the Video"), [&](Sequence& sequence) {
    outcome = ops::fitMusicToPicture(sequence, clipId, sequence.pictureEnd(), media, &error);
    return outcome != int(ops::FitMusicOutcome::Failed);
  });
  switch (ops::FitMusicOutcome(outcome)) {
    case ops::FitMusicOutcome::Failed:
      statusBar()->showMessage(error, kFitFailedMs);
      return;
    case ops::FitMusicOutcome::BarsTakenOut: {
      // Read afresh after the edit. The clip that kept the original id is the part before the
      // removed bars, so its end is the join named in the message.
      const Sequence& sequence = document_->sequence();
      const Clip* head = sequence.findClip(clipId);
      const qint64 join = head ? head->end() : 0;
      statusBar()->showMessage(kd::tr("The music ends with the video and keeps its own ending. Bars were taken out of "
                                      "its middle: listen to the join at %1.")
                                   .arg(formatTimecode(join, sequence.frameRate)),
                               kLongMessageMs);
      return;
    }
    case ops::FitMusicOutcome::FadedOut:
      // The hint about detecting beats is given only when the item has none; otherwise that advice
      // would be of no use.
      statusBar()->showMessage(media.beats.beats.empty()
                                   ? kd::tr("The music ends with the video and fades out. With its beats detected "
                                            "first (Beat Sync > Detect Beats) it can keep its own ending.")
                                   : kd::tr("The music ends with the video and fades out."),
                               kLongMessageMs);
      return;
    case ops::FitMusicOutcome::Repeated:
      statusBar()->showMessage(
          kd::tr("The music was shorter than the video: it is repeated and fades out at the end."), kLongMessageMs);
      return;
  }
}

void MainWindow::cutToTheBeat(int n, bool bars) {
  const Project& project = document_->project();
  // This set serves twice: it picks the picture clips and tells timelineBeats which clips to look
  // at. Audio clips in it can therefore matter for the beats, though they never enter ids.
  const QSet<QString> set = ops::clipsWithIds(project.sequence, document_->selection());
  QStringList ids;
  for (const Track& track : project.sequence.videoTracks)
    for (const Clip& clip : track.clips)
      if (set.contains(clip.id) && clip.kind != ClipKind::Adjustment) ids.append(clip.id);
  // Worked out before the edit starts, from the timeline as it was, so moving clips during the
  // edit does not shift the beats being aimed at.
  const std::vector<qint64> frames = everyNthBeat(timelineBeats(project, set), n, bars);
  const MediaLengthLookup lengths = mediaLengthLookup(project);
  QString error;
  // Empty ids or frames are not caught here; they go on to ops::cutToTheBeat, and when the edit
  // does not succeed the status bar shows whatever it wrote to error.
  const bool cut = document_->edit(kd::tr("Cut to the Beat"), [&](Sequence& sequence) {
    return ops::cutToTheBeat(sequence, ids, frames, lengths, &error);
  });
  statusBar()->showMessage(cut ? kd::tr("%1 clips now cut on the beat.").arg(ids.size()) : error, kShortMessageMs);
}

void MainWindow::zoomPulseOnBeats(bool bars) {
  const Project& project = document_->project();
  // Passes an empty set rather than the selection, unlike cutToTheBeat: here the selection only
  // says which clips pulse.
  const std::vector<qint64> frames = everyNthBeat(timelineBeats(project, {}), 1, bars);
  const FrameRate& rate = project.sequence.frameRate;
  // A quarter of a second in frames, but at least 2: 25 fps gives 6.25, so 6; 30 fps gives 7.5, so
  // 8; 4 fps would give 1 and is raised to 2.
  const qint64 pulse = std::max<qint64>(2, std::lround(double(rate.num) / double(rate.den) * 0.25));
  const QStringList ids = beatPictureClips(project.sequence, document_->selection(), false);
  if (ids.isEmpty()) {
    requireSelection(this, kd::tr("Select the video clips that should pulse."));
    return;
  }
  if (frames.empty()) {
    statusBar()->showMessage(kd::tr("Detect the beats of a music clip first (Timeline > Beat Sync > Detect Beats)."),
                             kShortMessageMs);
    return;
  }
  QString error;
  const bool pulsed =
      document_->edit(bars ? kd::tr("Zoom Pulse on Bars") : kd::tr("Zoom Pulse on Beats"), [&](Sequence& sequence) {
        bool any = false;
        // The call stands before "|| any" on purpose: the other way round, the first success would
        // short-circuit the rest and only one clip would pulse. One success is enough to keep the
        // edit, and error is shown only if every clip failed.
        for (const QString& id : ids) any = ops::addZoomPulse(sequence, id, frames, pulse, &error, kPulseAmount) || any;
        return any;
      });
  statusBar()->showMessage(pulsed ? kd::tr("Zoom pulse added. Its keyframes are on the Video page.") : error,
                           kShortMessageMs);
}

void MainWindow::setBeatEffectsToMusic() {
  const Project& project = document_->project();
  // Effect clips are let in here, unlike for the zoom pulse, since they can carry beat effects
  // too.
  const QStringList ids = beatPictureClips(project.sequence, document_->selection(), true);
  bool beatEffect = false;
  // findClip is used without a null check because the ids were just read from this same sequence
  // and nothing has edited it since.
  for (const QString& id : ids)
    for (const EffectInstance& effect : project.sequence.findClip(id)->effects)
      beatEffect = beatEffect || tempoShiftRanges(effect.type).found;
  // Tested before beatEffect, which is also false when nothing is selected; the other order would
  // blame the effects instead of asking for a selection.
  if (ids.isEmpty()) {
    requireSelection(this, kd::tr("Select the clips whose beat effects should follow the music."));
    return;
  }
  if (!beatEffect) {
    statusBar()->showMessage(kd::tr("The selected clips have no effect with a Tempo setting."), kShortMessageMs);
    return;
  }
  const std::vector<TimelineBeat> beats =
      timelineBeats(project, ops::clipsWithIds(project.sequence, document_->selection()));
  // One beat gives a position but no interval, and a tempo needs the distance between two.
  if (beats.size() < 2) {
    statusBar()->showMessage(kd::tr("Detect the beats of a music clip first (Timeline > Beat Sync > Detect Beats)."),
                             kShortMessageMs);
    return;
  }
  int count = 0;
  (void)document_->edit(kd::tr("Beat Effects to the Music"), [&](Sequence& sequence) {
    // tempoShiftRanges is handed over as a function, so the fitting recognises beat effects by the
    // same rule as the check above and the menu entry. A count of 0 makes the edit report no
    // change and selects the message about tempo or a locked track.
    count = ops::fitBeatEffectsToMusic(sequence, ids, beats, tempoShiftRanges);
    return count > 0;
  });
  statusBar()->showMessage(count > 0 ? kd::trN("%1 effect now hits on the beat of the music.",
                                               "%1 effects now hit on the beat of the music.", count)
                                           .arg(count)
                                     : kd::tr("The tempo of the music does not fit these effects, or their track is "
                                              "locked."),
                           kShortMessageMs);
}

// Takes the beats of the timeline regardless of the selection, one frame per bar.
void MainWindow::addBeatMarkers() {
  const std::vector<qint64> frames = everyNthBeat(timelineBeats(document_->project(), {}), 1, true);
  if (frames.empty()) {
    statusBar()->showMessage(kd::tr("Detect the beats of a music clip first."), kShortMessageMs);
    return;
  }
  int count = 0;
  (void)document_->edit(kd::tr("Add Beat Markers"), [&](Sequence& sequence) {
    // The count comes from the operation, not from frames.size(), so the message tells what it
    // reported as added.
    count = ops::addMarkersAt(sequence, frames, QStringLiteral("Bar"));
    return count > 0;
  });
  statusBar()->showMessage(kd::tr("Added %1 bar markers.").arg(count), kShortMessageMs);
}

}  // namespace kd
