/*
 * Plays the part of a streaming HTTP service by taking requests off local sockets and replying
 * with prepared routes. Bytes from a socket gather in its own buffer until a request is whole; the
 * request is then recorded, matched by method and path, and answered as a chain of timer calls
 * that write one chunk at a time. The static helpers only build routes and event lists, which a
 * test registers before the client asks. Everything runs on the event loop, so a test has to keep
 * that loop turning while it waits.
 */
#include "support/fake_model_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace kd::test {
namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

// A body that is not a JSON object gives an empty object, not an error.
QJsonObject RecordedRequest::json() const { return QJsonDocument::fromJson(body).object(); }

FakeModelServer::FakeModelServer() : server_(new QTcpServer(this)) {
  // Port 0 lets the system pick a free port. Listening starts in the constructor, so port() and
  // base() can be used at once.
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
}

FakeModelServer::~FakeModelServer() = default;

quint16 FakeModelServer::port() const { return server_->serverPort(); }

QString FakeModelServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// A list of one answer is never used up, because onReadyRead removes an entry only while another
// one follows it.
void FakeModelServer::route(const QByteArray& method, const QByteArray& path, const FakeRoute& answer) {
  routes_[method + ' ' + path] = {answer};
}

void FakeModelServer::routeInTurn(const QByteArray& method, const QByteArray& path, const QList<FakeRoute>& answers) {
  routes_[method + ' ' + path] = answers;
}

int FakeModelServer::count(const QByteArray& path) const { return int(requestsTo(path).size()); }

QList<RecordedRequest> FakeModelServer::requestsTo(const QByteArray& path) const {
  QList<RecordedRequest> found;
  for (const RecordedRequest& request : requests_)
    if (request.path == path) found.append(request);
  return found;
}

void FakeModelServer::onNewConnection() {
  // One signal can stand for several waiting connections, so the queue is emptied each time.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      // The buffer goes together with the socket, so that received_ keeps no key to a deleted
      // object.
      received_.remove(socket);
      socket->deleteLater();
    });
  }
}

// Called for whatever bytes have arrived, which may be part of a request or several requests. An
// incomplete one stays in the buffer for the next readyRead; complete ones are taken off the front
// in a loop.
void FakeModelServer::onReadyRead(QTcpSocket* socket) {
  QByteArray& data = received_[socket];
  data += socket->readAll();
  for (;;) {
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    // Splitting at the line feed leaves a carriage return on the lines, which the trimmed() calls
    // below remove.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      request.headers.insert(name, value);
      if (name == "content-length") length = value.toLongLong();
    }
    // The 4 is the blank line's two CR LF pairs. With headerEnd at 120 and a content length of 30,
    // the request is whole at 154 bytes.
    if (data.size() < headerEnd + 4 + length) return;
    request.body = data.mid(headerEnd + 4, length);
    data.remove(0, headerEnd + 4 + length);
    requests_.append(request);
    const QByteArray key = request.method + ' ' + request.path;
    FakeRoute route = FakeModelServer::page(404, "<html><body>Not here</body></html>");
    auto found = routes_.find(key);
    if (found != routes_.end() && !found->isEmpty()) {
      route = found->first();
      // With answers A and B registered in turn, the first request gets A, and the second and
      // later ones get B.
      if (found->size() > 1) found->removeFirst();
    }
    answer(socket, route);
  }
}

// Writes the head at once and leaves the body to timers, so this returns before any chunk is sent.
// The route is used only during this call; what the timers need is copied into the closure.
void FakeModelServer::answer(QTcpSocket* socket, const FakeRoute& route) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonOf(route.status) + "\r\n";
  for (const auto& header : route.headers) head += header.first + ": " + header.second + "\r\n";
  head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  socket->write(head);

  QList<QByteArray> pieces;
  if (slicing_ == Slicing::AsGiven) {
    pieces = route.chunks;
  } else {
    const QByteArray all = route.chunks.join();
    if (slicing_ == Slicing::Whole) {
      // A chunk of length zero marks the end of a chunked body, so an empty body must add no piece
      // here.
      if (!all.isEmpty()) pieces.append(all);
    } else {
      for (char c : all) pieces.append(QByteArray(1, c));
    }
  }
  // Sent one piece per event-loop pass (or per delay), so the client reads them apart.
  auto next = std::make_shared<std::function<void(int)>>();
  QPointer<QTcpSocket> guarded(socket);
  // The delay is dropped for the other slicings. Cut into single bytes, a body of 2000 bytes with
  // a 20 ms delay would take 40 seconds.
  const int delay = slicing_ == Slicing::AsGiven ? route.delayMs : 0;
  const FakeRoute::Ending ending = route.ending;
  // The function refers to itself weakly, since a strong pointer inside its own closure would be a
  // cycle that is never freed. The pending timer holds the strong pointer, which keeps the chain
  // alive from one piece to the next.
  std::weak_ptr<std::function<void(int)>> weak = next;
  *next = [guarded, pieces, delay, ending, weak](int index) {
    auto self = weak.lock();
    if (!guarded || !self) return;
    if (index < pieces.size()) {
      const QByteArray& piece = pieces[index];
      // The chunk size is written in hexadecimal, as the encoding requires: a piece of 26 bytes is
      // announced as 1a.
      guarded->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
      guarded->flush();
      // With the socket as context, the timer is dropped if the socket is deleted, and the chain
      // is released with it.
      QTimer::singleShot(delay, guarded, [self, index] { (*self)(index + 1); });
      return;
    }
    // Finish sends the zero chunk, so the client sees a complete body. Close aborts without it, so
    // the body is cut off. Hang matches neither branch and leaves the connection open and silent.
    if (ending == FakeRoute::Ending::Finish) {
      guarded->write("0\r\n\r\n");
      guarded->disconnectFromHost();
    } else if (ending == FakeRoute::Ending::Close) {
      guarded->abort();
    }
  };
  QTimer::singleShot(0, socket, [next] { (*next)(0); });
}

