#pragma once

// A host of model files for the download tests: an HTTP (or, with a certificate, HTTPS) server on
// 127.0.0.1 that answers GET /<name> from its routes, exactly or damaged in one way, and counts the
// requests. Runs on the test's GUI thread; stops with the object.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace kd::test {

enum class Serve { Exact, FlipByte, OneMore, Short, NotFound, Redirect, Throttled };

struct Route {
  QByteArray body;
  Serve how = Serve::Exact;
  QByteArray location;  // Redirect: where to
};

class ModelFileServer : public QObject {
 public:
  ModelFileServer();
  // With a certificate and key the server speaks HTTPS.
  ModelFileServer(const QSslCertificate& certificate, const QSslKey& key);
  ~ModelFileServer() override;

  QString baseUrl() const;  // "http://127.0.0.1:<port>/" or https
  void route(const QByteArray& name, Route route) { routes_[name] = std::move(route); }
  int requests() const { return requests_; }
  // Bytes of throttled bodies sent so far.
  qint64 throttledSent() const { return throttledSent_; }

 private:
  void accept(QTcpSocket* socket);
  void answer(QTcpSocket* socket);

  std::unique_ptr<QTcpServer> server_;
  bool secure_ = false;
  QHash<QByteArray, Route> routes_;
  int requests_ = 0;
  qint64 throttledSent_ = 0;
  QList<QPointer<QTcpSocket>> open_;
};

// 1 MiB of random bytes.
QByteArray randomMiB();
// A self-signed certificate for 127.0.0.1 made by the openssl tool, trusted by this process's default
// TLS configuration from now on; false when openssl is missing.
bool makeTrustedCertificate(QSslCertificate* certificate, QSslKey* key);

}  // namespace kd::test
