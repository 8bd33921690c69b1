/*
 * Plays an HTTP server for the publishing tests. Incoming bytes gather in a buffer per connection,
 * onData cuts them into requests, and finish records each complete one and writes the answer from
 * respond or defaultAnswer. The consent request leaves its challenge behind for the later token
 * request to be checked against, so the two must come in that order.
 */
#include "publish/fake_google.h"

#include <QCryptographicHash>
#include <QUrlQuery>

namespace kd::test {

FakeGoogle::FakeGoogle() {
  // Port 0 lets the system pick a free one, so tests running side by side don't collide; port()
  // tells which it is.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this]() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto connection = std::make_unique<Connection>();
      connection->socket = socket;
      // The handler keeps a plain pointer. It stays valid when the vector grows, because the
      // connection lives on the heap and is not erased before the server goes.
      Connection* raw = connection.get();
      connections_.push_back(std::move(connection));
      connect(socket, &QTcpSocket::readyRead, this, [this, raw]() { onData(raw); });
    }
  });
}

FakeGoogle::~FakeGoogle() {
  for (const auto& connection : connections_)
    if (connection->socket) connection->socket->abort();
}

QUrl FakeGoogle::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

YouTubeEndpoints FakeGoogle::endpoints() const {
  return {url(QStringLiteral("/o/oauth2/v2/auth")), url(QStringLiteral("/token")),
          url(QStringLiteral("/upload/youtube/v3/videos"))};
}

std::vector<FakeRequest> FakeGoogle::requestsTo(const QByteArray& path) const {
  std::vector<FakeRequest> found;
  for (const FakeRequest& request : requests_)
    if (request.path == path) found.push_back(request);
  return found;
}

FakeAnswer FakeGoogle::json(int status, const QByteArray& body) {
  return {status, {{"Content-Type", "application/json"}}, body};
}

FakeAnswer FakeGoogle::token() { return json(200, R"({"access_token":"tok","expires_in":3600})"); }

FakeAnswer FakeGoogle::session(const QByteArray& path) const {
  return {200, {{"Location", "http://127.0.0.1:" + QByteArray::number(port()) + path}}, {}};
}

// Called for each piece of data, however the client's bytes are split. The connection remembers
// whether it is in a head or a body, and the loop goes on until the buffer holds no further
// complete request, so several requests on one connection work.
void FakeGoogle::onData(Connection* connection) {
  QTcpSocket* socket = connection->socket;
  if (!socket) return;
  connection->buffer += socket->readAll();
  while (true) {
    if (!connection->inBody) {
      const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      // Splitting at the line feed leaves a carriage return at the end of each line, which the
      // trimming below takes off.
      const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
      connection->buffer.remove(0, end + 4);
      FakeRequest request;
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      const QByteArray target = first.value(1);
      const qsizetype mark = target.indexOf('?');
      request.path = mark < 0 ? target : target.left(mark);
      request.query = mark < 0 ? QByteArray() : target.mid(mark + 1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      connection->request = request;
      // Without this header the value is 0, so the request is complete as soon as its head is.
      connection->bodyLeft = request.header("Content-Length").toLongLong();
      connection->dropAt = dropMidBody && dropMidBody(request) ? connection->bodyLeft / 2 : -1;
      connection->inBody = true;
    }
    // With a length of 1000, dropAt is 500 and the reset comes once more than 500 bytes are in. A
    // dropAt of 0 resets at once, and -1 means no reset. The cut request is still recorded, with
    // the bytes that arrived.
    if (connection->dropAt >= 0 &&
        (connection->dropAt == 0 || connection->request.bodyBytes + connection->buffer.size() > connection->dropAt)) {
      connection->request.bodyBytes += connection->buffer.size();
      requests_.push_back(connection->request);
      connection->inBody = false;
      connection->buffer.clear();
      socket->abort();
      return;
    }
    // Bytes beyond this body belong to the next request and stay in the buffer.
    const qint64 take = std::min<qint64>(connection->bodyLeft, connection->buffer.size());
    if (!countBodiesOnly) connection->request.body += connection->buffer.left(take);
    connection->request.bodyBytes += take;
    connection->buffer.remove(0, take);
    connection->bodyLeft -= take;
    if (connection->bodyLeft > 0) return;
    finish(connection);
    if (!connection->socket) return;
  }
}

void FakeGoogle::finish(Connection* connection) {
  connection->inBody = false;
  const FakeRequest& request = connection->request;
  // Recorded before answering, so a respond function that reads requests() finds the current one
  // there too.
  requests_.push_back(request);
  if (request.path == "/token") {
    const QUrlQuery form(QString::fromUtf8(request.body));
    if (form.queryItemValue(QStringLiteral("grant_type")) == QLatin1String("authorization_code")) {
      const QByteArray verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded).toLatin1();
      // The challenge is the SHA-256 of the verifier in URL-safe base64 without padding. The form
      // is read from the kept body, so this check needs countBodiesOnly to be off.
      const QByteArray digest = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256);
      verifierMatched_ =
          digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) == challenge_;
    }
  }
  if (request.path == "/o/oauth2/v2/auth")
    challenge_ = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("code_challenge")).toLatin1();
  const FakeAnswer answer = respond ? respond(request) : defaultAnswer(request);
  if (answer.status == 0) return;  // held: no answer until the client gives up
  if (answer.status < 0) {
    // A scripted silence: the connection is reset without an answer.
    connection->socket->abort();
    return;
  }
  QByteArray text = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fake\r\n";
  for (const auto& [name, value] : answer.headers) text += name + ": " + value + "\r\n";
  // The connection stays open after the answer, so the client needs the length to know where the
  // body ends.
  text += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
  connection->socket->write(text);
}

FakeAnswer FakeGoogle::defaultAnswer(const FakeRequest& request) {
  if (request.path == "/o/oauth2/v2/auth") {
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    // The state is decoded and then encoded again, so characters such as "&" come back unchanged
    // instead of breaking the redirect's query.
    const QByteArray state = QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    return {302, {{"Location", redirect.toLatin1() + "/?state=" + state + "&code=" + code}}, {}};
  }
  return {404, {}, {}};
}

}  // namespace kd::test
