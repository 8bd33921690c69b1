// Importing media: the import dialog, the batches the window starts, what it does with every file
// the queue reports and with the end of a batch, and files dropped on the window.

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "media/media_import_queue.h"
#include "media/media_probe.h"
#include "media/proxy_manager.h"
#include "ui/library/media_bin_panel.h"
#include "model/document/project_document.h"
#include "model/ops/place_media.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"
#include "ui/kit/message_box.h"
#include "ui/kit/file_dialogs.h"
#include "ui/tutorial/sample_clip.h"
#include "ui/tutorial/sample_picker.h"
#include "ui/tutorial/tutorial.h"

namespace kd {

using window::kResultMessageMs;

namespace {

// Paths from the import dialog and from a drop meet in importFiles(), which queues them and keeps
// a PendingImport under the batch number. onFileImported() adds each good file to the project, or
// finds the item already there, and notes ids and errors in that record. onImportBatchFinished()
// takes the record out and acts on it: summary, proxies, clips on the timeline, list of failures.
// Items must therefore be in the project before placement, because placeImportedClips() looks them
// up by id.
const QString kLastImportDirKey = QStringLiteral("lastImportDir");

// Local files and folders among dropped URLs; anything else (web addresses) is left out.
QStringList localPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  return paths;
}

}  // namespace

