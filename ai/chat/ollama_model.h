#pragma once

// The model client of an Ollama server (as a rule one on this computer), through its own chat
// interface streamed as one JSON object per line, and the probe that finds out whether an address is
// an Ollama server and what a model there can do. No key is ever sent.
//
// Thread: GUI thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

#include "ai/chat/model.h"
#include "ai/chat/receive_buffer.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace kd {

class OllamaModel : public ai::Model {
  Q_OBJECT
 public:
  explicit OllamaModel(QObject* parent = nullptr);

  void send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
            const QJsonArray& messages) override;
  void cancel() override;

  // Stores ollamaBaseAddress of the address.
  void setAddress(const QString& address);
  void setModel(const QString& model) { model_ = model; }
  // The capability names the probe found ("tools", "vision", "thinking", ...).
  void setCapabilities(const QStringList& capabilities) { capabilities_ = capabilities; }

  QByteArray requestBody(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
                         const QJsonArray& messages) const;

 private:
  void onReadyRead(QNetworkReply* reply);
  void onFinished(QNetworkReply* reply);
  void readLines(QNetworkReply* reply);
  void failNow(const QString& error);

  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> runningReply_;
  QString address_;
  QString model_;
  QStringList capabilities_;
  ai::ReceiveBuffer buffer_;
  QString content_;       // the answer text so far (kept apart: it grows piece by piece)
  QJsonArray toolCalls_;
  int inputTokens_ = 0;
  int outputTokens_ = 0;
  QString streamError_;
  bool cutOff_ = false;
};

// Trimmed, trailing "/" removed, then one trailing "/v1" removed.
QString ollamaBaseAddress(const QString& address);
QNetworkRequest ollamaRequest(const QString& base, const char* path, int timeoutMs);
// The history as Ollama messages; pictures go to "images" when canSee, else become a note.
QJsonArray toOllamaMessages(const QString& systemPrompt, const QJsonArray& messages, bool canSee);
// Applies one stream line to the assembled message; returns its text piece.
QString applyOllamaChunk(const QJsonObject& line, QJsonObject& message);
// The same on the text and the calls held apart; at most 128 calls are kept.
QString applyOllamaChunk(const QJsonObject& line, QString& content, QJsonArray& toolCalls);
QString ollamaErrorText(int status, const QByteArray& body, const QString& networkError, const QString& model);

// kind 0: no HTTP answer (error set); 1: an answer, not Ollama's; 2: an Ollama server, with the
// model's capabilities (empty when it does not have the model). Called once, on the GUI thread, and
// only while context lives.
using OllamaProbeCallback = std::function<void(int kind, const QStringList& capabilities, const QString& error)>;
void probeOllama(QNetworkAccessManager* network, const QString& address, const QString& model, QObject* context,
                 OllamaProbeCallback callback);

}  // namespace kd
