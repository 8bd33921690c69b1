/*
 * Serves canned HTTP answers over TLS or plain TCP and records the requests. start() has to
 * succeed before port() and url() give a usable address, and before the certificate can be
 * trusted. A connection then passes from accept() to readRequest(), which buffers bytes until one
 * request is whole, and on to answer(), which looks up the route by path, alters the body or
 * status as the route asks, and sends it. Bodies are fed by a pump function that runs again
 * whenever the socket has written something, which keeps the amount waiting in memory bounded.
 */
#include "support/https_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

#include "support/test_support.h"

namespace kd::test {
namespace {

// Holds the default configuration as it was before the first trust call, and is empty until then.
// It is shared by all servers in the process, as the default configuration is.
std::optional<QSslConfiguration>& originalDefault() {
  static std::optional<QSslConfiguration> configuration;
  return configuration;
}

// What the socket still holds to send: for TLS both the plain and the encrypted bytes, since the
// plain ones are encrypted at once and wait in the second buffer.
qint64 pendingBytes(QTcpSocket* socket) {
  const auto* secure = qobject_cast<QSslSocket*>(socket);
  return socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    default:
      return "Status";
  }
}

}  // namespace

HttpsServer::HttpsServer(bool encrypted, QObject* parent) : QObject(parent), encrypted_(encrypted) {}

HttpsServer::~HttpsServer() {
  if (server_) server_->close();
}

bool HttpsServer::start() {
  if (encrypted_) {
    // The folder is deleted when this block is left, which is why the certificate and key are read
    // into memory below.
    QTemporaryDir folder(QDir(scratchDir()).filePath(QStringLiteral("https-XXXXXX")));
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certPath = folder.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // The wait also fails when the tool cannot be started, so a missing openssl ends here too.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
      error_ = QStringLiteral("openssl could not make the certificate: ") +
               QString::fromLocal8Bit(openssl.readAllStandardError());
      return false;
    }
    QFile certFile(certPath), keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
      error_ = QStringLiteral("the certificate files cannot be read");
      return false;
    }
    certificate_ = QSslCertificate(certFile.readAll(), QSsl::Pem);
    key_ = keyFile.readAll();
    const QSslKey key(key_, QSsl::Ec, QSsl::Pem);
    if (certificate_.isNull() || key.isNull()) {
      error_ = QStringLiteral("the certificate or its key does not load");
      return false;
    }
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate_);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificate is asked for
    server->setSslConfiguration(configuration);
    server_ = server;
  } else {
    server_ = new QTcpServer(this);
  }
  // This signal comes once a connection is in the pending queue, which for a TLS server is after
  // the handshake; newConnection could come too early to fetch the socket.
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this]() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) accept(socket);
  });
  if (!server_->listen(QHostAddress::LocalHost, 0)) {
    error_ = server_->errorString();
    return false;
  }
  return true;
}

quint16 HttpsServer::port() const {
  return server_ ? server_->serverPort() : 0;
}

QUrl HttpsServer::url(const QString& path) const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                  .arg(encrypted_ ? QStringLiteral("https") : QStringLiteral("http"))
                  .arg(port())
                  .arg(path));
}

// The path is given without a query, since requests are looked up that way. Serving a path again
// replaces its earlier answer.
void HttpsServer::serve(const QString& path, const QByteArray& body, Answer answer, int status,
                        const QByteArray& contentType) {
  routes_.insert(path, Route{body, answer, status, contentType});
}

void HttpsServer::serveGenerated(const QString& path, qint64 size) {
  Route route{QByteArray(), Answer::Exact, 200, "application/octet-stream"};
  // A size of zero or more makes answer() generate the bytes and ignore the empty body.
  route.generatedSize = size;
  routes_.insert(path, route);
}

QByteArray HttpsServer::generatedPiece(qint64 offset, qint64 length) {
  // A cheap pattern that differs from place to place, so a misplaced piece changes the digest.
  QByteArray piece(length, Qt::Uninitialized);
  char* bytes = piece.data();
  // Each byte depends on its absolute offset alone, so pieces join to the same content however
  // they are cut. Offsets 0, 1 and 2 give the byte values 0, 187 and 119.
  for (qint64 i = 0; i < length; ++i) bytes[i] = char((quint64(offset + i) * 2654435761ULL) >> 13);
  return piece;
}

int HttpsServer::requestCount(const QString& path) const {
  int count = 0;
  for (const Request& request : requests_) count += request.path == path ? 1 : 0;
  return count;
}

void HttpsServer::trustInDefaultConfiguration() const {
  // Saved once only; a second call would otherwise save a configuration that already contains an
  // added certificate.
  if (!originalDefault()) originalDefault() = QSslConfiguration::defaultConfiguration();
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificate(certificate_);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

void HttpsServer::restoreDefaultConfiguration() {
  // Does nothing if no certificate was ever trusted. The saved copy is kept, so this can be called
  // repeatedly.
  if (originalDefault()) QSslConfiguration::setDefaultConfiguration(*originalDefault());
}

void HttpsServer::accept(QTcpSocket* socket) {
  socket->setParent(this);
  buffers_.insert(socket, {});
  connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readRequest(socket); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
    buffers_.remove(socket);
    socket->deleteLater();
  });
  // Bytes may have arrived before readyRead was connected, and no further signal need come for
  // them, so they are read here.
  if (socket->bytesAvailable() > 0) readRequest(socket);
}

