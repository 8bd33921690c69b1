#pragma once

// The model client of the Anthropic Messages API: one streamed POST per request with the system
// prompt and the tool catalogue marked for prompt caching; server-sent events become wrote signals
// and, at the end, one replied with text and tool_use blocks and the token counts.
//
// The key goes only where kd::aiKeyAllowed allows, redirects stay on the same origin, and nothing
// here logs a header, an address or a body.
//
// Thread: GUI thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "ai/chat/model.h"
#include "ai/chat/receive_buffer.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kd {

class AnthropicModel : public ai::Model {
  Q_OBJECT
 public:
  explicit AnthropicModel(QObject* parent = nullptr);

  void send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
            const QJsonArray& messages) override;
  void cancel() override;

  void setApiKey(const QString& key) { apiKey_ = key; }
  void setModel(const QString& model) { model_ = model; }
  const QString& model() const { return model_; }

  // The request body (compact JSON) send would post.
  static QByteArray requestBody(const QString& model, const QString& systemPrompt,
                                const std::vector<ai::ToolSpec>& tools, const QJsonArray& messages);

 private:
  void onReadyRead(QNetworkReply* reply);
  void onFinished(QNetworkReply* reply);
  void readEvents(QNetworkReply* reply);
  QString handleEvent(const QJsonObject& event);
  ai::ModelReply streamedResult() const;
  void failNow(const QString& error);

  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> runningReply_;
  ai::ReceiveBuffer buffer_;
  ai::ModelReply streamedReply_;     // token counts and error of the stream
  std::vector<QJsonObject> blocks_;  // the content blocks so far, by index
  QStringList blockTexts_;           // text of each text block (kept apart: appended piece by piece)
  QStringList toolInputs_;           // partial JSON of each tool_use block
  bool stoppedForLength_ = false;
  bool sawMessageStop_ = false;  // the stream's last event arrived
  QString apiKey_;
  QString model_;
  QUrl address_;
  quint64 serial_ = 0;  // a request's number; a deferred reply of an older one is dropped
};

// The user's text of a failure: status 0 for no HTTP answer (with networkError); the body's
// "error" → "message" where the status has no text of its own.
QString anthropicErrorText(int status, const QJsonObject& body, const QString& networkError);
// The object with "cache_control" {"type": "ephemeral"}.
QJsonObject withCacheControl(QJsonObject object);

}  // namespace kd