void MainWindow::importMediaDialog() {
  // At the tour's first step a user without a video at hand can take the sample clip.
  if (tutorial_ && tutorial_->state() == TutorialState::Step && tutorial_->step() == 0) {
    SamplePicker picker(this);
    picker.exec();
    // Choice 0 ends the import and 1 writes the sample clip; another value falls through to the
    // ordinary file dialog.
    if (picker.choice() == 0) return;
    if (picker.choice() == 1) {
      QString error;
      const QString path = writeSampleClip(&error);
      if (path.isEmpty())
        informUser(this, MessageKind::Warning, kd::tr("The sample clip could not be made"), error);
      else
        importFiles({path});
      return;
    }
  }
  QStringList patterns;
  for (const QString& extension : mediaFileExtensions()) patterns.append(QStringLiteral("*.") + extension);
  const QString filter = kd::tr("Media files (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
  const QStringList chosen =
      askOpenFileNames(this, kd::tr("Import Media"), QSettings().value(kLastImportDirKey).toString(), filter);
  if (chosen.isEmpty()) return;
  // Stored only after a choice was made, so cancelling keeps the remembered folder. With several
  // files, the first one decides.
  QSettings().setValue(kLastImportDirKey, QFileInfo(chosen.first()).absolutePath());
  importFiles(chosen);
}

void MainWindow::importFiles(const QStringList& paths, bool placement, qint64 frame, int videoTrack,
                             int audioTrack) {
  // Folders are walked for media files; a file named directly is tried whatever its name, and the
  // probe decides.
  const QStringList files = expandImportPaths(paths);
  if (files.isEmpty()) {
    statusBar()->showMessage(kd::tr("No importable media files were found."), kResultMessageMs);
    return;
  }
  PendingImport pending;
  pending.placement = placement;
  // A negative position is moved to the start of the timeline: -1 becomes 0.
  pending.frame = std::max<qint64>(0, frame);
  pending.videoTrack = videoTrack;
  pending.audioTrack = audioTrack;
  // The batch number returned by enqueue() is the key under which the later reports find these
  // placement wishes.
  pendingImports_.insert(importQueue_->enqueue(files), pending);
}

void MainWindow::onFileImported(int batch, const ImportOutcome& outcome) {
  auto found = pendingImports_.find(batch);
  PendingImport scratch;
  // A batch without a record writes into the scratch one: its files still join the project, but
  // their ids and errors are dropped on return.
  PendingImport& pending = found != pendingImports_.end() ? found.value() : scratch;
  if (!outcome.ok) {
    qWarning("import failed: %s", qUtf8Printable(outcome.error));
    pending.failures.append(outcome.error);
    return;
  }
  const Project& project = document_->project();
  // The fingerprint recognises a known file at another path. The loop below catches the other
  // case, an item at the same path whose fingerprint differs.
  const MediaItem* existing = project.findMediaByFingerprint(outcome.item.fingerprint);
  if (!existing)
    for (const MediaItem& item : project.media)
      if (QFileInfo(item.path) == QFileInfo(outcome.item.path)) existing = &item;
  if (existing) {
    // Copied, because existing points into the media list that the edit below works on.
    const QString id = existing->id;
    if (existing->missing) {
      // The offline item is found again at the imported file's place.
      const QString path = outcome.item.path;
      (void)document_->editMedia(kd::tr("Relink Media"), [&](std::vector<MediaItem>& media) {
        for (MediaItem& item : media) {
          if (item.id != id) continue;
          item.path = path;
          item.missing = false;
          return true;
        }
        return false;
      });
    }
    // Known items go into mediaIds too, so importing a file a second time can still place it on
    // the timeline. alreadyPresent keeps them out of the count of new files.
    pending.mediaIds.append(id);
    pending.alreadyPresent.append(id);
    return;
  }
  MediaItem item = outcome.item;
  if (!pending.madeBy.isEmpty()) item.madeBy = pending.madeBy;
  document_->addMedia(item);
  pending.mediaIds.append(item.id);
}

void MainWindow::onImportBatchFinished(int batch, int imported, int failed) {
  // take() also removes the record, so the map does not grow with each batch.
  const PendingImport pending = pendingImports_.take(batch);
  // Files already in the project are subtracted: 5 imported with 2 of them known and 1 failure
  // read "Imported 3 files, 2 already in project, 1 failed."
  const qint64 count = imported - qint64(pending.alreadyPresent.size());
  QString line = count == 1 ? kd::tr("Imported 1 file") : kd::tr("Imported %1 files").arg(count);
  if (!pending.alreadyPresent.isEmpty())
    line += kd::tr(", %1 already in project").arg(pending.alreadyPresent.size());
  if (failed > 0) line += kd::tr(", %1 failed").arg(failed);
  line += QLatin1Char('.');
  Log::user(line);

  QStringList heavy;
  for (const QString& id : pending.mediaIds) {
    const MediaItem* item = document_->project().findMedia(id);
    // The batch may contain items that were in the project before, so those with a proxy, or with
    // one being made, are passed over.
    if (item && item->proxyPath.isEmpty() && !proxyManager_->isGenerating(id) && ProxyManager::needsProxy(*item))
      heavy.append(id);
  }
  if (!heavy.isEmpty()) mediaBin_->suggestProxies(heavy);

  if (!pending.placeholderClipId.isEmpty()) fillPlaceholderFromImport(pending);
  if (pending.placement && !pending.mediaIds.isEmpty()) {
    // All clips go in through one edit() call. Their ids are collected here, since the selection
    // can only be set after the edit has put the clips in the sequence.
    QStringList clipIds;
    QString message;
    (void)document_->edit(pending.mediaIds.size() == 1 ? kd::tr("Add Clip") : kd::tr("Add Clips"),
                    [&](Sequence& sequence) { return placeImportedClips(sequence, pending, &clipIds, &message); });
    if (!clipIds.isEmpty()) document_->setSelection(QSet<QString>(clipIds.begin(), clipIds.end()));
    if (!message.isEmpty()) statusBar()->showMessage(message, kResultMessageMs);
  }

  // Comes last because the box blocks until it is closed; by then the good files are placed. It
  // shows the first error, with all of them in the details.
  if (!pending.failures.isEmpty()) {
    const qint64 failures = pending.failures.size();
    QMessageBox* box = createMessageBox(
        this, MessageKind::Warning,
        failures == 1 ? kd::tr("1 file could not be imported.") : kd::tr("%1 files could not be imported.").arg(failures),
        pending.failures.first());
    box->setObjectName(QStringLiteral("importFailures"));
    box->setDetailedText(pending.failures.join(QLatin1Char('\n')));
    box->setStandardButtons(QMessageBox::Ok);
    execMessageBox(*box);
    delete box;
  }
}

// Lays the items end to end from pending.frame in the order of mediaIds, appending the new ids to
// clipIds. Returns false when nothing was placed. Of several errors, message keeps the last.
bool MainWindow::placeImportedClips(Sequence& sequence, const PendingImport& pending, QStringList* clipIds,
                                    QString* message) const {
  qint64 start = pending.frame;
  const MediaItem* companion = nullptr;
  QString firstVideoClip;
  for (const QString& id : pending.mediaIds) {
    const MediaItem* item = document_->project().findMedia(id);
    if (!item) continue;
    if (!pending.companionPath.isEmpty() &&
        QFileInfo(item->path).absoluteFilePath() == QFileInfo(pending.companionPath).absoluteFilePath()) {
      // Held back until the loop is over, since it is laid over a video clip and may come before
      // that clip in the list.
      companion = item;
      continue;
    }
    QString error;
    const qint64 length = item->defaultClipLength(sequence.frameRate);
    int videoTrack = pending.videoTrack;
    int audioTrack = pending.audioTrack;
    if (pending.chooseTracks) {
      // At least one frame is asked for, so the range is not empty: start 100 with length 0 looks
      // at 100 to 101, with length 50 at 100 to 150.
      const qint64 end = start + std::max<qint64>(1, length);
      // Asked again for each item, because clips placed in earlier rounds may now occupy a track.
      if (item->info.hasVideo) videoTrack = sequence.freeTracksFor(0, 0, 1, start, end);
      if (item->info.hasAudio) audioTrack = sequence.freeTracksFor(1, 0, 1, start, end);
    }
    const QStringList made =
        ops::placeMedia(sequence, *item, start, videoTrack, audioTrack, &error, ops::kPlaceOverwrite);
    // start does not move on after a failure, so the next item takes this place and no hole is
    // left.
    if (made.isEmpty()) {
      if (!error.isEmpty()) *message = error;
      continue;
    }
    applyTakeAdjustments(sequence, made, pending);
    // Placing an item can make several clips, sound among them. The first one found on a video
    // track is remembered as the clip the companion goes over.
    for (const QString& madeId : made) {
      if (!firstVideoClip.isEmpty()) break;
      for (const Track& track : sequence.videoTracks)
        for (const Clip& clip : track.clips)
          if (clip.id == madeId) firstVideoClip = madeId;
    }
    *clipIds += made;
    // From 100, items of 50 and 30 frames start at 100 and 150, and a third would start at 180.
    start += length;
  }
  if (companion && !firstVideoClip.isEmpty()) {
    QString error;
    const QString camera = placeCameraOverScreen(sequence, document_->project().media, *companion, firstVideoClip,
                                                 pending.companionSkipUs, &error);
    if (camera.isEmpty())
      *message = error;
    else
      clipIds->append(camera);
  }
  return !clipIds->isEmpty();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends no drop for a drag that was not accepted here, so drags without local files are
  // turned away at the window's edge.
  if (!localPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = localPaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  showLibraryPage(QStringLiteral("media"));  // where the imported files will show
  importFiles(paths);
}

}  // namespace kd
