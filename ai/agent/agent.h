#pragma once

// The AI chat's conversation loop: the user's request, the system prompt, the tool catalogue and
// the whole conversation go to the model; the tools its answer calls run one after the other (slow
// ones on the thread pool, changes after the user's approval when that is asked for); their results
// go back as the next turn, until the model answers without a tool call.
//
// Every deferred step (zero-delay shots, resend timers, background results) carries the generation it
// was made in and does nothing once a request has started or ended since.
//
// Thread: GUI thread. Only a slow tool's first step runs on QThreadPool::globalInstance(), with a
// context made here and the request's stop flag.

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "ai/chat/model.h"
#include "ai/tools/tool_dispatch.h"

Q_DECLARE_METATYPE(kd::ai::ToolResult)

namespace kd::ai {

// connectionInstructions followed by the chat panel's own part (English, for the model).
QString chatSystemPrompt();

class Agent : public QObject {
  Q_OBJECT
 public:
  // Runs one tool's first step (no follow-up); the dispatcher's runTool unless a test replaces it.
  using ToolRunner = std::function<ToolResult(const QString& name, const QJsonObject& input, const ToolContext& context)>;

  Agent(Model* model, ToolContextProvider contextProvider, QObject* parent = nullptr);

  // Starts a request; ignored while busy and for a blank text.
  void ask(const QString& text);
  // Ends the running request with "Stopped."; nothing when idle.
  void stop();
  // Stops, then forgets the conversation and the counts.
  void clear();
  // The user's decision on the waiting change: 0 make it, 1 skip, 2 make all (for this answer).
  void decideApproval(int choice);

  bool busy() const { return busy_; }
  int inputTokens() const { return inputTokens_; }
  int outputTokens() const { return outputTokens_; }
  // Changes the tools made in this request (edits less the AI's own undos).
  int changeCount() const { return changeCount_; }
  // The undo serials of the steps this request's tool calls pushed, oldest first.
  const std::vector<quint64>& changeSerials() const { return changeSerials_; }
  const QJsonArray& history() const { return history_; }

  void setToolRunner(ToolRunner runner) { runner_ = std::move(runner); }

  // Written by the chat panel.
  bool askFirst = false;
  QString undoNote;  // put before the next request, then emptied
  std::vector<int> retryDelays{3000, 8000, 20000};

 Q_SIGNALS:
  void started();
  void writing(const QString& words);
  void writingDropped();
  void said(const QString& text);
  void approvalNeeded(const QString& tool, const QJsonObject& arguments);
  void stepStarted(const QString& tool, const QJsonObject& arguments);
  void stepFinished(const QString& tool, const QJsonObject& arguments, const kd::ai::ToolResult& answer);
  void finished(const QString& problem);
  void tokensChanged();

 private:
  void sendTurn();
  void onReplied(const ModelReply& reply);
  void finish(const QString& problem);
  void prunePictures();
  void scheduleNextToolCall();
  void nextToolCall();
  bool needsAsking(const QString& name) const;
  void callTool(const QJsonObject& call, bool userApproved);
  void finishBackgroundTool(quint64 generation, const QJsonObject& call, const ToolResult& answer);
  void addToolResult(const QJsonObject& call, const ToolResult& answer);
  ToolContext contextFor(bool userApproved) const;
  ToolResult runOnGuiThread(const std::function<ToolResult()>& run);
  static QJsonObject resultBlock(const QJsonObject& call, const ToolResult& answer);

  QPointer<Model> model_;  // not owned; the window may destroy it before the panel
  ToolContextProvider contextProvider_;
  ToolRunner runner_;
  QJsonArray history_;
  QJsonArray pendingCalls_;
  QJsonArray results_;
  QJsonObject currentCall_;  // taken from pendingCalls_, result not yet added
  bool busy_ = false;
  bool callInProgress_ = false;
  bool makeAll_ = false;  // for the rest of this answer's calls
  bool currentApproved_ = false;
  bool emptyRetried_ = false;
  QJsonObject approvalCall_;
  int stepCount_ = 0;
  size_t retryIndex_ = 0;
  int changeCount_ = 0;
  std::vector<quint64> changeSerials_;
  int inputTokens_ = 0;
  int outputTokens_ = 0;
  quint64 generation_ = 0;
  std::shared_ptr<std::atomic<bool>> cancelFlag_;
  // How the request's first message was added, so that a failed first turn can take it back.
  int historyBefore_ = 0;
  bool requestJoined_ = false;
  QJsonObject messageBeforeJoin_;
};

}  // namespace kd::ai