void HttpsServer::readRequest(QTcpSocket* socket) {
  // The buffer is removed on disconnect; without this check the lookup below would create a new
  // one for a closed socket.
  if (!buffers_.contains(socket)) return;
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  Request request;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  const QByteArray target = first.value(1);
  const qsizetype question = target.indexOf('?');
  // A target of /a/b?x=1 is split into the path /a/b and the query x=1.
  request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
  request.query = question < 0 ? QByteArray() : target.mid(question + 1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines.at(i).indexOf(':');
    if (colon > 0) request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
  }
  const qsizetype length = request.headers.value("content-length").toLongLong();
  if (buffer.size() < headerEnd + 4 + length) return;  // the body is still coming
  request.body = buffer.mid(headerEnd + 4, length);
  // One request is handled per call, in line with the Connection: close header that the answers
  // send.
  buffer.remove(0, headerEnd + 4 + length);
  requests_.append(request);
  answer(socket, request);
}

void HttpsServer::answer(QTcpSocket* socket, const Request& request) {
  const auto found = routes_.constFind(request.path);
  // The route is copied, and a path that was never registered gets the 404 answer.
  Route route = found == routes_.constEnd() ? Route{QByteArray(), Answer::NotFound, 404, QByteArray()} : *found;
  // The request has already been recorded at this point, so a test can count it although no byte
  // is sent back.
  if (route.answer == Answer::Close) {
    socket->disconnectFromHost();
    return;
  }
  QByteArray body = route.body;
  QByteArray head;
  int status = route.status;
  QByteArray sent;
  // Changes to the body happen here, before Content-Length is computed. A body of 100 bytes with
  // OneByteExtra is therefore announced and sent as 101.
  switch (route.answer) {
    case Answer::NotFound:
      status = 404;
      body = "not found";
      break;
    case Answer::RedirectToHttp:
      status = 302;
      head += "Location: http://127.0.0.1:" + QByteArray::number(port()) + request.path.toLatin1() + "\r\n";
      body.clear();
      break;
    case Answer::OneByteExtra:
      body += 'x';
      break;
    case Answer::OneByteShort:
      body.chop(1);
      break;
    default:
      break;
  }
  sent = body;
  // Only the bytes sent are halved; the length below still comes from body. A body of 1000 bytes
  // is announced as 1000 and stops after 500.
  if (route.answer == Answer::Stall) sent = body.left(body.size() / 2);
  QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
  response += "Content-Type: " + (route.contentType.isEmpty() ? QByteArray("text/plain") : route.contentType) + "\r\n";
  const qint64 bodySize = route.generatedSize >= 0 ? route.generatedSize : body.size();
  response += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
  response += "Connection: close\r\n";
  response += head;
  response += "\r\n";
  socket->write(response);
  if (route.generatedSize >= 0) {
    // The pump is copied into each connection made below, so the position is shared through a
    // pointer; separate positions would send the same bytes twice.
    auto offset = std::make_shared<qint64>(0);
    const qint64 size = route.generatedSize;
    auto pump = [socket, offset, size]() {
      constexpr qint64 kPiece = 256 * 1024;
      // Filling pauses once 1 MiB is waiting, so even a huge download needs little memory. The
      // limit is tested before a piece is added, so the amount waiting can pass it by less than
      // one piece.
      while (*offset >= 0 && *offset < size && pendingBytes(socket) < 4 * kPiece) {
        // The last piece may be shorter: 600 KiB goes out as 256, 256 and 88 KiB.
        const qint64 n = std::min(kPiece, size - *offset);
        socket->write(generatedPiece(*offset, n));
        *offset += n;
      }
      if (*offset >= size) {
        *offset = -1;
        // Bytes still waiting are written before the connection closes. The position of -1 set
        // above keeps later signals from writing or closing again.
        socket->disconnectFromHost();
      }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    // Under TLS the encrypted buffer counts as pending too, and its draining is reported by this
    // signal, so the pump must listen to both.
    if (encrypted_) connect(static_cast<QSslSocket*>(socket), &QSslSocket::encryptedBytesWritten, socket, pump);
    pump();
    return;
  }
  // The body goes out in pieces as the socket drains, so that a large body is never copied whole.
  auto offset = std::make_shared<qsizetype>(0);
  // A stalled answer leaves the connection open after its half, so the client waits for bytes that
  // do not come.
  const bool close = route.answer != Answer::Stall;
  auto pump = [socket, sent, offset, close]() {
    constexpr qsizetype kPiece = 64 * 1024;
    while (*offset >= 0 && *offset < sent.size() && pendingBytes(socket) < 4 * kPiece) {
      const qsizetype n = std::min(kPiece, sent.size() - *offset);
      socket->write(sent.constData() + *offset, n);
      *offset += n;
    }
    if (*offset >= sent.size() && close && *offset >= 0) {
      *offset = -1;  // written whole: closed once
      socket->disconnectFromHost();
    }
  };
  connect(socket, &QTcpSocket::bytesWritten, socket, pump);
  if (encrypted_) connect(static_cast<QSslSocket*>(socket), &QSslSocket::encryptedBytesWritten, socket, pump);
  // The first call fills the socket's buffer; the signals connected above then refill it as it
  // drains.
  pump();
}

}  // namespace kd::test