// The event name is copied from the object's own type field, so the two always agree. The empty
// line closes the event.
FakeRoute FakeModelServer::anthropicStream(const QList<QJsonObject>& events) {
  FakeRoute route;
  route.headers = {{"Content-Type", "text/event-stream"}};
  for (const QJsonObject& event : events)
    route.chunks.append("event: " + event.value(QLatin1String("type")).toString().toUtf8() + "\ndata: " +
                        compact(event) + "\n\n");
  return route;
}

FakeRoute FakeModelServer::openAiStream(const QList<QJsonObject>& chunks) {
  FakeRoute route;
  route.headers = {{"Content-Type", "text/event-stream; charset=utf-8"}};
  for (const QJsonObject& chunk : chunks) route.chunks.append("data: " + compact(chunk) + "\n\n");
  // The comment line ahead of the end marker is one that a client's parser has to skip without
  // taking it for data.
  route.chunks.append(": keep-alive comment\n\ndata: [DONE]\n\n");
  return route;
}

FakeRoute FakeModelServer::ollamaStream(const QList<QJsonObject>& lines) {
  FakeRoute route;
  route.headers = {{"Content-Type", "application/x-ndjson"}};
  for (const QJsonObject& line : lines) route.chunks.append(compact(line) + "\n");
  return route;
}

FakeRoute FakeModelServer::json(int status, const QJsonObject& body) {
  FakeRoute route;
  route.status = status;
  route.headers = {{"Content-Type", "application/json"}};
  route.chunks = {compact(body)};
  return route;
}

FakeRoute FakeModelServer::page(int status, const QByteArray& html) {
  FakeRoute route;
  route.status = status;
  route.headers = {{"Content-Type", "text/html"}};
  route.chunks = {html};
  return route;
}

// Builds the events in stream order: message start, one text block opened, filled and closed, then
// the message end. The input token count travels in the first event and the output count in
// message_delta, so a client must read both to get the full usage.
QList<QJsonObject> FakeModelServer::anthropicText(const QStringList& pieces, int inputTokens, int outputTokens) {
  QList<QJsonObject> events;
  events.append(QJsonObject{
      {"type", "message_start"},
      {"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", inputTokens}}}}}});
  events.append(QJsonObject{{"type", "content_block_start"},
                            {"index", 0},
                            {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
  for (const QString& piece : pieces)
    events.append(QJsonObject{{"type", "content_block_delta"},
                              {"index", 0},
                              {"delta", QJsonObject{{"type", "text_delta"}, {"text", piece}}}});
  events.append(QJsonObject{{"type", "content_block_stop"}, {"index", 0}});
  events.append(QJsonObject{{"type", "message_delta"},
                            {"delta", QJsonObject{{"stop_reason", "end_turn"}}},
                            {"usage", QJsonObject{{"output_tokens", outputTokens}}}});
  events.append(QJsonObject{{"type", "message_stop"}});
  return events;
}

QList<QJsonObject> FakeModelServer::openAiText(const QStringList& pieces) {
  QList<QJsonObject> chunks;
  // The chunks carry content deltas alone, with neither a role nor a finish reason.
  for (const QString& piece : pieces)
    chunks.append(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject{{"content", piece}}}}}}});
  return chunks;
}

QJsonObject FakeModelServer::openAiToolCall(int index, const QString& id, const QString& name,
                                            const QString& arguments) {
  QJsonObject fragment{{"index", index}, {"function", QJsonObject{{"name", name}, {"arguments", arguments}}}};
  // Leaving the id out allows a later fragment of a call, which belongs to the earlier one by its
  // index.
  if (!id.isEmpty()) fragment.insert("id", id);
  return QJsonObject{
      {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject{{"tool_calls", QJsonArray{fragment}}}}}}}};
}

}  // namespace kd::test
