/*
 * Answers one request per connection on a local port and then closes it. A new connection goes to
 * accept(), which hooks up its socket, and answer() gathers the request, looks its name up in the
 * routes and writes the reply, damaged if the route says so. It works through signals on the
 * thread that made it, so that thread's event loop must run during a transfer. The free functions
 * at the end supply random bodies and a trusted certificate.
 */
#include "ml/ui/model_file_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace kd::test {

// A null certificate selects the plain HTTP branch of the other constructor.
ModelFileServer::ModelFileServer() : ModelFileServer(QSslCertificate(QByteArray()), QSslKey()) {}

ModelFileServer::ModelFileServer(const QSslCertificate& certificate, const QSslKey& key) {
  if (!certificate.isNull()) {
    auto* ssl = new QSslServer;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl->setSslConfiguration(configuration);
    server_.reset(ssl);
    secure_ = true;
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  // Port 0 lets the system pick a free port, so several servers can run at once. baseUrl() reads
  // the chosen one back.
  server_->listen(QHostAddress::LocalHost, 0);
  QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) accept(socket);
  });
}

ModelFileServer::~ModelFileServer() {
  for (const QPointer<QTcpSocket>& socket : open_)
    if (socket) socket->abort();
}

QString ModelFileServer::baseUrl() const {
  return QStringLiteral("%1://127.0.0.1:%2/").arg(secure_ ? QStringLiteral("https") : QStringLiteral("http")).arg(server_->serverPort());
}

void ModelFileServer::accept(QTcpSocket* socket) {
  open_.append(socket);
  // The socket belonged to the listener. With this object as parent it is not deleted along with
  // server_, which is destroyed before the QObject base deletes its children.
  socket->setParent(this);
  QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
  // Data may have arrived before readyRead was connected, and no further signal would announce it.
  if (socket->bytesAvailable() > 0) answer(socket);
}

void ModelFileServer::answer(QTcpSocket* socket) {
  // A request may come in several parts, so what has arrived is kept on the socket until the blank
  // line that ends the headers. The answered mark prevents a second reply if more bytes follow.
  QByteArray request = socket->property("request").toByteArray() + socket->readAll();
  socket->setProperty("request", request);
  if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
  socket->setProperty("answered", true);
  ++requests_;
  // From GET /a.bin HTTP/1.1 the second word is /a.bin, and dropping the slash gives the route
  // name a.bin. The request is already counted here, so 404 replies and redirects count too.
  const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
  const QByteArray name = words.size() > 1 ? words[1].mid(1) : QByteArray();
  const auto it = routes_.constFind(name);
  auto reply = [socket](const QByteArray& status, const QByteArray& extra, const QByteArray& body, qint64 length) {
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + extra +
                  "Connection: close\r\n\r\n" + body);
  };
  if (it == routes_.constEnd() || it->how == Serve::NotFound) {
    reply("404 Not Found", {}, "missing", 7);
    socket->disconnectFromHost();
    return;
  }
  // Damage is done to a copy, so the route stays intact for later requests. Content-Length is
  // taken from the damaged body, so the reply is valid HTTP and only the expected size or digest
  // gives it away.
  QByteArray body = it->body;
  switch (it->how) {
    case Serve::FlipByte:
      body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x5a);
      break;
    case Serve::OneMore:
      body.append('x');
      break;
    case Serve::Short:
      body.chop(1000);
      break;
    case Serve::Redirect:
      reply("302 Found", "Location: " + it->location + "\r\n", {}, 0);
      socket->disconnectFromHost();
      return;
    // The headers announce the full length at once, then 16 KiB follow every 40 ms: 64 steps, or
    // about 2.6 s, for 1 MiB. That leaves time to act in mid-transfer.
    case Serve::Throttled: {
      reply("200 OK", {}, {}, body.size());
      // The timer is a child of the socket and goes with it. The sent count is shared because the
      // handler runs after answer() has returned.
      auto* timer = new QTimer(socket);
      auto sent = std::make_shared<qint64>(0);
      QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, body, sent] {
        const QByteArray chunk = body.mid(*sent, 16 * 1024);
        socket->write(chunk);
        *sent += chunk.size();
        throttledSent_ += chunk.size();
        if (*sent >= body.size()) {
          timer->stop();
          socket->disconnectFromHost();
        }
      });
      timer->start(40);
      return;
    }
    default:
      break;
  }
  reply("200 OK", {}, body, body.size());
  // disconnectFromHost() lets pending data go out before closing, where abort() would drop it.
  socket->disconnectFromHost();
}

QByteArray randomMiB() {
  QByteArray bytes(1 << 20, Qt::Uninitialized);
  // The size divides evenly by 4, so 262144 words fill the whole uninitialised buffer.
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return bytes;
}

bool makeTrustedCertificate(QSslCertificate* certificate, QSslKey* key) {
  // The folder is static, so it lasts until the process ends, and a later call writes to the same
  // two paths.
  static QTemporaryDir folder;
  const QString keyPath = QDir(folder.path()).filePath(QStringLiteral("key.pem"));
  const QString certificatePath = QDir(folder.path()).filePath(QStringLiteral("cert.pem"));
  const int code = QProcess::execute(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
       QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath,
       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
  if (code != 0) return false;
  QFile keyFile(keyPath);
  QFile certificateFile(certificatePath);
  if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) return false;
  *key = QSslKey(keyFile.readAll(), QSsl::Rsa);
  *certificate = QSslCertificate(certificateFile.readAll());
  // The certificate is self-signed, so it is added as its own authority. The changed default
  // applies to connections set up afterwards, not to existing ones.
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificate(*certificate);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return !certificate->isNull() && !key->isNull();
}

}  // namespace kd::test
