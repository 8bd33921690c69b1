// The agent's tool calls: one after the other in answer order, each on a later pass of the event
// loop; changes wait for the user's approval when that is asked for; slow tools run on the thread pool
// and hand their answer back to the GUI thread.

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "ai/agent/agent.h"
#include "ai/tools/edit_tools.h"
#include "model/document/undo_history.h"

namespace kd::ai {
namespace {

const QString kUndoTool = QStringLiteral("undo_last_change");

QString jpegBase64(const QImage& image) {
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "JPG", 82);
  return QString::fromLatin1(jpeg.toBase64());
}

}  // namespace

void Agent::scheduleNextToolCall() {
  const quint64 generation = generation_;
  QTimer::singleShot(0, this, [this, generation] {
    if (generation == generation_ && busy_) nextToolCall();
  });
}

bool Agent::needsAsking(const QString& name) const {
  // Taking back a step the user made asks even when changes go ahead unasked.
  if (name == kUndoTool && !makeAll_) {
    const QString newest = contextProvider_().newestStep;
    if (!newest.isEmpty() && !isAiStep(newest)) return true;
  }
  if (!askFirst || makeAll_) return false;
  return needsApproval(name);
}

void Agent::nextToolCall() {
  if (pendingCalls_.isEmpty()) return;
  const QJsonObject call = pendingCalls_.takeAt(0).toObject();
  callInProgress_ = true;
  currentCall_ = call;
  const QString name = call.value(QLatin1String("name")).toString();
  if (needsAsking(name)) {
    approvalCall_ = call;
    Q_EMIT approvalNeeded(name, call.value(QLatin1String("input")).toObject());
    return;
  }
  callTool(call, makeAll_);
}

void Agent::decideApproval(int choice) {
  if (approvalCall_.isEmpty()) return;
  const QJsonObject call = approvalCall_;
  approvalCall_ = QJsonObject();
  if (choice == 1) {
    addToolResult(call, ToolResult::error(QStringLiteral(
                            "The user chose not to make this change. Do not make it another way; go on with the "
                            "rest, or ask them.")));
    return;
  }
  makeAll_ = choice == 2;
  callTool(call, true);
}

ToolContext Agent::contextFor(bool userApproved) const {
  ToolContext context = contextProvider_();
  context.userApproved = userApproved;
  return context;
}

ToolResult Agent::runOnGuiThread(const std::function<ToolResult()>& run) {
  // Every step pushed while the tool runs here is this request's: the undo button takes back only those.
  const quint64 before = UndoHistory::newestSerial();
  ToolResult answer = run();
  const quint64 after = UndoHistory::newestSerial();
  for (quint64 serial = before + 1; serial <= after; ++serial) changeSerials_.push_back(serial);
  return answer;
}

void Agent::callTool(const QJsonObject& call, bool userApproved) {
  const quint64 generation = generation_;
  const QString name = call.value(QLatin1String("name")).toString();
  const QJsonObject input = call.value(QLatin1String("input")).toObject();
  currentApproved_ = userApproved;
  Q_EMIT stepStarted(name, input);
  if (generation != generation_ || !busy_) return;

  if (!runsInBackground(name)) {
    const ToolResult answer = runOnGuiThread([&] {
      ToolResult first = runner_(name, input, contextFor(userApproved));
      if (!first.followUp) return first;
      const auto followUp = first.followUp;
      return followUp(contextFor(userApproved));
    });
    addToolResult(call, answer);
    return;
  }
  ToolContext context = contextFor(userApproved);
  context.stopFlag = cancelFlag_;
  QPointer<Agent> self(this);
  const ToolRunner runner = runner_;
  QThreadPool::globalInstance()->start(
      [self, generation, call, name, input, context, runner] {
        const ToolResult answer = runner(name, input, context);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, call, answer] {
              if (self) self->finishBackgroundTool(generation, call, answer);
            },
            Qt::QueuedConnection);
      },
      0);
}

void Agent::finishBackgroundTool(quint64 generation, const QJsonObject& call, const ToolResult& answer) {
  if (generation != generation_ || !busy_) return;
  ToolResult result = answer;
  if (result.followUp) {
    const auto followUp = result.followUp;
    const bool approved = currentApproved_;
    result = runOnGuiThread([&] { return followUp(contextFor(approved)); });
  }
  addToolResult(call, result);
}

QJsonObject Agent::resultBlock(const QJsonObject& call, const ToolResult& answer) {
  QJsonArray content{QJsonObject{{QLatin1String("type"), QLatin1String("text")}, {QLatin1String("text"), answer.text}}};
  if (!answer.image.isNull())
    content.append(QJsonObject{{QLatin1String("type"), QLatin1String("image")},
                               {QLatin1String("source"), QJsonObject{{QLatin1String("type"), QLatin1String("base64")},
                                                                     {QLatin1String("media_type"), QLatin1String("image/jpeg")},
                                                                     {QLatin1String("data"), jpegBase64(answer.image)}}}});
  return QJsonObject{{QLatin1String("type"), QLatin1String("tool_result")},
                     {QLatin1String("tool_use_id"), call.value(QLatin1String("id"))},
                     {QLatin1String("content"), content},
                     {QLatin1String("is_error"), answer.isError}};
}

void Agent::addToolResult(const QJsonObject& call, const ToolResult& answer) {
  const quint64 generation = generation_;
  callInProgress_ = false;
  currentCall_ = QJsonObject();
  const QString name = call.value(QLatin1String("name")).toString();
  if (!answer.isError && isEditTool(name)) changeCount_ += name == kUndoTool ? -1 : 1;
  // Kept before the signal, so that a receiver that stops the request keeps this real result.
  results_.append(resultBlock(call, answer));
  Q_EMIT stepFinished(name, call.value(QLatin1String("input")).toObject(), answer);
  if (generation != generation_ || !busy_) return;
  if (!pendingCalls_.isEmpty()) {
    scheduleNextToolCall();
    return;
  }
  history_.append(QJsonObject{{QLatin1String("role"), QLatin1String("user")}, {QLatin1String("content"), results_}});
  results_ = QJsonArray();
  makeAll_ = false;  // Make All covers the rest of one answer only
  prunePictures();
  sendTurn();
}

}  // namespace kd::ai
