#pragma once

// A model for the chat tests that answers from a script: each send takes the next scripted turn and
// emits its text pieces and its reply through queued calls, never inside send. It records every
// history it was sent.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTimer>

#include "ai/chat/model.h"

namespace kd::test {

struct ScriptedTurn {
  QStringList pieces;  // emitted through wrote before the reply
  ai::ModelReply reply;
};

class ScriptedModel : public ai::Model {
 public:
  void send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools, const QJsonArray& messages) override {
    ++serial_;
    lastSystemPrompt = systemPrompt;
    toolCount = int(tools.size());
    sent.append(messages);
    ScriptedTurn turn = turns.isEmpty() ? fallback : turns.takeFirst();
    const quint64 serial = serial_;
    for (const QString& piece : turn.pieces)
      QMetaObject::invokeMethod(
          this, [this, serial, piece] { if (serial == serial_) Q_EMIT wrote(piece); }, Qt::QueuedConnection);
    if (turn.reply.error == QLatin1String("<silent>")) return;  // never answers
    QTimer::singleShot(replyDelayMs, this, [this, serial, reply = turn.reply] {
      if (serial == serial_) Q_EMIT replied(reply);
    });
  }
  void cancel() override {
    ++serial_;
    ++cancels;
  }

  QList<ScriptedTurn> turns;
  ScriptedTurn fallback{{}, text("ok")};
  QList<QJsonArray> sent;
  QString lastSystemPrompt;
  int toolCount = 0;
  int cancels = 0;
  int replyDelayMs = 0;  // between the last piece and the reply

  static ai::ModelReply text(const QString& words) {
    ai::ModelReply reply;
    reply.content = {QJsonObject{{"type", "text"}, {"text", words}}};
    return reply;
  }
  static QJsonObject call(const QString& id, const QString& name, const QJsonObject& input = {}) {
    return QJsonObject{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
  }
  static ai::ModelReply calls(const QJsonArray& blocks, int inputTokens = 0, int outputTokens = 0) {
    ai::ModelReply reply;
    reply.content = blocks;
    reply.inputTokens = inputTokens;
    reply.outputTokens = outputTokens;
    return reply;
  }
  static ai::ModelReply failure(const QString& error, bool retryable = false) {
    ai::ModelReply reply;
    reply.error = error;
    reply.retryable = retryable;
    return reply;
  }

 private:
  quint64 serial_ = 0;
};

}  // namespace kd::test
