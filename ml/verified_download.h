#pragma once

// The one way a large file is fetched and kept: one HTTP GET streamed into a QSaveFile beside the
// target while its SHA-256 is computed, committed only when the byte count equals the expected size and
// the digest matches, so a short, long, changed or broken download never replaces what the target held.
// Redirects are followed except from HTTPS to HTTP. When no data arrives for the stall time-out (30 s)
// the transfer is aborted and reported as failed; the user's cancel is told apart by its own flag.
//
// Ownership: the download owns its reply and save file; destroying it aborts the reply and discards
// the unfinished file. A committed file's digest is remembered (ml/model_files.h), so it counts as
// present without being read again. Thread: GUI thread (the reply's signals).

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
#include <QNetworkReply>
class QSaveFile;

namespace kd {

enum class DownloadOutcome {
  Installed,    // verified and committed
  Cancelled,    // cancel() before the end
  Damaged,      // more or fewer bytes than expected, or another digest
  Failed,       // network or server error, or a stall; detail holds the reason
  SaveFailed,   // verified, but the commit failed; detail holds the file's error
  CannotWrite,  // start(): the save file could not be opened
};

class VerifiedDownload : public QObject {
  Q_OBJECT
 public:
  // network is not owned and outlives the download.
  VerifiedDownload(QNetworkAccessManager* network, QObject* parent = nullptr);
  ~VerifiedDownload() override;

  // Starts the GET; false (outcome CannotWrite, no signal) when the target cannot be written.
  bool start(const QUrl& address, const QString& targetPath, const QByteArray& sha256Hex, qint64 bytes);
  // The user's cancel: aborts the reply, which ends as Cancelled.
  void cancel();
  bool isRunning() const { return reply_ != nullptr; }
  qint64 received() const { return received_; }
  QString targetPath() const { return target_; }
  // Why start() could not open the target (the save file's error text).
  QString startError() const { return startError_; }

  // Test hook: the stall time-out of downloads started afterwards (milliseconds; <= 0 restores 30 s).
  static void setStallTimeoutMsForTesting(int milliseconds);

 Q_SIGNALS:
  // After each chunk taken: bytes so far and the announced length (-1 when the server sent none).
  void progress(qint64 received, qint64 total);
  // Once per started download, after the reply and the save file are gone.
  void finished(kd::DownloadOutcome outcome, const QString& detail);

 private:
  void take();
  void end();
  void stalled();

  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QSaveFile> file_;
  QCryptographicHash hash_{QCryptographicHash::Sha256};
  QByteArray expectedDigest_;
  qint64 expectedBytes_ = 0;
  qint64 received_ = 0;
  QString target_;
  QString startError_;
  QTimer stallTimer_;
  bool cancelled_ = false;
  bool stalled_ = false;
};

}  // namespace kd
