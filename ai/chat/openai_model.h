#pragma once

// The model client of OpenAI-compatible chat-completions services (OpenAI, Gemini's compatible
// endpoint, a service of the user's own): the history in block form becomes chat messages, the
// streamed or whole answer becomes content blocks again. Tool calls arrive in fragments by index;
// indexes outside 0..127 are dropped, so a hostile index cannot grow the list.
//
// Thread: GUI thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <vector>

#include "ai/chat/model.h"
#include "ai/chat/receive_buffer.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kd {

// The assistant message of a stream, assembled from its chunks. Text and arguments grow in plain
// strings (a JSON object rewritten per chunk would make a long answer quadratic).
class ChatAssembly {
 public:
  // Applies one chunk; true when it carried text (then in *text). Fragments with an index outside
  // 0..127, or beyond 128 calls, are dropped.
  bool apply(const QJsonObject& chunk, QString* text = nullptr);
  // "content" and, when there are calls, "tool_calls" in index order.
  QJsonObject message() const;
  bool hasToolCalls() const { return !calls_.empty(); }
  void clear();
  // Starts from a message of the same shape.
  void load(const QJsonObject& message);

 private:
  struct Call {
    QString id;
    QString name;
    QString arguments;
    QJsonValue extraContent{QJsonValue::Undefined};  // undefined when the service sent none
  };
  QString content_;
  std::vector<Call> calls_;
};

class OpenAiModel : public ai::Model {
  Q_OBJECT
 public:
  explicit OpenAiModel(QObject* parent = nullptr);

  void send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
            const QJsonArray& messages) override;
  void cancel() override;

  void setAddress(const QString& address) { address_ = address; }
  void setApiKey(const QString& key) { apiKey_ = key; }
  void setModel(const QString& model) { model_ = model; }
  // Ask for token usage in the stream (OpenAI itself).
  void setIncludeUsage(bool on) { includeUsage_ = on; }

  static QByteArray requestBody(const QString& model, const QString& systemPrompt,
                                const std::vector<ai::ToolSpec>& tools, const QJsonArray& messages,
                                bool includeUsage);

 private:
  void onReadyRead(QNetworkReply* reply);
  void onFinished(QNetworkReply* reply);
  void readChunks(QNetworkReply* reply);
  void failNow(const QString& error);

  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> runningReply_;
  ai::ReceiveBuffer buffer_;
  ChatAssembly message_;  // the assistant message so far
  QJsonObject usage_;
  QString streamError_;
  bool cutOff_ = false;
  QString address_;
  QString apiKey_;
  QString model_;
  bool includeUsage_ = false;
};

// The tools in the function form of chat completions (also Ollama's).
QJsonArray chatTools(const std::vector<ai::ToolSpec>& tools);
// The history (block form) as chat messages, the system message first.
QJsonArray toChatMessages(const QString& systemPrompt, const QJsonArray& messages);
// Applies one stream chunk to a message of the assembled shape; true when it carried text (then in
// *text). The client itself assembles with ChatAssembly.
bool applyChatDelta(const QJsonObject& chunk, QJsonObject& message, QString* text = nullptr);
// The content blocks of an assistant message.
QJsonArray toContentBlocks(const QJsonObject& message);
QString openAiErrorText(int status, const QJsonObject& body, const QString& networkError);

}  // namespace kd
