#pragma once

// A stand-in for the AI model services in tests: a QTcpServer on 127.0.0.1 at a free port that
// routes by method and path, answers each route with a status, headers and body chunks (sent with
// delays, in chunked transfer encoding), and ends by finishing, by closing mid-stream or by never
// answering. Every request is recorded. Helpers build the services' own stream formats: Anthropic
// server-sent events, OpenAI-compatible server-sent events and Ollama's JSON lines.
//
// Thread: the test's GUI thread (the clients' replies run on the same event loop).

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace kd::test {

struct FakeRoute {
  enum class Ending { Finish, Close, Hang };
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QList<QByteArray> chunks;
  int delayMs = 0;  // before each chunk after the first
  Ending ending = Ending::Finish;
};

struct RecordedRequest {
  QByteArray method;
  QByteArray path;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QJsonObject json() const;
};

class FakeModelServer : public QObject {
 public:
  // How bodies are re-cut before sending, so one fixture runs in several slicings.
  enum class Slicing { AsGiven, OneByte, Whole };

  FakeModelServer();
  ~FakeModelServer() override;

  quint16 port() const;
  QString base() const;  // "http://127.0.0.1:<port>"

  // The answer to every request of method and path (replacing earlier ones).
  void route(const QByteArray& method, const QByteArray& path, const FakeRoute& answer);
  // Answers given in turn; the last one stays for any further request.
  void routeInTurn(const QByteArray& method, const QByteArray& path, const QList<FakeRoute>& answers);
  void setSlicing(Slicing slicing) { slicing_ = slicing; }

  const QList<RecordedRequest>& requests() const { return requests_; }
  int count(const QByteArray& path) const;
  QList<RecordedRequest> requestsTo(const QByteArray& path) const;
  void clearRequests() { requests_.clear(); }

  static FakeRoute anthropicStream(const QList<QJsonObject>& events);
  static FakeRoute openAiStream(const QList<QJsonObject>& chunks);  // ends with "data: [DONE]"
  static FakeRoute ollamaStream(const QList<QJsonObject>& lines);
  static FakeRoute json(int status, const QJsonObject& body);
  static FakeRoute page(int status, const QByteArray& html);

  // Anthropic events of a plain text answer and of one tool call.
  static QList<QJsonObject> anthropicText(const QStringList& pieces, int inputTokens = 0, int outputTokens = 0);
  // OpenAI chunks of text pieces and, optionally, one whole tool call.
  static QList<QJsonObject> openAiText(const QStringList& pieces);
  static QJsonObject openAiToolCall(int index, const QString& id, const QString& name, const QString& arguments);

 private:
  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const FakeRoute& route);

  QTcpServer* server_;
  QHash<QTcpSocket*, QByteArray> received_;
  QHash<QByteArray, QList<FakeRoute>> routes_;
  QList<RecordedRequest> requests_;
  Slicing slicing_ = Slicing::AsGiven;
};

}  // namespace kd::test
