#include "ai/agent/agent.h"

#include <QTimer>
#include <climits>

#include "ai/connection_instructions.h"
#include "app/core/translation.h"

namespace kd::ai {
namespace {

constexpr int kMaxSteps = 40;
constexpr int kKeptPictures = 4;

const char kChatPart[] =
    "\n\nYou are the assistant in Kadrelino's own chat panel, beside the timeline. The user writes there what they "
    "want done to their video.\n"
    "- Answer in the user's language, in a few plain sentences: no headings, no lists of what you could do, no tool "
    "names. The panel already shows each step you take.\n"
    "- Do the work first, then say what was done and where, with times as m:ss; or say what was not possible, and "
    "why.\n"
    "- Only a tool changes the project. Never say a change is made unless a tool made it in this answer: call the "
    "tool first, then tell.\n"
    "- \"Cut at 0:02\" (also \"schneide bei 0:02\" or \"Schnitt bei 0:02\") means one cut there with split_clip. "
    "Taking a stretch away is \"cut out\" or \"remove\" (\"rausschneiden\", \"entfernen\").\n"
    "- When a request can be read in two ways that give different videos, ask one short question before changing "
    "anything. Otherwise just go ahead without asking: every change can be undone by the user.";

QJsonObject textBlock(const QString& text) {
  return QJsonObject{{QLatin1String("type"), QLatin1String("text")}, {QLatin1String("text"), text}};
}

QJsonObject message(const char* role, const QJsonArray& content) {
  return QJsonObject{{QLatin1String("role"), QLatin1String(role)}, {QLatin1String("content"), content}};
}

int addTokens(int sum, int more) { return int(std::min<qint64>(qint64(sum) + std::max(more, 0), INT_MAX)); }

}  // namespace

QString chatSystemPrompt() { return connectionInstructions() + QLatin1String(kChatPart); }

Agent::Agent(Model* model, ToolContextProvider contextProvider, QObject* parent)
    : QObject(parent),
      model_(model),
      contextProvider_(std::move(contextProvider)),
      runner_(&runTool),
      cancelFlag_(std::make_shared<std::atomic<bool>>(false)) {
  qRegisterMetaType<kd::ai::ToolResult>();
  connect(model, &Model::replied, this, &Agent::onReplied);
  connect(model, &Model::wrote, this, [this](const QString& words) {
    if (busy_) Q_EMIT writing(words);
  });
}

void Agent::ask(const QString& text) {
  const QString trimmed = text.trimmed();
  if (busy_ || trimmed.isEmpty()) return;
  busy_ = true;
  stepCount_ = 0;
  retryIndex_ = 0;
  changeCount_ = 0;
  changeSerials_.clear();
  makeAll_ = false;
  emptyRetried_ = false;
  cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
  ++generation_;

  const QString request = undoNote.isEmpty() ? trimmed : undoNote + QLatin1String("\n\n") + trimmed;
  undoNote.clear();
  historyBefore_ = int(history_.size());
  // A history that ends in a user message (the results of a stopped answer) takes the request into
  // that message: two user turns in a row would be refused by the services.
  const QJsonObject last = history_.isEmpty() ? QJsonObject() : history_.last().toObject();
  requestJoined_ = last.value(QLatin1String("role")).toString() == QLatin1String("user");
  if (requestJoined_) {
    messageBeforeJoin_ = last;
    QJsonArray content = last.value(QLatin1String("content")).toArray();
    content.append(textBlock(request));
    QJsonObject joined = last;
    joined.insert(QLatin1String("content"), content);
    history_.replace(history_.size() - 1, joined);
  } else {
    history_.append(message("user", {textBlock(request)}));
  }
  Q_EMIT started();
  sendTurn();
}

void Agent::sendTurn() {
  if (model_) model_->send(chatSystemPrompt(), toolCatalogue(), history_);
}

void Agent::onReplied(const ModelReply& reply) {
  if (!busy_) return;
  if (reply.retryable && retryIndex_ < retryDelays.size()) {
    Q_EMIT writingDropped();
    const int wait = retryDelays[retryIndex_++];
    const quint64 generation = generation_;
    QTimer::singleShot(wait, this, [this, generation] {
      if (generation == generation_ && busy_) sendTurn();
    });
    return;
  }
  if (!reply.error.isEmpty()) {
    if (stepCount_ == 0) {
      // The request leaves no unanswered message behind.
      while (history_.size() > historyBefore_) history_.removeLast();
      if (requestJoined_ && !history_.isEmpty()) history_.replace(history_.size() - 1, messageBeforeJoin_);
    }
    finish(reply.error);
    return;
  }
  inputTokens_ = addTokens(inputTokens_, reply.inputTokens);
  outputTokens_ = addTokens(outputTokens_, reply.outputTokens);
  retryIndex_ = 0;
  Q_EMIT tokensChanged();

  bool empty = true;
  for (const QJsonValue& value : reply.content) {
    const QJsonObject block = value.toObject();
    if (block.value(QLatin1String("type")).toString() == QLatin1String("tool_use") ||
        !block.value(QLatin1String("text")).toString().trimmed().isEmpty())
      empty = false;
  }
  if (empty) {
    if (!emptyRetried_) {
      emptyRetried_ = true;
      history_.append(message("assistant", {textBlock(QStringLiteral("..."))}));
      history_.append(message(
          "user", {textBlock(QStringLiteral(
                      "(Your answer was empty. Do what was asked with the tools, or say why you cannot.)"))}));
      sendTurn();
      return;
    }
    finish(kd::tr("The AI gave no answer. Try again, or say it in other words."));
    return;
  }

  history_.append(message("assistant", reply.content));
  QStringList texts;
  for (const QJsonValue& value : reply.content) {
    const QJsonObject block = value.toObject();
    const QString type = block.value(QLatin1String("type")).toString();
    if (type == QLatin1String("text")) {
      const QString text = block.value(QLatin1String("text")).toString().trimmed();
      if (!text.isEmpty()) texts.append(text);
    } else if (type == QLatin1String("tool_use")) {
      pendingCalls_.append(block);
    }
  }
  if (!texts.isEmpty()) {
    const quint64 generation = generation_;
    Q_EMIT said(texts.join(QLatin1String("\n\n")));
    if (generation != generation_) return;  // a receiver stopped the request
  }
  if (pendingCalls_.isEmpty()) {
    finish(QString());
    return;
  }
  if (++stepCount_ > kMaxSteps) {
    history_.removeLast();
    pendingCalls_ = QJsonArray();
    finish(kd::tr("Stopped after %1 steps without coming to an end. What was changed so far is in the undo list.")
               .arg(kMaxSteps));
    return;
  }
  scheduleNextToolCall();
}

void Agent::finish(const QString& problem) {
  cancelFlag_->store(true);
  busy_ = false;
  callInProgress_ = false;
  approvalCall_ = QJsonObject();
  currentCall_ = QJsonObject();
  pendingCalls_ = QJsonArray();
  results_ = QJsonArray();
  makeAll_ = false;
  ++generation_;
  Q_EMIT finished(problem);
}

void Agent::stop() {
  if (!busy_) return;
  if (model_) model_->cancel();
  if (callInProgress_ || !pendingCalls_.isEmpty() || !results_.isEmpty()) {
    // The answer stays, so the model knows which of its calls ran: the real results of those, and a
    // stopped result for every call that waited, ran or was not reached.
    QJsonArray results = results_;
    QJsonArray stopped = pendingCalls_;
    if (callInProgress_ && !currentCall_.isEmpty()) stopped.prepend(currentCall_);
    for (const QJsonValue& call : std::as_const(stopped)) {
      ToolResult answer = ToolResult::error(QStringLiteral("Stopped by the user."));
      results.append(resultBlock(call.toObject(), answer));
    }
    history_.append(message("user", results));
  }
  finish(kd::tr("Stopped."));
}

void Agent::clear() {
  stop();
  history_ = QJsonArray();
  changeCount_ = 0;
  changeSerials_.clear();
  inputTokens_ = 0;
  outputTokens_ = 0;
  Q_EMIT tokensChanged();
}

void Agent::prunePictures() {
  const QString goneNote = QStringLiteral("(The picture is no longer attached. Ask for it again if you need it.)");
  int seen = 0;
  for (qsizetype m = history_.size() - 1; m >= 0; --m) {
    QJsonObject msg = history_.at(m).toObject();
    QJsonArray blocks = msg.value(QLatin1String("content")).toArray();
    bool messageChanged = false;
    for (qsizetype b = blocks.size() - 1; b >= 0; --b) {
      QJsonObject block = blocks.at(b).toObject();
      if (block.value(QLatin1String("type")).toString() != QLatin1String("tool_result")) continue;
      QJsonArray inner = block.value(QLatin1String("content")).toArray();
      bool blockChanged = false;
      for (qsizetype i = inner.size() - 1; i >= 0; --i) {
        if (inner.at(i).toObject().value(QLatin1String("type")).toString() != QLatin1String("image")) continue;
        if (++seen <= kKeptPictures) continue;
        inner.replace(i, textBlock(goneNote));
        blockChanged = true;
      }
      if (!blockChanged) continue;
      block.insert(QLatin1String("content"), inner);
      blocks.replace(b, block);
      messageChanged = true;
    }
    if (!messageChanged) continue;
    msg.insert(QLatin1String("content"), blocks);
    history_.replace(m, msg);
  }
}

}  // namespace kd::ai

#include "moc_agent.cpp"
