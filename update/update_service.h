#pragma once

// The network half of the updater: fetches the signed update information, has its signature checked
// and reads it, answers every check with offered, upToDate or checkFailed, downloads the new AppImage
// or the installer (or, for an installed copy, only the files that changed) straight to disk with its
// size and SHA-256 checked, and fetches the pictures of the release highlights. It shows nothing.
//
// Thread: GUI thread; network replies arrive there. Only the scan of installed files for a small
// update runs on a thread of its own, and a generation counter drops its result when it is stale.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "update/file_list.h"
#include "update/manifest.h"
#include "update/update_source.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace kd {

namespace update {
class Sha256;
struct SmallUpdateJob;
}

class UpdateService : public QObject {
  Q_OBJECT
 public:
  explicit UpdateService(update::Source source, QObject* parent = nullptr);
  ~UpdateService() override;

  const update::Source& source() const { return source_; }

  // Starts a check; ignored while one runs.
  void check();
  // The pictures of the manifest's highlights (the German ones when asked and present); each arrives
  // through pictureFetched once its size and digest match.
  void fetchPictures(const update::Manifest& manifest, bool german);
  // The manifest's AppImage next to runningAppImage, named for the new version, executable. Ignored
  // while a download runs.
  void downloadAppImage(const update::Manifest& manifest, const QString& runningAppImage);
  // The installer "Kadrelino-<version>-setup.exe" into folder. Ignored while a download runs.
  void downloadInstaller(const update::Manifest& manifest, const QString& folder);
  // For an installed copy: only the files that differ from the new version's list, into
  // updateFolder/files; falls back to the installer whenever a small update is not possible or would
  // not save enough. An empty installRoot fetches the installer at once.
  void downloadUpdate(const update::Manifest& manifest, const QString& updateFolder, const QString& installRoot);
  // Gives up the small update (reason only logged) and downloads the installer.
  void fallBackToInstaller(const QString& reason);
  // Cancels the running small update and the running download.
  void cancel();

  bool isChecking() const;
  bool isDownloading() const;
  bool hasSmallUpdate() const;
  // A small update is comparing the installed files on its worker thread.
  bool isScanning() const;

  // Tests: shorter transfer time-outs, and the one rename that puts a finished download in place.
  void setTimeoutsForTesting(int checkMs, int downloadMs);
  using RenameFunction = std::function<bool(const QString& from, const QString& to)>;
  void setRenameForTesting(RenameFunction rename);

 Q_SIGNALS:
  void offered(const kd::update::Manifest& manifest, kd::update::Offer offer);
  void upToDate();
  void checkFailed(const QString& reason);
  void downloadProgress(qint64 received, qint64 total);
  void downloaded(const QString& installerPath);
  void filesDownloaded(const QString& stageFolder, const QList<kd::update::FileEntry>& files);
  void downloadFailed(const QString& reason);
  void pictureFetched(int highlight, const QImage& image);

 private:
  void onInformationFinished(QNetworkReply* reply);
  void fetchSignature(const QByteArray& information);
  void onSignatureFinished(QNetworkReply* reply, const QByteArray& information);
  void verifyAndOffer(const QByteArray& information, const QByteArray& signature);
  void failCheck(const QString& reason);

  void startDownload(const QUrl& address, const QByteArray& sha256, qint64 size, const QString& target,
                     bool executable);
  void onDownloadData();
  void finishDownload(const QByteArray& sha256, qint64 size, const QString& target, bool executable);
  void resetDownload();

  void onListFetched(QNetworkReply* reply);
  void onLocalScanFinished(const update::FileList& list, const QList<update::FileEntry>& scanned,
                           qint64 generation);
  void fetchNextFile();
  void onFileData(QNetworkReply* reply);
  void onFileFetched(QNetworkReply* reply);
  void dropJob();

  update::Source source_;
  QNetworkAccessManager* network_ = nullptr;
  QPointer<QNetworkReply> checkReply_;
  QByteArray checkBody_;
  bool checkTooLarge_ = false;
  QPointer<QNetworkReply> downloadReply_;
  std::unique_ptr<QFile> downloadFile_;
  std::unique_ptr<update::Sha256> downloadHash_;
  qint64 receivedBytes_ = 0;
  qint64 downloadSize_ = 0;
  bool downloadCancelled_ = false;
  bool downloadOverrun_ = false;
  std::unique_ptr<update::SmallUpdateJob> job_;
  qint64 generation_ = 0;
  int checkTimeoutMs_ = 8000;
  int downloadTimeoutMs_ = 30000;
  RenameFunction rename_;
};

}  // namespace kd
