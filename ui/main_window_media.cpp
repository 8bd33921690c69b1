// The window's media commands: choosing a part of a file for the timeline, repairing missing files,
// bringing numbered pictures in as one video, making and deleting proxies, and marking older 10-bit
// videos of an opened project as HDR.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStatusBar>

#include "app/core/translation.h"
#include "media/media_import_queue.h"
#include "media/media_probe.h"
#include "media/proxy_manager.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "ui/kit/message_box.h"
#include "ui/library/choose_part_dialog.h"
#include "ui/library/image_sequence_dialog.h"
#include "ui/library/media_bin_panel.h"
#include "ui/library/missing_media_dialog.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"

namespace kd {

using window::kCommandMessageMs;

namespace {

constexpr int kStartedMessageMs = 6000;
constexpr int kRefusedMessageMs = 8000;
constexpr int kSequenceMessageMs = 10000;

// "<name>_<height>p.mp4", the names the proxy manager gives; the case of the suffix may differ.
bool looksLikeProxyName(const QString& fileName) {
  static const QRegularExpression pattern(QStringLiteral("^.+_\\d+p\\.mp4$"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(fileName).hasMatch();
}

// The proxy path from the project may be deleted only when it is a regular file (not a link) lying
// directly in the proxy folder, both compared after resolving links, case-sensitively.
bool mayDeleteProxy(const QString& proxyPath, const QString& proxyFolder) {
  const QFileInfo file(proxyPath);
  if (file.isSymLink() || !file.isFile() || !looksLikeProxyName(file.fileName())) return false;
  const QString folder = QFileInfo(proxyFolder).canonicalFilePath();
  const QString parent = QFileInfo(file.canonicalFilePath()).absolutePath();
  return !folder.isEmpty() && parent == folder;
}

}  // namespace

void MainWindow::choosePart(const QString& mediaId) {
  const std::optional<std::pair<qint64, qint64>> part =
      choosePartOf(this, document_->project().findMedia(mediaId), playback_);
  if (part) addPartAtPlayhead(mediaId, part->first, part->second);
}

void MainWindow::addPartAtPlayhead(const QString& mediaId, qint64 beginUs, qint64 endUs) {
  // The dialog never hands over less than one frame; a caller that does gets nothing placed.
  if (beginUs < 0 || endUs <= beginUs) return;
  placeAtPlayhead({mediaId}, std::make_pair(beginUs, endUs));
}

bool MainWindow::showMissingMedia() {
  if (showMissingMediaDialog(document_, this)) return true;
  statusBar()->showMessage(kd::tr("All project media is online."), kCommandMessageMs);
  return false;
}

bool MainWindow::finishImageSequenceImport(const QString& firstPicturePath, const FrameRate& rate) {
  const ImportOutcome outcome = checkImportFile(firstPicturePath, &rate);
  if (!outcome.ok || !outcome.item.imageSequence) {
    informUser(this, MessageKind::Warning, kd::tr("That is not an image sequence"),
               outcome.ok ? kd::tr("%1 starts no numbered sequence of pictures.").arg(QFileInfo(firstPicturePath).fileName())
                          : outcome.error);
    return false;
  }
  document_->addMedia(outcome.item);
  const qint64 durationUs = outcome.item.info.durationUs;
  statusBar()->showMessage(kd::tr("%1 pictures imported as one video: %2 long at %3 fps.")
                               .arg(QString::number(microsecondsToFrames(rate, durationUs)),
                                    formatDuration(durationUs), frameRateLabel(rate)),
                           kSequenceMessageMs);
  return true;
}

void MainWindow::createProxies(const QStringList& mediaIds, int height) {
  qint64 started = 0;
  QStringList refusals;
  for (const QString& id : mediaIds) {
    const MediaItem* item = document_->project().findMedia(id);
    if (!item) continue;
    QString error;
    if (proxyManager_->request(*item, height, &error))
      ++started;
    else if (!error.isEmpty())
      refusals.append(error);
  }
  if (started > 0)
    statusBar()->showMessage(kd::trN("Creating %1 proxy file in the background. You can keep editing.",
                                     "Creating %1 proxy files in the background. You can keep editing.", started)
                                 .arg(started),
                             kStartedMessageMs);
  // A refusal says more than the count of what started, so it takes the place of that message.
  if (!refusals.isEmpty())
    statusBar()->showMessage(refusals.size() == 1 ? refusals.first()
                                                  : refusals.first() + kd::tr(" (+%1 more)").arg(refusals.size() - 1),
                             kRefusedMessageMs);
  refreshPreviewStatus();
}

void MainWindow::deleteProxies(const QStringList& mediaIds) {
  const QString folder = proxyManager_->proxyFolder();
  QStringList files;
  for (const QString& id : mediaIds) {
    const MediaItem* item = document_->project().findMedia(id);
    if (!item || item->proxyPath.isEmpty()) continue;
    proxyManager_->cancel(id);
    const QString proxy = QDir::cleanPath(QFileInfo(item->proxyPath).absoluteFilePath());
    // The path comes from project.json: a file elsewhere only stops being used.
    if (mayDeleteProxy(proxy, folder)) files.append(proxy);
    document_->setMediaProxy(id, QString(), 0);
  }
  if (!files.isEmpty()) {
    playback_->releaseDecoders();
    QStringList kept;
    for (const QString& file : files)
      if (!QFile::remove(file) && QFileInfo::exists(file)) kept.append(QDir::toNativeSeparators(file));
    if (!kept.isEmpty())
      statusBar()->showMessage(
          kd::tr("Could not delete %1 (in use by another program?).").arg(kept.join(kd::tr(", "))), kRefusedMessageMs);
    playback_->refresh();
  }
  refreshPreviewStatus();
}

QStringList MainWindow::checkHdrMedia() {
  QStringList flagged;
  for (const MediaItem& item : document_->project().media) {
    if (item.info.type != MediaType::Video || item.missing || item.imageSequence || item.info.hdr) continue;
    // Only 10-bit pictures can carry HDR; the probe decides from the stream's transfer.
    if (!item.info.pixelFormat.contains(QLatin1String("10"))) continue;
    const ProbeResult probe = probeMedia(item.path);
    if (probe.ok && probe.info.hdr) flagged.append(item.id);
  }
  if (!flagged.isEmpty()) document_->flagMedia(flagged);
  return flagged;
}

void MainWindow::importImageSequence() {
  if (const auto chosen = chooseImageSequence(this, document_->sequence().frameRate))
    (void)finishImageSequenceImport(chosen->first, chosen->second);
}

}  // namespace kd
