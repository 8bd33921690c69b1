#include "ml/verified_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "app/core/translation.h"
#include "ml/model_files.h"

namespace kd {
namespace {

constexpr int kStallTimeoutMs = 30000;
int stallTimeoutMs = kStallTimeoutMs;

}  // namespace

VerifiedDownload::VerifiedDownload(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), network_(network) {
  stallTimer_.setSingleShot(true);
  connect(&stallTimer_, &QTimer::timeout, this, &VerifiedDownload::stalled);
}

VerifiedDownload::~VerifiedDownload() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
  if (file_) file_->cancelWriting();  // the save file's destructor then removes its temporary file
}

void VerifiedDownload::setStallTimeoutMsForTesting(int milliseconds) {
  stallTimeoutMs = milliseconds > 0 ? milliseconds : kStallTimeoutMs;
}

bool VerifiedDownload::start(const QUrl& address, const QString& targetPath, const QByteArray& sha256Hex,
                             qint64 bytes) {
  if (reply_) return false;
  target_ = targetPath;
  file_ = std::make_unique<QSaveFile>(targetPath);
  startError_.clear();
  if (!file_->open(QIODevice::WriteOnly)) {
    startError_ = file_->errorString();
    file_.reset();
    return false;
  }
  expectedDigest_ = sha256Hex;  // compared exactly: an upper-case digest never matches
  expectedBytes_ = bytes;
  received_ = 0;
  hash_.reset();
  cancelled_ = false;
  stalled_ = false;

  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  reply_ = network_->get(request);
  connect(reply_, &QNetworkReply::readyRead, this, &VerifiedDownload::take);
  connect(reply_, &QNetworkReply::finished, this, &VerifiedDownload::end);
  stallTimer_.start(stallTimeoutMs);
  return true;
}

void VerifiedDownload::cancel() {
  if (!reply_) return;
  cancelled_ = true;
  reply_->abort();
}

void VerifiedDownload::stalled() {
  if (!reply_) return;
  stalled_ = true;
  reply_->abort();
}

void VerifiedDownload::take() {
  if (!reply_ || !file_ || !reply_->isOpen()) return;
  const QByteArray bytes = reply_->readAll();
  if (bytes.isEmpty()) return;
  stallTimer_.start(stallTimeoutMs);
  received_ += bytes.size();
  // Bytes past the expected size are neither hashed nor written: the file is damaged whatever follows.
  if (received_ > expectedBytes_) {
    reply_->abort();
    return;
  }
  hash_.addData(bytes);
  file_->write(bytes);
  // Reported from here rather than from the reply's own progress signal, which Qt throttles and so
  // may never send for a transfer that stops after its first chunk.
  const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
  Q_EMIT progress(received_, length.isValid() ? length.toLongLong() : -1);
}

void VerifiedDownload::end() {
  if (!reply_) return;
  take();
  stallTimer_.stop();
  const QNetworkReply::NetworkError code = reply_->error();
  const QString errorText = reply_->errorString();
  reply_->disconnect(this);
  reply_->deleteLater();
  reply_ = nullptr;
  std::unique_ptr<QSaveFile> file = std::move(file_);

  const bool oversize = received_ > expectedBytes_;
  if (!cancelled_ && !stalled_ && code == QNetworkReply::NoError && !oversize && received_ == expectedBytes_ &&
      hash_.result().toHex() == expectedDigest_) {
    const bool committed = file->commit();
    const QString fileError = file->errorString();
    file.reset();
    if (committed) {
      // The bytes were hashed as they arrived: the file need not be read again to count as present.
      rememberVerifiedFile(target_, QString::fromLatin1(expectedDigest_));
      Q_EMIT finished(DownloadOutcome::Installed, {});
    }
    else
      Q_EMIT finished(DownloadOutcome::SaveFailed, fileError);
    return;
  }
  file->cancelWriting();
  file.reset();
  if (cancelled_ && !oversize) {
    Q_EMIT finished(DownloadOutcome::Cancelled, {});
  } else if (stalled_) {
    Q_EMIT finished(DownloadOutcome::Failed,
                    kd::tr("No data arrived for %1 seconds.").arg(stallTimeoutMs / 1000.0, 0, 'g', 3));
  } else if (oversize || code == QNetworkReply::NoError) {
    Q_EMIT finished(DownloadOutcome::Damaged, {});
  } else {
    Q_EMIT finished(DownloadOutcome::Failed, errorText);
  }
}

}  // namespace kd

#include "moc_verified_download.cpp"
