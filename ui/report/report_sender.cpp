/*
 * Posts one report at a time over HTTP and turns the outcome into a sent or a failed signal.
 * reply_ is set while a request runs and cleared before the result is announced, so the object can
 * be used again after a failure. The answer is collected as it arrives, up to a fixed size, and
 * judged when the request finishes.
 */
#include "ui/report/report_sender.h"

#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/core/translation.h"
#include "app/core/version.h"

#ifndef KD_REPORT_ADDRESS
// A build can define its own address; the environment variable read in defaultAddress comes before
// both.
#define KD_REPORT_ADDRESS "https://kadrelino.app/api/report"
#endif

namespace kd {
namespace {

constexpr int kAnswerBytes = 4096;
// Qt aborts when no bytes move for 60 seconds, so a slow upload that keeps moving may take longer.
constexpr int kTransferTimeoutMs = 60000;
constexpr int kErrorTextLength = 200;
constexpr int kTooManyRequests = 429;

}  // namespace

ReportSender::ReportSender(const QUrl& address, QObject* parent)
    : QObject(parent), address_(address.isEmpty() ? defaultAddress() : address),
      network_(new QNetworkAccessManager(this)) {}

ReportSender::~ReportSender() = default;

QUrl ReportSender::defaultAddress() {
  const QString variable = qEnvironmentVariable("KADRELINO_REPORT_URL");
  if (!variable.isEmpty()) return QUrl(variable, QUrl::TolerantMode);
  return QUrl(QStringLiteral(KD_REPORT_ADDRESS));
}

// Accepts https for any host and plain http just for this computer. A host name other than
// localhost is no valid QHostAddress and so is not loopback.
bool ReportSender::isSecureAddress(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = address.host().toLower();
  return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// A call during a running request is ignored without a signal. A refused report emits failed
// before this function returns, so callers must be ready for that.
void ReportSender::send(const ProblemReport& report) {
  if (reply_) return;
  QString problem = checkProblemReport(report);
  if (problem.isEmpty() && !isSecureAddress(address_)) problem = kd::tr("The report address is not secure.");
  if (!problem.isEmpty()) {
    qWarning("report: not sent (%s)", qUtf8Printable(problem));
    Q_EMIT failed(problem);
    return;
  }
  QNetworkRequest request(address_);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kadrelino/%1 (problem report)")
                                                          .arg(QString::fromLatin1(kVersion)));
  // Follows redirects, but not from https to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(kTransferTimeoutMs);
  // Clears what the previous attempt left, so its answer cannot be taken for the new one.
  answer_.clear();
  answerCut_ = false;
  status_ = 0;
  QNetworkReply* reply = nullptr;
  if (!report.attachments.isEmpty()) {
    QHttpMultiPart* body = problemReportMultipart(report, nullptr);
    reply = network_->post(request, body);
    // The body must live until the upload ends; as a child of the reply it is deleted with it.
    body->setParent(reply);
  } else {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    reply = network_->post(request, problemReportJson(report));
  }
  reply_ = reply;
  connect(reply, &QNetworkReply::uploadProgress, this, &ReportSender::progress);
  connect(reply, &QNetworkReply::readyRead, this, &ReportSender::onReadyRead);
  connect(reply, &QNetworkReply::finished, this, &ReportSender::onFinished);
}

void ReportSender::onReadyRead() {
  if (!reply_ || answerCut_) return;
  status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Reads no more than the space left: with 3000 bytes kept, at most 1096 are added.
  answer_ += reply_->read(kAnswerBytes - answer_.size());
  // An answer longer than any the server gives is not waited for: the kept bytes are judged.
  if (answer_.size() >= kAnswerBytes && reply_->bytesAvailable() > 0) {
    // Set before abort, which emits finished at once: onFinished runs inside that call and needs
    // the flag. Afterwards reply_ is null.
    answerCut_ = true;
    reply_->abort();
  }
}

void ReportSender::onFinished() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  // Deleted later because this runs inside the reply's own signal.
  reply->deleteLater();
  reply_ = nullptr;
  if (!answerCut_) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0) status_ = status;
    answer_ += reply->read(kAnswerBytes - answer_.size());
  }
  // Aborting an overlong answer sets an error too, which must not count as a network failure.
  const bool networkError = reply->error() != QNetworkReply::NoError && !answerCut_;
  const QJsonObject object = QJsonDocument::fromJson(answer_).object();
  // Needs the JSON value true; text or a number does not match. Invalid JSON gives an empty object
  // and ends as a failure.
  if (!networkError && object.value(QStringLiteral("success")) == QJsonValue(true)) {
    Q_EMIT sent();
    return;
  }
  // The server's reason is put on one line and cut to 200 characters. Without one, the status
  // decides: 0 means no HTTP answer came, while 500 is named in the message.
  QString message = object.value(QStringLiteral("error")).toString().simplified().left(kErrorTextLength);
  if (message.isEmpty()) {
    if (status_ == kTooManyRequests)
      message = kd::tr("Too many reports were sent in a short time. Please try again in a few minutes.");
    else if (status_ <= 0)
      message = kd::tr("The report could not be sent. Is the computer online?");
    else
      message = kd::tr("The server did not accept the report (error %1).").arg(status_);
  }
  qWarning("report: not sent (%s)", qUtf8Printable(message));
  Q_EMIT failed(message);
}

}  // namespace kd

#include "moc_report_sender.cpp"
