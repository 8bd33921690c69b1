// Voice and captions in the window: File > Voice from Text opens the one window of it, and each voice
// it makes is imported and put at the playhead; Clip > Isolate Voice points the selected clips at
// files holding only their media's voice; Timeline > Translate Captions and Colour Key Words work on
// the subtitle tracks.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QStatusBar>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "captions/caption_word_timing.h"
#include "export/ui/film_progress.h"
#include "media/file_fingerprint.h"
#include "media/media_import_queue.h"
#include "ml/cutout/media_paths.h"
#include "ml/ui/model_download.h"
#include "ml/voice/caption_translation_job.h"
#include "ml/voice/caption_translator.h"
#include "ml/voice/ui/translate_captions_dialog.h"
#include "ml/voice/ui/voice_from_text_dialog.h"
#include "ml/voice/voice_isolation_job.h"
#include "ml/voice/voice_isolator_files.h"
#include "model/document/project_document.h"
#include "model/ops/linked_clips.h"
#include "record/recording_files.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"
#include "ui/pending_import.h"
#include "ui/require_selection.h"
#include "ui/voice_caption_actions.h"

namespace kd {
namespace {

constexpr int kIsolatedMessageMs = 8000;
constexpr int kVoiceMessageMs = 8000;

// The setter and the translation run share this one static through the returned reference. It is
// empty until set, and the run then goes ahead without a hold.
std::function<void()>& translationHold() {
  static std::function<void()> hold;
  return hold;
}

// The isolated voice's file of a media item: "<base name> (voice) <8 characters of its key>.wav".
QString isolatedVoicePath(const QString& folder, const MediaItem& item) {
  // Takes what follows the last colon of the fingerprint. Without a colon lastIndexOf gives -1, so
  // the cut starts at 0 and keeps the whole text. An item with no fingerprint uses its id.
  const QString key = item.fingerprint.isEmpty() ? item.id : item.fingerprint.mid(item.fingerprint.lastIndexOf(':') + 1);
  // For talk.mp4 and a key of 0123456789 this gives "talk (voice) 01234567.wav". The two parts are
  // filled in separately, so a %1 in the media's own name is not replaced by the key. The same
  // item gives the same name again, which lets isolateVoice find a file made earlier.
  const QString name = kd::tr("%1 (voice)").arg(QFileInfo(item.path).completeBaseName()) +
                       QStringLiteral(" %1.wav").arg(sanitizeFileName(key).left(8));
  return QDir(folder).absoluteFilePath(name);
}

// The selected clips on audio tracks whose media has sound, with their media (each once).
void voiceClipsToIsolate(const Sequence& sequence, const Project& project, const QSet<QString>& selection,
                         QStringList& clipIds, QStringList& mediaIds) {
  // Collected first, so that the loop below can test by id whether a clip lies on an audio track.
  QSet<QString> audioClips;
  for (const Track& track : sequence.audioTracks)
    for (const Clip& clip : track.clips) audioClips.insert(clip.id);
  for (const QString& id : ops::clipsWithIds(sequence, selection)) {
    const Clip* clip = sequence.findClip(id);
    if (!clip || clip->kind != ClipKind::Media || !audioClips.contains(id)) continue;
    const MediaItem* item = project.findMedia(clip->mediaId);
    // Media that is missing or has no sound is passed over quietly. The caller only speaks up when
    // no clip is left.
    if (!item || item->missing || !item->info.hasAudio) continue;
    clipIds.append(id);
    // Two clips of one media item give two clip ids but one media id, so its voice is worked out
    // once and serves both.
    if (!mediaIds.contains(item->id)) mediaIds.append(item->id);
  }
}

// True when voice isolation is built in and its model is here, downloaded now when the user agrees.
bool readyToIsolateVoice(QWidget* parent) {
  // Checked before the model, so nobody is asked to download one that this build cannot use.
  if (!voiceIsolationAvailable()) {
    informUser(parent, MessageKind::Information, kd::tr("Isolate Voice is not in this copy"),
               kd::tr("This copy of Kadrelino was built without voice isolation."));
    return false;
  }
  if (!voiceModelInstalled()) {
    const QString detail = kd::tr("Isolate Voice needs a model of %1 MB, downloaded once from ").arg(voiceModelSizeMb()) +
                           voiceModelHostName() +
                           kd::tr(". After that it runs on this computer, without internet. Download it now?");
    if (!askUser(parent, MessageKind::Information, kd::tr("Download the voice model?"), detail, kd::tr("Download"),
                 kd::tr("Not Now")))
      return false;
    if (!downloadModelFiles(parent, voiceModelFiles(), voiceModelFolder(), kd::tr("Isolate Voice"),
                            kd::tr("Downloading the voice model...")))
      return false;
  }
  return true;
}

// The media's voice written to output behind a window-modal progress dialog; false when it failed
// (the reason shown) or was cancelled.
bool isolateVoiceToFile(QWidget* parent, const MediaItem& item, const QString& output) {
  // The worker writes progress and reads cancel while this thread does the reverse, hence atomics.
  // The error text is plain and is read here only after the job has finished.
  std::atomic<double> progress{0.0};
  std::atomic<uint8_t> cancel{0};
  QString error;
  QProgressDialog dialog(kd::tr("Taking the voice out of %1...").arg(item.name), kd::tr("Cancel"), 0, 1000, parent);
  useFilmProgressBar(&dialog);
  dialog.setWindowTitle(kd::tr("Isolate Voice"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(300);
  // The job holds references to this function's locals and arguments, so the function must not
  // return before the job ends. The loop below sees to that, also after a cancel.
  QFuture<bool> job = QtConcurrent::run(QThreadPool::globalInstance(), [&item, &progress, &cancel, &error, &output] {
    return isolateMediaVoice(item, &progress, &cancel, &error, output);
  });
  while (!job.isFinished()) {
    // Progress runs from 0 to 1 and the bar from 0 to 1000, so 0.25 shows as 250.
    dialog.setValue(int(progress.load() * 1000));
    // Cancelling only raises the flag. The loop goes on until the worker has noticed it and
    // returned.
    if (dialog.wasCanceled()) cancel.exchange(1);
    // Keeps the window painting and the Cancel button working. Other events are handled here too,
    // so the project may have changed when this function returns; callers look things up again.
    // The short sleep keeps the loop from taking a whole processor core.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  dialog.close();
  if (!job.result()) {
    // A cancel is the user's own choice and gets no message; a real failure shows the job's error.
    if (cancel.load() == 0) informUser(parent, MessageKind::Warning, kd::tr("The voice was not isolated"), error);
    return false;
  }
  return true;
}

// The media item of the isolated voice file: the project's own when it has one, else the file
// imported; empty (the reason shown) when it cannot be read.
QString isolatedVoiceMedia(QWidget* parent, ProjectDocument* document, const QString& output) {
  // Looking for the path first keeps a second run on the same media from adding the same file to
  // the library twice.
  QString existing;
  for (const MediaItem& media : document->project().media)
    if (mediaPathEquals(media, output)) {
      existing = media.id;
      break;
    }
  if (!existing.isEmpty()) return existing;
  ImportOutcome imported = checkImportFile(output);
  if (!imported.ok) {
    informUser(parent, MessageKind::Warning, kd::tr("The voice was not isolated"), imported.error);
    return QString();
  }
  // Set before the item is handed to the document, so that the mark goes in with it.
  imported.item.madeBy = QStringLiteral("voice_isolated");
  document->addMedia(imported.item);
  return imported.item.id;
}

// The models of every step of the translation, downloaded when the user agrees; false otherwise.
bool downloadTranslationModels(QWidget* parent, const TranslationDirection& direction) {
  // The size is asked for the whole direction, which may take several steps, so the user agrees
  // once for the full route.
  const QString detail = kd::tr("%1 needs %2 MB of models, downloaded once from ")
                             .arg(translationDirectionLabel(direction),
                                  QString::number(translationDownloadMegabytes(direction))) +
                         translationHostName() +
                         kd::tr(". After that it runs on this computer, without internet. Download now?");
  if (!askUser(parent, MessageKind::Information, kd::tr("Download the translation model?"), detail, kd::tr("Download"),
               kd::tr("Not Now")))
    return false;
  // Steps whose model is already here are skipped. The first download that does not succeed ends
  // the loop, since the translation needs the complete route.
  for (const TranslationDirection& step : translationRoute(direction)) {
    if (translationModelInstalled(step)) continue;
    if (!downloadModelFiles(parent, translationModelFiles(step), translationModelFolder(step),
                            kd::tr("Translate Captions"),
                            kd::tr("Downloading the model for %1...").arg(translationDirectionLabel(step))))
      return false;
  }
  return true;
}

// The translation run behind a window-modal progress dialog; false when it failed or was cancelled.
bool runTranslationWithProgress(QWidget* parent, CaptionTranslationRun& run) {
  // Works like isolateVoiceToFile, but progress, cancel, error and results live in the caller's
  // run object. That object must outlive the job, so this waits for the worker even after a
  // cancel. The caller tells a cancel from a failure by the run's cancel flag.
  QProgressDialog progress(kd::tr("Translating the captions..."), kd::tr("Cancel"), 0, 1000, parent);
  useFilmProgressBar(&progress);
  progress.setWindowTitle(kd::tr("Translate Captions"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  // Copied on this thread before the job starts, so the worker never reads the shared static.
  std::function<void()> hold = translationHold();
  QFuture<bool> job = QtConcurrent::run(QThreadPool::globalInstance(), [&run, hold] {
    if (hold) hold();
    return runCaptionTranslation(run);
  });
  while (!job.isFinished()) {
    progress.setValue(int(run.progress.load() * 1000));
    if (progress.wasCanceled()) run.cancel.exchange(true);
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  progress.close();
  return job.result();
}

// The status message after the captions were translated into the language.
QString translatedCaptionsMessage(const QString& language, int emptyGroups) {
  QString message =
      kd::tr("The captions are in %1 now, on a track of their own. The original track is hidden.").arg(language);
  // The sentence about empty results is added only when there are some, with singular or plural
  // wording chosen by the count.
  if (emptyGroups > 0)
    message += QLatin1Char(' ') + kd::trN("%1 sentence came back empty and has no captions.",
                                          "%1 sentences came back empty and have no captions.", emptyGroups)
                                      .arg(emptyGroups);
  return message;
}

}  // namespace

// The callbacks keep a reference to the window, so the actions must not be triggered after it is
// gone.
void registerVoiceCaptionActions(MainWindow& window) {
  window.addAction(QStringLiteral("clip.isolateVoice"), kd::tr("&Isolate Voice"), {}, [&window]() { window.isolateVoice(); },
                   kd::tr("Takes the voice of the selected clips out of noise, room sound and quiet music, on this "
                          "computer"));
  window.addAction(QStringLiteral("timeline.translateCaptions"), kd::tr("&Translate Captions..."), {},
                   [&window]() { window.translateCaptions(); },
                   kd::tr("Puts a subtitle track into another language, on this computer"));
  window.addAction(QStringLiteral("timeline.colourKeyWords"), kd::tr("Colour &Key Words"), {},
                   [&window]() { window.colourKeyWords(); },
                   kd::tr("Picks a key word in the captions, at most one every two seconds, and shows it in the key "
                          "colour"));
}

// Makes later translation runs call this function on their worker thread before they start
// translating. An empty function removes the hold.
void setCaptionTranslationHoldForTesting(std::function<void()> hold) { translationHold() = std::move(hold); }

// Returns an edit that points clips at other media and leaves their other fields alone. The ids
// and the map are captured by value, so it can run after the caller's own lists are gone. Clips no
// longer found, or whose media is not in the map, stay as they are.
std::function<bool(Sequence&)> replaceClipMedia(const QStringList& clipIds, const QHash<QString, QString>& mediaMap) {
  return [clipIds, mediaMap](Sequence& sequence) {
    for (const QString& id : clipIds) {
      Clip* clip = sequence.findClip(id);
      if (clip && !mediaMap.isEmpty() && mediaMap.contains(clip->mediaId)) clip->mediaId = mediaMap.value(clip->mediaId);
    }
    return true;
  };
}

// The window is made on first use and then kept, so later calls bring the same one to the front.
void MainWindow::showVoiceFromText() {
  if (!voiceFromText_) {
    voiceFromText_ = new VoiceFromTextDialog(document_, this);
    voiceFromText_->setObjectName(QStringLiteral("voiceFromText"));
    // Connected only when the window is made. Connecting on each call would import every finished
    // voice several times.
    connect(voiceFromText_, &VoiceFromTextDialog::voiceMade, this, &MainWindow::onVoiceMade);
  }
  voiceFromText_->show();
  voiceFromText_->raise();
  voiceFromText_->activateWindow();
}

// The file goes through the import queue, and the wish to place it is stored under the value that
// enqueue returns, for use when the import is done. The playhead is read now, so moving it during
// the import does not change the stored frame.
void MainWindow::onVoiceMade(const QString& path, bool fromClip) {
  PendingImport pending;
  pending.placement = true;
  pending.frame = std::max<qint64>(0, playheadFrame());
  pending.chooseTracks = true;
  pending.madeBy = fromClip ? QStringLiteral("voice_from_text_clip") : QStringLiteral("voice_from_text");
  pendingImports_.insert(importQueue()->enqueue({path}), pending);
}

// Isolates each media item once, then moves the chosen clips to the new files in a single edit at
// the end. A failure or cancel on the way returns before that edit, so no clip is switched, though
// voice files finished earlier stay in the library.
void MainWindow::isolateVoice() {
  const Sequence& sequence = document_->sequence();
  const Project& project = document_->project();
  QStringList clipIds;
  QStringList mediaIds;
  voiceClipsToIsolate(sequence, project, document_->selection(), clipIds, mediaIds);
  if (clipIds.isEmpty()) {
    requireSelection(this, kd::tr("Select a clip with sound first."));
    return;
  }
  if (!readyToIsolateVoice(this)) return;

  // Maps the id of the original media to the id of its isolated voice.
  QHash<QString, QString> mediaMap;
  for (const QString& mediaId : mediaIds) {
    // Looked up afresh in each round, because the round before ran the event loop and may have
    // added media. The item is then copied, since the worker reads it while the project can
    // change.
    const MediaItem* found = document_->project().findMedia(mediaId);
    if (!found) continue;
    const MediaItem item = *found;
    const QString folder = recordingsFolder(document_);
    QDir().mkpath(folder);
    const QString output = isolatedVoicePath(folder, item);
    // A file made earlier is reused, which saves the long job when the same media is isolated
    // again.
    if (!QFileInfo::exists(output) && !isolateVoiceToFile(this, item, output)) return;
    const QString isolatedId = isolatedVoiceMedia(this, document_, output);
    if (isolatedId.isEmpty()) return;
    mediaMap.insert(mediaId, isolatedId);
  }
  (void)document_->edit(kd::tr("Isolate Voice"), replaceClipMedia(clipIds, mediaMap));
  statusBar()->showMessage(kd::trN("The voice of %1 clip is isolated. Undo (Ctrl+Z) brings the original sound back.",
                                   "The voice of %1 clips is isolated. Undo (Ctrl+Z) brings the original sound back.",
                                   clipIds.size())
                               .arg(clipIds.size()),
                           kIsolatedMessageMs);
}

// Checks for captions first, then for the feature, and asks about models only once the direction
// is known. The translation works on a copy of the track, and the document changes only in the
// edit at the end.
void MainWindow::translateCaptions() {
  std::vector<TranslateCaptionsDialog::Track> offered;
  for (const SubtitleTrack& track : document_->sequence().subtitleTracks)
    if (!track.items.empty()) offered.push_back({track.id, track.name, track.language});
  if (offered.empty()) {
    informUser(this, MessageKind::Information, kd::tr("There are no captions to translate."),
               kd::tr("Make some first: Timeline \u203A Auto Captions, or add a subtitle track and type them."));
    return;
  }
  if (!CaptionTranslator::isAvailable()) {
    informUser(this, MessageKind::Information, kd::tr("Translation is not in this copy"),
               kd::tr("This copy of Kadrelino was built without translation."));
    return;
  }
  TranslationDirection direction;
  QString trackId;
  {
    // The choices are copied out because the dialog is destroyed at the end of this block, before
    // any download or progress dialog opens.
    TranslateCaptionsDialog dialog(offered, this);
    if (dialog.exec() != QDialog::Accepted) return;
    direction = dialog.direction();
    trackId = dialog.trackId();
  }
  if (translationRoute(direction).empty()) return;
  if (!translationRouteInstalled(direction) && !downloadTranslationModels(this, direction)) return;

  // The track is kept by its id: while the job runs, the project may change under the event loop.
  const Sequence& sequence = document_->sequence();
  // This pointer serves only to take the copy below. It is not used after the run, because a
  // change to the track list in the meantime could leave it dangling.
  const SubtitleTrack* chosen = nullptr;
  for (const SubtitleTrack& track : sequence.subtitleTracks)
    if (track.id == trackId) chosen = &track;
  if (!chosen) return;
  CaptionTranslationRun run;
  run.direction = direction;
  // The worker gets its own copy, so edits made while it runs cannot disturb what it reads.
  run.track = *chosen;
  run.rate = sequence.frameRate;
  if (!runTranslationWithProgress(this, run)) {
    if (!run.cancel.load()) informUser(this, MessageKind::Warning, kd::tr("The captions were not translated"), run.error);
    return;
  }
  const QString language = translationLanguageName(direction.to);
  bool found = false;
  // Events were handled during the run, so the track is searched for again by id before the result
  // is added beside it.
  for (const SubtitleTrack& track : document_->sequence().subtitleTracks) found = found || track.id == trackId;
  if (!found) {
    informUser(this, MessageKind::Warning, kd::tr("The captions were not translated"),
               kd::tr("The subtitle track was removed while it was being translated."));
    return;
  }
  // When the edit reports no change, the success message is left out.
  if (!document_->edit(kd::tr("Translate Captions"), addTranslatedTrack(trackId, language, direction, run.items)))
    return;
  statusBar()->showMessage(translatedCaptionsMessage(language, run.report.emptyGroups), kVoiceMessageMs);
}

// Unlocked tracks with at least one subtitle are needed, which matches the edit below: it skips
// locked tracks.
void MainWindow::colourKeyWords() {
  bool any = false;
  for (const SubtitleTrack& track : document_->sequence().subtitleTracks) any = any || (!track.locked && !track.items.empty());
  if (!any) {
    informUser(this, MessageKind::Information, kd::tr("There are no captions to colour."),
               kd::tr("Make some first: Timeline \u203A Auto Captions, or add a subtitle track and type them."));
    return;
  }
  QStringList listed;
  // Empty parts are dropped, so "Paris,,Rome" gives two words and an empty setting gives an empty
  // list.
  for (const QString& part : speechWordsSetting().split(QLatin1Char(',')))
    if (!part.isEmpty()) listed.append(part);
  int count = 0;
  (void)document_->edit(kd::tr("Colour Key Words"), [&listed, &count](Sequence& edited) {
    // Converted before dividing to keep the fraction: 30000 over 1001 gives about 29.97, where
    // whole-number division would give 29.
    const double fps = double(edited.frameRate.num) / double(edited.frameRate.den);
    for (SubtitleTrack& track : edited.subtitleTracks) {
      if (track.locked) continue;
      chooseKeyWords(track.items, listed, fps);
      // Counts the key words that the items hold after choosing, so the message gives the total
      // now coloured on unlocked tracks, not just the newly added ones.
      for (const SubtitleItem& item : track.items) count += int(item.key.size());
    }
    return true;
  });
  // Reads the count after the edit has filled it by reference. Zero gets its own text, which says
  // what kinds of words were looked for.
  statusBar()->showMessage(
      count > 0 ? kd::trN("%1 key word is coloured. Change them in a subtitle's inspector.",
                          "%1 key words are coloured. Change them in a subtitle's inspector.", count)
                      .arg(count)
                : kd::tr("No word in the captions stands out: no number, name or word you listed."),
      kVoiceMessageMs);
}

}  // namespace kd
