/*
 * Fetches and verifies update information and files, and reports the outcomes through signals. A
 * check loads the manifest, then its signature, verifies the raw bytes before parsing them, and
 * refuses a version below the newest one recorded in the settings. Whole downloads are hashed
 * while they go to a .part file, which is renamed over the target once size and digest match. A
 * small update runs through the single job_: file list, scan on a worker thread, then file after
 * file; a failure other than a cancel falls back to the installer. Handlers compare their reply
 * with the current one, so late signals are ignored.
 */
#include "update/update_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <unistd.h>

#include "app/core/translation.h"
#include "update/sha256.h"
#include "update/signature.h"

namespace kd {
namespace update {

// The one small update the service may run: the list, then the scan, then the files one by one.
struct SmallUpdateJob {
  Manifest manifest;
  QString updateFolder;
  QString stageFolder;
  QString installRoot;
  QByteArray listBody;
  // Set before the abort that follows an oversized list, so the finished handler reports a
  // checksum mismatch rather than a network error.
  bool listOverrun = false;
  // While this is true there is no reply to abort, so a cancel just sets cancelled and
  // onLocalScanFinished() acts on it.
  bool scanning = false;
  QList<FileEntry> files;
  int index = 0;
  // Progress is doneBytes, the files already verified, plus received, the bytes of the current
  // file, out of totalBytes.
  qint64 totalBytes = 0;
  qint64 doneBytes = 0;
  qint64 received = 0;
  bool cancelled = false;
  QPointer<QNetworkReply> reply;
  std::unique_ptr<QFile> file;
  std::unique_ptr<Sha256> hash;
};

}  // namespace update

namespace {

constexpr qsizetype kSignatureLimit = 1024;
// Qt's network thread stops reading once a reply holds this much that was not read yet, so a fast
// server never fills memory while this thread writes and hashes.
constexpr qint64 kReplyBuffer = 1048576;
const QString kNewestSeenKey = QStringLiteral("update/newestSeen");

QString cancelledText() {
  return QStringLiteral("The download was cancelled.");
}

// Removes a folder with everything in it only when it is a real folder (not a link) whose canonical
// path lies inside base.
void removeFolderInside(const QString& path, const QString& base) {
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isDir()) return;
  const QString canonicalBase = QDir(base).canonicalPath();
  const QString canonical = info.canonicalFilePath();
  // The added slash keeps neighbours out: with base /tmp/up, /tmp/up2/files does not match, and
  // neither does base itself.
  if (canonicalBase.isEmpty() || !canonical.startsWith(canonicalBase + QLatin1Char('/'))) return;
  QDir(canonical).removeRecursively();
}

// A new file that nobody else can have opened first: whatever lies at the path is unlinked, then the
// file is created exclusively.
bool createFresh(QFile& file) {
  QFile::remove(file.fileName());
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

// Flushes Qt's buffer and the kernel's, so that a rename never puts an incomplete file in place.
bool flushToDisk(QFile& file) {
  if (!file.flush()) return false;
  return ::fsync(file.handle()) == 0;
}

bool renameOver(const QString& from, const QString& to) {
  // rename() replaces an existing target in one step, where QFile::rename() refuses one.
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

UpdateService::UpdateService(update::Source source, QObject* parent)
    : QObject(parent), source_(std::move(source)), network_(new QNetworkAccessManager(this)), rename_(renameOver) {
  // Registered so that the signals carrying these types can cross queued connections.
  qRegisterMetaType<update::Manifest>();
  qRegisterMetaType<update::Offer>();
  qRegisterMetaType<QList<update::FileEntry>>();
}

UpdateService::~UpdateService() {
  ++generation_;
  if (job_ && job_->reply) {
    // Disconnected first, because abort() emits finished at once and the handlers would run on an
    // object being destroyed.
    job_->reply->disconnect(this);
    job_->reply->abort();
  }
  job_.reset();
  if (downloadReply_) {
    downloadReply_->disconnect(this);
    downloadReply_->abort();
  }
  if (checkReply_) checkReply_->disconnect(this);
  downloadHash_.reset();
  // An unfinished .part file is of no use to a later download, which starts afresh, so it goes.
  if (downloadFile_) {
    const QString part = downloadFile_->fileName();
    downloadFile_->close();
    QFile::remove(part);
  }
}

bool UpdateService::isChecking() const {
  // Covers the manifest and the signature request, since checkReply_ holds whichever is running.
  return !checkReply_.isNull();
}

bool UpdateService::isDownloading() const {
  // True for whole downloads only; a small update keeps its reply in job_, so callers ask
  // hasSmallUpdate() as well.
  return !downloadReply_.isNull();
}

bool UpdateService::hasSmallUpdate() const {
  return job_ != nullptr;
}

bool UpdateService::isScanning() const {
  return job_ && job_->scanning;
}

void UpdateService::setTimeoutsForTesting(int checkMs, int downloadMs) {
  checkTimeoutMs_ = checkMs;
  downloadTimeoutMs_ = downloadMs;
}

void UpdateService::setRenameForTesting(RenameFunction rename) {
  rename_ = rename ? std::move(rename) : RenameFunction(renameOver);
}

// --- The check -----------------------------------------------------------------------------------

void UpdateService::check() {
  // One check at a time: a second call is answered by the signals of the running one.
  if (checkReply_) return;
  const QUrl& address = source_.manifestUrl;
  // Anything but https is refused, except a local file when the source is overridden. The refusal
  // is emitted before check() returns.
  const bool acceptable = address.scheme() == QLatin1String("https") || (source_.overridden && address.isLocalFile());
  if (!acceptable) {
    Q_EMIT checkFailed(kd::tr("The update address is not secure."));
    return;
  }
  checkBody_.clear();
  checkTooLarge_ = false;
  QNetworkReply* reply = network_->get(update::makeRequest(address, checkTimeoutMs_));
  reply->setReadBufferSize(kReplyBuffer);
  checkReply_ = reply;
  // The document is capped while it arrives: a huge body is never buffered whole.
  connect(reply, &QNetworkReply::readyRead, this, [this, reply]() {
    if (reply != checkReply_ || checkTooLarge_) return;
    // At most two bytes past the limit are taken in. With a limit of 100 and 60 bytes held, up to
    // 42 are read; 102 held, or more still waiting, counts as too large.
    checkBody_ += reply->read(update::kManifestLimit + 1 - checkBody_.size() + 1);
    if (checkBody_.size() > update::kManifestLimit + 1 || reply->bytesAvailable() > 0) {
      // The flag has to precede abort(), which runs the finished handler at once.
      checkTooLarge_ = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply]() { onInformationFinished(reply); });
}

void UpdateService::failCheck(const QString& reason) {
  Q_EMIT checkFailed(reason);
}

void UpdateService::onInformationFinished(QNetworkReply* reply) {
  reply->deleteLater();
  if (reply != checkReply_) return;
  // Cleared before a result is signalled, so a slot may start a new check.
  checkReply_ = nullptr;
  // Tested before the reply's error, because the abort has left a cancel error there that would
  // hide the real reason.
  if (checkTooLarge_) {
    const QString reason = kd::tr("The update information is too large.");
    qWarning("update: %s", qUtf8Printable(reason));
    failCheck(reason);
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    failCheck(reply->errorString());
    return;
  }
  QByteArray information = checkBody_ + reply->read(update::kManifestLimit + 1 - checkBody_.size());
  checkBody_.clear();
  fetchSignature(information.left(update::kManifestLimit + 1));
}

void UpdateService::fetchSignature(const QByteArray& information) {
  QUrl address = source_.manifestUrl;
  // The suffix goes on the path, so a query stays behind it: /m.json?x=1 becomes /m.json.sig?x=1.
  // Reading and setting the path in matching decoded modes keeps percent signs from being encoded
  // twice.
  address.setPath(address.path(QUrl::FullyDecoded) + QStringLiteral(".sig"), QUrl::DecodedMode);
  QNetworkReply* reply = network_->get(update::makeRequest(address, checkTimeoutMs_));
  reply->setReadBufferSize(kReplyBuffer);
  checkReply_ = reply;
  auto signature = std::make_shared<QByteArray>();
  connect(reply, &QNetworkReply::readyRead, this, [reply, signature]() {
    *signature += reply->read(kSignatureLimit + 1 - signature->size());
    // A signature is at most 72 bytes; anything longer is not one, and is not read on.
    if (signature->size() > kSignatureLimit) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, information, signature]() {
    reply->deleteLater();
    if (reply != checkReply_) return;
    checkReply_ = nullptr;
    // An oversized signature goes on as an empty one, so the outcome comes from verification and
    // not from the cancel error that abort() left.
    if (signature->size() > kSignatureLimit) {
      verifyAndOffer(information, QByteArray());
      return;
    }
    if (reply->error() != QNetworkReply::NoError) {
      failCheck(reply->errorString());
      return;
    }
    *signature += reply->read(kSignatureLimit - signature->size());
    verifyAndOffer(information, *signature);
  });
}

void UpdateService::verifyAndOffer(const QByteArray& information, const QByteArray& signature) {
  // The signature covers the raw bytes, so it is checked before anything is parsed from them.
  if (!update::verifySignature(information, signature, source_.publicKey)) {
    qWarning("update: the manifest's signature is not valid; ignoring it");
    failCheck(kd::tr("The update information is not signed by Kadrelino."));
    return;
  }
  QString error;
  const std::optional<update::Manifest> manifest =
      update::readManifest(information, source_.trustedHosts, source_.overridden, &error);
  if (!manifest) {
    qWarning("update: %s", qUtf8Printable(error));
    failCheck(error);
    return;
  }
  // A signed document stays signed forever: an old one replayed (perhaps marked mandatory) would pin
  // users to its version. The newest version ever verified is the floor.
  QSettings settings;
  const std::optional<update::Version> newest = update::parseVersion(settings.value(kNewestSeenKey).toString());
  if (newest && update::compareVersions(manifest->version, *newest) < 0) {
    const QString reason = kd::tr("The update information is older than the one Kadrelino saw before.");
    qWarning("update: %s", qUtf8Printable(reason));
    failCheck(reason);
    return;
  }
  // With 2.3.0 stored, 2.2.9 was refused above, 2.3.0 passes without a write and 2.4.0 raises the
  // floor, even if nothing is offered.
  if (!newest || update::compareVersions(manifest->version, *newest) > 0)
    settings.setValue(kNewestSeenKey, update::versionText(manifest->version));
  const update::Offer offer = update::offerFor(*manifest, source_.running);
  if (offer == update::Offer::None)
    Q_EMIT upToDate();
  else
    Q_EMIT offered(*manifest, offer);
}

// --- Pictures ------------------------------------------------------------------------------------

void UpdateService::fetchPictures(const update::Manifest& manifest, bool german) {
  // Each request stands alone and replies may come in any order; i is the position in highlights,
  // so skipped entries do not shift the others.
  for (int i = 0; i < manifest.highlights.size(); ++i) {
    const update::Highlight& highlight = manifest.highlights.at(i);
    const update::Picture picture =
        german && highlight.imageDe.url.isValid() && !highlight.imageDe.url.isEmpty() ? highlight.imageDe
                                                                                      : highlight.image;
    if (!picture.url.isValid() || picture.url.isEmpty()) continue;
    QNetworkReply* reply = network_->get(update::makeRequest(picture.url, checkTimeoutMs_));
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, size = picture.size]() {
      *body += reply->readAll();
      if (body->size() > size) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, picture, i]() {
      reply->deleteLater();
      if (reply->error() != QNetworkReply::NoError)
        body->clear();
      else
        *body += reply->readAll();
      // A picture is passed on after size and digest match; one that does not match is logged and
      // left out, without failing anything else.
      if (body->size() == picture.size &&
          QCryptographicHash::hash(*body, QCryptographicHash::Sha256) == picture.sha256) {
        const QImage image = QImage::fromData(*body);
        if (!image.isNull()) Q_EMIT pictureFetched(i, image);
        return;
      }
      qInfo("update: the picture %s did not come as its checksum says",
            qUtf8Printable(picture.url.fileName(QUrl::FullyDecoded)));
    });
  }
}

// --- Whole downloads -----------------------------------------------------------------------------

void UpdateService::downloadAppImage(const update::Manifest& manifest, const QString& runningAppImage) {
  if (downloadReply_) return;
  const QString target = update::pathForVersion(runningAppImage, source_.running, manifest.version);
  startDownload(manifest.appimage.url, manifest.appimage.sha256, manifest.appimage.size, target, true);
}

void UpdateService::downloadInstaller(const update::Manifest& manifest, const QString& folder) {
  if (downloadReply_) return;
  if (!QDir().mkpath(folder)) {
    const QString reason = kd::tr("Could not create the folder %1.").arg(QDir::toNativeSeparators(folder));
    qWarning("update: %s", qUtf8Printable(reason));
    Q_EMIT downloadFailed(reason);
    return;
  }
  const QString target =
      QDir(folder).filePath(QStringLiteral("Kadrelino-%1-setup.exe").arg(update::versionText(manifest.version)));
  startDownload(manifest.installer.url, manifest.installer.sha256, manifest.installer.size, target, false);
}

// Both callers test downloadReply_ first, since this replaces the file, the hash and the counters
// of any running download. Size and digest travel by value in the finished handler.
void UpdateService::startDownload(const QUrl& address, const QByteArray& sha256, qint64 size, const QString& target,
                                  bool executable) {
  // The .part file lies beside its target, so the final rename stays within one folder; rename()
  // cannot move a file to another file system.
  downloadFile_ = std::make_unique<QFile>(target + QStringLiteral(".part"));
  if (!createFresh(*downloadFile_)) {
    const QString reason = kd::tr("Could not write the update: %1").arg(downloadFile_->errorString());
    downloadFile_.reset();
    qWarning("update: %s", qUtf8Printable(reason));
    Q_EMIT downloadFailed(reason);
    return;
  }
  downloadHash_ = std::make_unique<update::Sha256>();
  receivedBytes_ = 0;
  downloadSize_ = size;
  downloadCancelled_ = false;
  downloadOverrun_ = false;
  QNetworkReply* reply = network_->get(update::makeRequest(address, downloadTimeoutMs_));
  reply->setReadBufferSize(kReplyBuffer);
  downloadReply_ = reply;
  connect(reply, &QNetworkReply::readyRead, this, &UpdateService::onDownloadData);
  connect(reply, &QNetworkReply::finished, this,
          [this, sha256, size, target, executable]() { finishDownload(sha256, size, target, executable); });
}

void UpdateService::onDownloadData() {
  if (!downloadReply_ || !downloadFile_ || downloadOverrun_) return;
  const QByteArray data = downloadReply_->readAll();
  receivedBytes_ += data.size();
  // Counted before writing: with 1000 bytes announced and 960 received, a further 64 make 1024,
  // and that block is neither written nor hashed.
  if (receivedBytes_ > downloadSize_) {
    downloadOverrun_ = true;
    // abort() can run finishDownload() before it returns, and that resets the file and the hash,
    // so nothing may use them after this call.
    downloadReply_->abort();
    return;
  }
  if (downloadFile_->write(data) != data.size()) {
    downloadReply_->abort();
    return;
  }
  // Hashed after the write succeeded, so the digest covers the bytes handed to the file.
  downloadHash_->addData(data);
  Q_EMIT downloadProgress(receivedBytes_, downloadSize_);
}

void UpdateService::finishDownload(const QByteArray& sha256, qint64 size, const QString& target, bool executable) {
  if (!downloadReply_ || !downloadFile_) return;
  // finished can arrive with bytes still in the reply; they take the usual path. If they overrun
  // the size, the size test below rejects them.
  if (!downloadOverrun_ && downloadReply_->error() == QNetworkReply::NoError) onDownloadData();
  const QNetworkReply::NetworkError code = downloadReply_->error();
  const QString networkText = downloadReply_->errorString();
  const bool fileFailed = downloadFile_->error() != QFileDevice::NoError || !flushToDisk(*downloadFile_);
  const QByteArray digest = downloadHash_->result();
  downloadFile_->close();
  const QString part = downloadFile_->fileName();
  const bool cancelled = downloadCancelled_;
  // Everything the reset clears is copied out first. It comes before the closing signals so that a
  // slot can start another download; receivedBytes_ survives it and is still tested below.
  resetDownload();

  const QString diskText = kd::tr("The update could not be written to disk. Is there enough free space?");
  QString error;
  // A failed write also aborts the reply, so the disk is named before the cancel and the network.
  if (code == QNetworkReply::OperationCanceledError && receivedBytes_ <= size) {
    // A transfer time-out ends with the same code as a cancel; only the user's cancel reads as one.
    if (fileFailed)
      error = diskText;
    else if (cancelled)
      error = kd::tr("The download was cancelled.");
    else
      error = kd::tr("The download did not finish: %1").arg(networkText);
  } else if (fileFailed) {
    error = diskText;
  } else if (code != QNetworkReply::NoError) {
    error = kd::tr("The download did not finish: %1").arg(networkText);
  } else if (receivedBytes_ != size || digest != sha256) {
    error = kd::tr("The downloaded update was damaged (checksum mismatch). Please try again.");
  }
  if (error.isEmpty() && executable) {
    // The permissions are set on the .part file, so the target is executable from the rename on.
    const QFileDevice::Permissions execute =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (!QFile::setPermissions(part, QFile::permissions(part) | execute))
      error = kd::tr("The update could not be made executable.");
  }
  // One rename over the target: the old file stays whole until the new one replaces it.
  if (error.isEmpty() && !rename_(part, target))
    error = kd::tr("The update could not be saved as %1.").arg(QDir::toNativeSeparators(target));
  if (!error.isEmpty()) {
    QFile::remove(part);
    qWarning("update: %s", qUtf8Printable(error));
    Q_EMIT downloadFailed(error);
    return;
  }
  Q_EMIT downloaded(target);
}

void UpdateService::resetDownload() {
  // Called while the reply is emitting finished, so it is deleted later, not here.
  if (downloadReply_) downloadReply_->deleteLater();
  downloadReply_ = nullptr;
  downloadFile_.reset();
  downloadHash_.reset();
  downloadCancelled_ = false;
}

void UpdateService::cancel() {
  if (job_) {
    // The flags are set before abort(), whose finished handlers read them and may drop job_ before
    // it returns. During a scan there is no reply, and the flag waits for the scan's end.
    job_->cancelled = true;
    if (job_->reply) job_->reply->abort();
  }
  if (downloadReply_) {
    downloadCancelled_ = true;
    downloadReply_->abort();
  }
}

// --- Small updates -------------------------------------------------------------------------------

void UpdateService::downloadUpdate(const update::Manifest& manifest, const QString& updateFolder,
                                   const QString& installRoot) {
  if (downloadReply_ || job_) return;
  // Without an install folder to compare with or a file list to fetch, the whole installer is
  // downloaded instead.
  if (installRoot.isEmpty() || !manifest.files.url.isValid() || manifest.files.url.isEmpty()) {
    downloadInstaller(manifest, updateFolder);
    return;
  }
  job_ = std::make_unique<update::SmallUpdateJob>();
  job_->manifest = manifest;
  job_->updateFolder = updateFolder;
  job_->stageFolder = QDir(updateFolder).filePath(QStringLiteral("files"));
  job_->installRoot = installRoot;
  // A new number for each job lets onLocalScanFinished() drop a scan that belongs to an earlier
  // one.
  ++generation_;
  // The total is unknown until the scan has been compared with the list.
  Q_EMIT downloadProgress(0, 0);
  QNetworkReply* reply = network_->get(update::makeRequest(manifest.files.url, checkTimeoutMs_));
  job_->reply = reply;
  connect(reply, &QNetworkReply::readyRead, this, [this, reply]() {
    if (!job_ || reply != job_->reply || job_->listOverrun) return;
    job_->listBody += reply->readAll();
    if (job_->listBody.size() > job_->manifest.files.size) {
      job_->listOverrun = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply]() { onListFetched(reply); });
}

void UpdateService::dropJob() {
  job_.reset();
}

void UpdateService::fallBackToInstaller(const QString& reason) {
  qInfo("update: no small update (%s); fetching the installer", qUtf8Printable(reason));
  if (!job_) return;
  // Copied out, because dropJob() frees the job that holds them and downloadInstaller() needs them
  // after it.
  const update::Manifest manifest = job_->manifest;
  const QString updateFolder = job_->updateFolder;
  removeFolderInside(job_->stageFolder, updateFolder);
  dropJob();
  downloadInstaller(manifest, updateFolder);
}

void UpdateService::onListFetched(QNetworkReply* reply) {
  reply->deleteLater();
  if (!job_ || reply != job_->reply) return;
  job_->reply = nullptr;
  // Tested before the error: a cancel also leaves an error on the reply, and that would start an
  // installer download the user just stopped.
  if (job_->cancelled) {
    dropJob();
    Q_EMIT downloadFailed(cancelledText());
    return;
  }
  const QString checksumReason = kd::tr("the list of files does not match its checksum");
  if (job_->listOverrun) {
    fallBackToInstaller(checksumReason);
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    fallBackToInstaller(reply->errorString());
    return;
  }
  const update::Download& announced = job_->manifest.files;
  // One byte more than announced is allowed, so a longer list shows: with 500 announced and 480
  // held, up to 21 are read, and 501 fails the size test.
  const QByteArray body = job_->listBody + reply->read(announced.size + 1 - job_->listBody.size());
  job_->listBody.clear();
  if (body.size() != announced.size ||
      QCryptographicHash::hash(body, QCryptographicHash::Sha256) != announced.sha256) {
    fallBackToInstaller(checksumReason);
    return;
  }
  QString error;
  const std::optional<update::FileList> list = update::readFileList(body, &error);
  if (!list) {
    fallBackToInstaller(error);
    return;
  }
  if (list->version != job_->manifest.version) {
    fallBackToInstaller(kd::tr("the list of files is for another version"));
    return;
  }
  // The scan reads many files; it runs on a thread of its own and hands its result back here.
  auto scanned = std::make_shared<QList<update::FileEntry>>();
  const QString root = job_->installRoot;
  const update::FileList listCopy = *list;
  // The worker gets copies of root and list and writes to scanned, so it does not touch job_.
  // finished is emitted after its work is done, and with the service as context the result is read
  // on the service's own thread.
  QThread* thread = QThread::create([root, listCopy, scanned]() { *scanned = update::scanLocalFiles(root, listCopy); });
  const qint64 generation = generation_;
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  connect(thread, &QThread::finished, this,
          [this, listCopy, scanned, generation]() { onLocalScanFinished(listCopy, *scanned, generation); });
  job_->scanning = true;
  thread->start();
}

void UpdateService::onLocalScanFinished(const update::FileList& list, const QList<update::FileEntry>& scanned,
                                        qint64 generation) {
  if (!job_ || generation != generation_) return;
  job_->scanning = false;
  if (job_->cancelled) {
    dropJob();
    Q_EMIT downloadFailed(cancelledText());
    return;
  }
  const update::FilePlan plan = update::planFiles(list, scanned);
  if (!plan.beatsInstaller(job_->manifest.installer.size)) {
    fallBackToInstaller(kd::tr("%1 of %2 files differ (%3 MB)")
                            .arg(plan.files.size())
                            .arg(list.files.size())
                            .arg(plan.bytes / 1000000));
    return;
  }
  // Built here to learn its length before any file is fetched; the text itself is not kept.
  const QString script = update::copyScript(job_->stageFolder, plan, job_->installRoot, job_->manifest.version,
                                            update::uninstallRegistryKeys());
  if (script.size() > update::kCopyScriptLimit) {
    fallBackToInstaller(kd::tr("%1 files are too many to copy at once").arg(plan.files.size()));
    return;
  }
  // Files staged by an earlier attempt would otherwise mix with this plan's.
  removeFolderInside(job_->stageFolder, job_->updateFolder);
  job_->files = plan.files;
  job_->totalBytes = plan.bytes;
  qInfo("update: fetching %d file(s), %lld bytes, instead of the installer (%lld bytes)", int(plan.files.size()),
        static_cast<long long>(plan.bytes), static_cast<long long>(job_->manifest.installer.size));
  fetchNextFile();
}

void UpdateService::fetchNextFile() {
  if (!job_) return;
  // onFileFetched() comes back here after each verified file. The list is copied out before the
  // job is freed, and the signal follows, so slots find no small update running.
  if (job_->index >= job_->files.size()) {
    const QString stage = job_->stageFolder;
    const QList<update::FileEntry> files = job_->files;
    dropJob();
    Q_EMIT filesDownloaded(stage, files);
    return;
  }
  const update::FileEntry& entry = job_->files.at(job_->index);
  const QString target = QDir(job_->stageFolder).filePath(entry.path);
  job_->file = std::make_unique<QFile>(target);
  if (!QDir().mkpath(QFileInfo(target).path()) || !createFresh(*job_->file)) {
    job_->file.reset();
    fallBackToInstaller(kd::tr("could not write %1").arg(QDir::toNativeSeparators(target)));
    return;
  }
  job_->hash = std::make_unique<update::Sha256>();
  job_->received = 0;
  QNetworkRequest request = update::makeRequest(update::fileAddress(job_->manifest.files.url, entry), downloadTimeoutMs_);
  // -1 turns off Qt's own check for suspicious decompression ratios; onFileData() bounds the size
  // by the list's entry instead.
  request.setDecompressedSafetyCheckThreshold(-1);
  QNetworkReply* reply = network_->get(request);
  reply->setReadBufferSize(kReplyBuffer);
  job_->reply = reply;
  connect(reply, &QNetworkReply::readyRead, this, [this, reply]() { onFileData(reply); });
  connect(reply, &QNetworkReply::finished, this, [this, reply]() { onFileFetched(reply); });
}

void UpdateService::onFileData(QNetworkReply* reply) {
  if (!job_ || reply != job_->reply || !job_->file) return;
  const QByteArray data = reply->readAll();
  job_->received += data.size();
  const update::FileEntry& entry = job_->files.at(job_->index);
  // The size test comes first, so a block that goes beyond the entry's size is not written.
  // abort() can run onFileFetched() and free the job, hence the immediate return.
  if (job_->received > entry.size || job_->file->write(data) != data.size()) {
    reply->abort();
    return;
  }
  job_->hash->addData(data);
  Q_EMIT downloadProgress(job_->doneBytes + job_->received, job_->totalBytes);
}

void UpdateService::onFileFetched(QNetworkReply* reply) {
  reply->deleteLater();
  if (!job_ || reply != job_->reply) return;
  if (reply->error() == QNetworkReply::NoError) onFileData(reply);
  const QNetworkReply::NetworkError code = reply->error();
  const QString networkText = reply->errorString();
  job_->reply = nullptr;
  const bool written = job_->file && job_->file->error() == QFileDevice::NoError && flushToDisk(*job_->file);
  if (job_->file) job_->file->close();
  job_->file.reset();
  // A cancel is answered first, so that its error does not lead to the installer; the files staged
  // so far go with it.
  if (job_->cancelled) {
    removeFolderInside(job_->stageFolder, job_->updateFolder);
    dropJob();
    Q_EMIT downloadFailed(cancelledText());
    return;
  }
  if (code != QNetworkReply::NoError) {
    fallBackToInstaller(networkText);
    return;
  }
  if (!written) {
    fallBackToInstaller(kd::tr("a file could not be written"));
    return;
  }
  const update::FileEntry entry = job_->files.at(job_->index);
  if (job_->received != entry.size || job_->hash->result() != entry.sha256) {
    fallBackToInstaller(kd::tr("%1 does not match its checksum").arg(entry.path));
    return;
  }
  // index and doneBytes move on only after size and digest matched, so the final signal follows
  // once the whole list is verified.
  ++job_->index;
  job_->doneBytes += entry.size;
  fetchNextFile();
}

}  // namespace kd

#include "moc_update_service.cpp"
