#pragma once

// Posts one problem report to the report endpoint and says whether the server took it. The report is
// checked again first; with files attached it goes as multipart, otherwise as JSON alone. The answer
// (at most its first 4096 bytes) or the network failure becomes one short message for the user.
//
// The address must be https, or plain http to this computer (a test server): personal data never
// crosses the network unencrypted.
//
// Thread: GUI thread; answers arrive through the event loop. One request at a time.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "ui/report/problem_report.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kd {

class ReportSender : public QObject {
  Q_OBJECT
 public:
  explicit ReportSender(const QUrl& address = QUrl(), QObject* parent = nullptr);
  ~ReportSender() override;

  // KADRELINO_REPORT_URL when set and not empty, else the built-in endpoint.
  static QUrl defaultAddress();
  // https anywhere, or http to 127.0.0.1, ::1 or localhost.
  static bool isSecureAddress(const QUrl& address);

  QUrl address() const { return address_; }
  // Starts sending; a second call while a request is in flight does nothing. A report that fails its
  // checks, or an address that is not secure, gives failed before this returns.
  void send(const ProblemReport& report);

 Q_SIGNALS:
  void sent();
  void progress(qint64 bytesSent, qint64 bytesTotal);
  void failed(const QString& reason);

 private:
  void onReadyRead();
  void onFinished();

  QUrl address_;
  QNetworkAccessManager* network_ = nullptr;
  QPointer<QNetworkReply> reply_;
  QByteArray answer_;
  bool answerCut_ = false;
  int status_ = 0;
};

}  // namespace kd
