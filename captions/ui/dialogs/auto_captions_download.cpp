// The speech model download of the auto captions dialog: the download button's toggle, starting the
// verified download of the chosen model, its progress, and the message of its end.

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>

#include "app/core/translation.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "export/ui/film_progress.h"
#include "ml/speech/speech_models.h"
#include "ml/verified_download.h"

namespace kd {

void AutoCaptionsDialog::toggleModelDownload() {
  if (isDownloading())
    download_->cancel();
  else
    startModelDownload();
}

void AutoCaptionsDialog::startModelDownload() {
  const SpeechModel* row = findSpeechModel(modelBox_->currentData().toString());
  if (!row) return;
  // A row without its pinned address, digest and size can never be verified, so it is never fetched.
  if (row->url.isEmpty() || row->sha256.size() != 64 || row->bytes <= 0) {
    statusLabel_->setText(kd::tr("This version of Kadrelino cannot download this speech model."));
    return;
  }
  const QString folder = modelsFolder();
  if (!network_) network_ = new QNetworkAccessManager(this);
  delete download_;
  download_ = new VerifiedDownload(network_, this);
  if (!download_->start(QUrl(row->url), QDir(folder).filePath(row->fileName), row->sha256.toLatin1(),
                        row->bytes)) {
    delete download_;
    download_ = nullptr;
    statusLabel_->setText(kd::tr("Cannot write to %1.").arg(QDir::toNativeSeparators(folder)));
    return;
  }
  downloadDigest_ = row->sha256;
  connect(download_, &VerifiedDownload::progress, this, [this](qint64 received, qint64 total) {
    if (total > 0) progress_->setProgress(double(received) / double(total));
    statusLabel_->setText(kd::tr("Downloading speech model: %1 of %2 MB")
                              .arg(received / 1000000)
                              .arg(total > 0 ? QString::number(total / 1000000) : QStringLiteral("?")));
  });
  connect(download_, &VerifiedDownload::finished, this, &AutoCaptionsDialog::downloadEnded);
  downloadButton_->setText(kd::tr("Cancel download"));
  setBusy(false, kd::tr("Starting download..."));
  progress_->setProgress(0);
  progress_->show();
}

void AutoCaptionsDialog::downloadEnded(DownloadOutcome outcome, const QString& detail) {
  const QString path = download_ ? download_->targetPath() : QString();
  if (download_) download_->deleteLater();
  download_ = nullptr;
  switch (outcome) {
    case DownloadOutcome::Installed:
      // The bytes were hashed as they arrived: the file needs no second reading.
      rememberVerifiedSpeechModel(path, downloadDigest_);
      setBusy(false, kd::tr("Speech model installed."));
      break;
    case DownloadOutcome::SaveFailed:
      setBusy(false, kd::tr("The speech model could not be saved: %1").arg(detail));
      break;
    case DownloadOutcome::Cancelled:
      setBusy(false, kd::tr("Download cancelled."));
      break;
    case DownloadOutcome::Damaged:
      setBusy(false, kd::tr("The download was damaged (checksum mismatch). Please try again."));
      break;
    case DownloadOutcome::Failed:
    case DownloadOutcome::CannotWrite:
      setBusy(false, kd::tr("Download failed: %1").arg(detail));
      break;
  }
}

}  // namespace kd
