#pragma once

// A small web server on 127.0.0.1 for tests of code that talks to a remote service (the update server,
// the problem-report endpoint). HTTPS with a certificate for IP:127.0.0.1 that the openssl tool makes at
// start, or plain HTTP. Each path gets a canned answer; every request is recorded.
//
// The client side trusts the certificate only when the test says so: trustInDefaultConfiguration adds
// it to the CA list of the default QSslConfiguration (Qt 6.4 does not read SSL_CERT_FILE), and nothing
// ever ignores certificate errors.
//
// Thread: the thread that created it (its event loop serves the connections).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace kd::test {

class HttpsServer : public QObject {
  Q_OBJECT
 public:
  // How a path answers.
  enum class Answer {
    Exact,           // the body as given
    OneByteExtra,    // the body and one more byte (the length header says so)
    OneByteShort,    // the body without its last byte (the length header matches)
    Stall,           // the header announcing the whole body and half of it, then nothing
    Close,           // the connection is closed without an answer
    NotFound,        // 404
    RedirectToHttp,  // 302 to the same path over plain http
  };

  struct Request {
    QByteArray method;
    QString path;                        // without the query
    QByteArray query;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  explicit HttpsServer(bool encrypted = true, QObject* parent = nullptr);
  ~HttpsServer() override;

  // Makes the certificate (encrypted only) and listens on a free port; false with errorString().
  bool start();
  QString errorString() const { return error_; }
  quint16 port() const;
  // "https://127.0.0.1:PORT<path>" (http for a plain server).
  QUrl url(const QString& path) const;

  // What a path answers; status and content type apply to Exact, OneByteExtra, OneByteShort and Stall.
  void serve(const QString& path, const QByteArray& body, Answer answer = Answer::Exact, int status = 200,
             const QByteArray& contentType = "application/octet-stream");

  // A body of size bytes made piece by piece as it is sent (for very large downloads): the same
  // bytes as generatedPiece(0, size).
  void serveGenerated(const QString& path, qint64 size);
  static QByteArray generatedPiece(qint64 offset, qint64 length);

  const QList<Request>& requests() const { return requests_; }
  int requestCount(const QString& path) const;

  QSslCertificate certificate() const { return certificate_; }
  // Adds the certificate to the default configuration's CA list; restoreDefaultConfiguration puts back
  // the configuration that was the default before the first call.
  void trustInDefaultConfiguration() const;
  static void restoreDefaultConfiguration();

 private:
  struct Route {
    QByteArray body;
    Answer answer = Answer::Exact;
    int status = 200;
    QByteArray contentType;
    qint64 generatedSize = -1;  // >= 0: made while sent
  };

  void accept(QTcpSocket* socket);
  void readRequest(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const Request& request);

  bool encrypted_;
  QTcpServer* server_ = nullptr;
  QSslCertificate certificate_;
  QByteArray key_;
  QString error_;
  QMap<QString, Route> routes_;
  QList<Request> requests_;
  QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace kd::test
