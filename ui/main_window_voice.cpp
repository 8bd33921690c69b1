// Voice in the window: File > Voice from Text opens the one window of it, and each voice it makes is
// imported and put at the playhead; Clip > Isolate Voice points the selected clips at files holding
// only their media's voice.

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

#include "app/core/translation.h"
#include "export/ui/film_progress.h"
#include "media/file_fingerprint.h"
#include "media/media_import_queue.h"
#include "ml/cutout/media_paths.h"
#include "ml/ui/model_download.h"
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

// The isolated voice's file of a media item: "<base name> (voice) <8 characters of its key>.wav".
QString isolatedVoicePath(const QString& folder, const MediaItem& item) {
  const QString key = item.fingerprint.isEmpty() ? item.id : item.fingerprint.mid(item.fingerprint.lastIndexOf(':') + 1);
  const QString name = kd::tr("%1 (voice)").arg(QFileInfo(item.path).completeBaseName()) +
                       QStringLiteral(" %1.wav").arg(sanitizeFileName(key).left(8));
  return QDir(folder).absoluteFilePath(name);
}

}  // namespace

void registerVoiceCaptionActions(MainWindow& window) {
  window.addAction(QStringLiteral("clip.isolateVoice"), kd::tr("&Isolate Voice"), {}, [&window]() { window.isolateVoice(); },
                   kd::tr("Takes the voice of the selected clips out of noise, room sound and quiet music, on this "
                          "computer"));
}

std::function<bool(Sequence&)> replaceClipMedia(const QStringList& clipIds, const QHash<QString, QString>& mediaMap) {
  return [clipIds, mediaMap](Sequence& sequence) {
    for (const QString& id : clipIds) {
      Clip* clip = sequence.findClip(id);
      if (clip && !mediaMap.isEmpty() && mediaMap.contains(clip->mediaId)) clip->mediaId = mediaMap.value(clip->mediaId);
    }
    return true;
  };
}

void MainWindow::showVoiceFromText() {
  if (!voiceFromText_) {
    voiceFromText_ = new VoiceFromTextDialog(document_, this);
    voiceFromText_->setObjectName(QStringLiteral("voiceFromText"));
    connect(voiceFromText_, &VoiceFromTextDialog::voiceMade, this, &MainWindow::onVoiceMade);
  }
  voiceFromText_->show();
  voiceFromText_->raise();
  voiceFromText_->activateWindow();
}

void MainWindow::onVoiceMade(const QString& path, bool fromClip) {
  PendingImport pending;
  pending.placement = true;
  pending.frame = std::max<qint64>(0, playheadFrame());
  pending.chooseTracks = true;
  pending.madeBy = fromClip ? QStringLiteral("voice_from_text_clip") : QStringLiteral("voice_from_text");
  pendingImports_.insert(importQueue()->enqueue({path}), pending);
}

void MainWindow::isolateVoice() {
  const Sequence& sequence = document_->sequence();
  const Project& project = document_->project();
  QSet<QString> audioClips;
  for (const Track& track : sequence.audioTracks)
    for (const Clip& clip : track.clips) audioClips.insert(clip.id);
  QStringList clipIds;
  QStringList mediaIds;
  for (const QString& id : ops::clipsWithIds(sequence, document_->selection())) {
    const Clip* clip = sequence.findClip(id);
    if (!clip || clip->kind != ClipKind::Media || !audioClips.contains(id)) continue;
    const MediaItem* item = project.findMedia(clip->mediaId);
    if (!item || item->missing || !item->info.hasAudio) continue;
    clipIds.append(id);
    if (!mediaIds.contains(item->id)) mediaIds.append(item->id);
  }
  if (clipIds.isEmpty()) {
    requireSelection(this, kd::tr("Select a clip with sound first."));
    return;
  }
  if (!voiceIsolationAvailable()) {
    informUser(this, MessageKind::Information, kd::tr("Isolate Voice is not in this copy"),
               kd::tr("This copy of Kadrelino was built without voice isolation."));
    return;
  }
  if (!voiceModelInstalled()) {
    const QString detail = kd::tr("Isolate Voice needs a model of %1 MB, downloaded once from ").arg(voiceModelSizeMb()) +
                           voiceModelHostName() +
                           kd::tr(". After that it runs on this computer, without internet. Download it now?");
    if (!askUser(this, MessageKind::Information, kd::tr("Download the voice model?"), detail, kd::tr("Download"),
                 kd::tr("Not Now")))
      return;
    if (!downloadModelFiles(this, voiceModelFiles(), voiceModelFolder(), kd::tr("Isolate Voice"),
                            kd::tr("Downloading the voice model...")))
      return;
  }

  QHash<QString, QString> mediaMap;
  for (const QString& mediaId : mediaIds) {
    const MediaItem* found = document_->project().findMedia(mediaId);
    if (!found) continue;
    const MediaItem item = *found;
    const QString folder = recordingsFolder(document_);
    QDir().mkpath(folder);
    const QString output = isolatedVoicePath(folder, item);
    if (!QFileInfo::exists(output)) {
      std::atomic<double> progress{0.0};
      std::atomic<uint8_t> cancel{0};
      QString error;
      QProgressDialog dialog(kd::tr("Taking the voice out of %1...").arg(item.name), kd::tr("Cancel"), 0, 1000, this);
      useFilmProgressBar(&dialog);
      dialog.setWindowTitle(kd::tr("Isolate Voice"));
      dialog.setWindowModality(Qt::WindowModal);
      dialog.setMinimumDuration(300);
      QFuture<bool> job = QtConcurrent::run(QThreadPool::globalInstance(), [&item, &progress, &cancel, &error, &output] {
        return isolateMediaVoice(item, &progress, &cancel, &error, output);
      });
      while (!job.isFinished()) {
        dialog.setValue(int(progress.load() * 1000));
        if (dialog.wasCanceled()) cancel.exchange(1);
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
      }
      dialog.close();
      if (!job.result()) {
        if (cancel.load() == 0) informUser(this, MessageKind::Warning, kd::tr("The voice was not isolated"), error);
        return;
      }
    }
    QString existing;
    for (const MediaItem& media : document_->project().media)
      if (mediaPathEquals(media, output)) {
        existing = media.id;
        break;
      }
    if (!existing.isEmpty()) {
      mediaMap.insert(mediaId, existing);
      continue;
    }
    ImportOutcome imported = checkImportFile(output);
    if (!imported.ok) {
      informUser(this, MessageKind::Warning, kd::tr("The voice was not isolated"), imported.error);
      return;
    }
    imported.item.madeBy = QStringLiteral("voice_isolated");
    document_->addMedia(imported.item);
    mediaMap.insert(mediaId, imported.item.id);
  }
  (void)document_->edit(kd::tr("Isolate Voice"), replaceClipMedia(clipIds, mediaMap));
  statusBar()->showMessage(kd::trN("The voice of %1 clip is isolated. Undo (Ctrl+Z) brings the original sound back.",
                                   "The voice of %1 clips is isolated. Undo (Ctrl+Z) brings the original sound back.",
                                   clipIds.size())
                               .arg(clipIds.size()),
                           kIsolatedMessageMs);
}

}  // namespace kd
