#include "ml/ui/model_download.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QProgressDialog>
#include <QUrl>

#include "app/core/translation.h"
#include "export/ui/film_progress.h"
#include "ml/verified_download.h"
#include "ui/kit/message_box.h"

namespace kd {
namespace {

void reportNotSaved(QWidget* parent, const QString& why) {
  informUser(parent, MessageKind::Warning, kd::tr("The model could not be saved"),
             kd::tr("Cannot write the model: %1").arg(why));
}

void reportNotDownloaded(QWidget* parent, const QString& why) {
  informUser(parent, MessageKind::Warning, kd::tr("The model was not downloaded"),
             kd::tr("The model could not be downloaded: %1").arg(why));
}

// False, with the reason shown, when a file lacks its pinned address, digest or size.
bool allModelFilesPinned(QWidget* parent, const std::vector<const ModelFile*>& needed) {
  for (const ModelFile* file : needed) {
    if (file->url.isEmpty() || file->sha256.size() != 64 || file->size <= 0) {
      reportNotDownloaded(parent, kd::tr("%1 has no pinned download address in this version.").arg(file->name));
      return false;
    }
  }
  return true;
}

// Runs the started download to its end, the dialog showing the bytes of every file so far out of
// total; its Cancel cancels it.
DownloadOutcome awaitDownload(VerifiedDownload& download, QProgressDialog& dialog, qint64 finished, qint64 total,
                              QString* detail) {
  QEventLoop loop;
  DownloadOutcome outcome = DownloadOutcome::Failed;
  // The connections reach this call's locals: they end with it, though the download lives on.
  const QMetaObject::Connection progress =
      QObject::connect(&download, &VerifiedDownload::progress, &dialog, [&](qint64 received, qint64) {
        const qint64 done = finished + received;
        dialog.setValue(static_cast<int>(total > 1 ? done * 1000 / total : done));
      });
  const QMetaObject::Connection ended =
      QObject::connect(&download, &VerifiedDownload::finished, &loop, [&](DownloadOutcome how, const QString& why) {
        outcome = how;
        *detail = why;
        loop.quit();
      });
  const QMetaObject::Connection cancel =
      QObject::connect(&dialog, &QProgressDialog::canceled, &download, &VerifiedDownload::cancel);
  loop.exec();
  QObject::disconnect(cancel);
  QObject::disconnect(progress);
  QObject::disconnect(ended);
  return outcome;
}

// What went wrong, told the user (a cancel needs no words).
void reportFailedDownload(QWidget* parent, DownloadOutcome outcome, const QString& detail) {
  switch (outcome) {
    case DownloadOutcome::Installed:
    case DownloadOutcome::Cancelled:
      return;
    case DownloadOutcome::Damaged:
      informUser(parent, MessageKind::Warning, kd::tr("The model was not downloaded"),
                 kd::tr("The download was damaged (checksum mismatch). Please try again."));
      return;
    case DownloadOutcome::Failed:
      reportNotDownloaded(parent, detail);
      return;
    case DownloadOutcome::SaveFailed:
    case DownloadOutcome::CannotWrite:
      reportNotSaved(parent, detail);
      return;
  }
}

}  // namespace

bool downloadModelFiles(QWidget* parent, const std::vector<ModelFile>& files, const QString& folder,
                        const QString& windowTitle, const QString& labelText) {
  QDir().mkpath(folder);
  std::vector<const ModelFile*> needed;
  qint64 total = 0;
  for (const ModelFile& file : files) {
    if (modelFilePresent(folder, file)) continue;
    needed.push_back(&file);
    total += file.size;
  }
  if (needed.empty()) return true;
  // A file without a pinned address and digest could be anything: it is never fetched.
  if (!allModelFilesPinned(parent, needed)) return false;

  QProgressDialog dialog(labelText, kd::tr("Cancel"), 0, 1000, parent);
  useFilmProgressBar(&dialog);
  dialog.setRange(0, 1000);  // the new bar brings a range of its own
  dialog.setWindowTitle(windowTitle);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(0);
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  dialog.setValue(0);
  QNetworkAccessManager network;

  qint64 finished = 0;
  for (const ModelFile* file : needed) {
    VerifiedDownload download(&network);
    const QString target = QDir(folder).filePath(file->name);
    if (!download.start(QUrl(file->url, QUrl::TolerantMode), target, file->sha256.toLatin1(), file->size)) {
      dialog.close();
      reportNotSaved(parent, download.startError());
      return false;
    }
    QString detail;
    const DownloadOutcome outcome = awaitDownload(download, dialog, finished, total, &detail);
    if (outcome != DownloadOutcome::Installed) {
      dialog.close();
      reportFailedDownload(parent, outcome, detail);
      return false;
    }
    finished += file->size;
  }
  dialog.close();
  return true;
}

}  // namespace kd
