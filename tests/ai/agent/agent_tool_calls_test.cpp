// The agent's tool calls through the real dispatcher on a project with one clip: order, approval,
// skip, counting changes, stopping, and slow tools on the pool.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

#include "../tools/tool_fixture.h"
#include "ai/agent/agent.h"
#include "model/document/project_document.h"
#include "support/scripted_model.h"
#include "support/wait_for.h"

namespace kd {
namespace {

using test::ScriptedModel;

// Sends scripted tool calls through the real dispatcher to a document with one clip, then checks
// the events, the results in the history and the undo stack. The fixture turns the agent's signals
// into strings in events_, so a test can wait for a step or a question and compare the order.
// While a question is open the agent waits for decideApproval: 0 makes the change, 1 skips it, 2
// makes it and the rest of that answer's changes. A request is over once problems_ has an entry,
// which has to be cleared before the next wait.
QJsonObject split(const QString& id, double seconds) {
  return ScriptedModel::call(id, "split_clip", {{"seconds", seconds}});
}

class AgentToolCallsTest : public ::testing::Test {
 protected:
  // The agent takes a function instead of a finished context, so host_.document can be set after
  // the agent is built.
  AgentToolCallsTest() : agent_(&model_, [this] { return ai::makeToolContext(host_); }) {
    document_.replaceProject(test::projectWithClip(), QString());
    host_.document = &document_;
    QObject::connect(&agent_, &ai::Agent::finished, [this](const QString& problem) { problems_.append(problem); });
    QObject::connect(&agent_, &ai::Agent::stepStarted,
                     [this](const QString& tool, const QJsonObject&) { events_.append("started " + tool); });
    QObject::connect(&agent_, &ai::Agent::stepFinished, [this](const QString& tool, const QJsonObject&, const ai::ToolResult& answer) {
      events_.append("finished " + tool + (answer.isError ? " error" : ""));
    });
    QObject::connect(&agent_, &ai::Agent::approvalNeeded,
                     [this](const QString& tool, const QJsonObject&) { events_.append("asks " + tool); });
  }
  bool waitFinished(int timeoutMs = 5000) { return test::waitFor([this] { return !problems_.isEmpty(); }, timeoutMs); }
  // Also returns at once for an event that is already in the list; a test that expects the same
  // event again has to count.
  bool waitFor(const QString& event) {
    return test::waitFor([&] { return events_.contains(event); }, 5000);
  }
  // The tool results the model was sent last, as {id: is_error}.
  QJsonArray lastResults() const {
    // Searches from the end because a closing answer may follow the results. Returns the message's
    // blocks as they stand, so a request joined to the results would be among them.
    for (qsizetype i = agent_.history().size() - 1; i >= 0; --i) {
      const QJsonArray content = agent_.history().at(i).toObject().value("content").toArray();
      if (content.first().toObject().value("type") == "tool_result") return content;
    }
    return {};
  }

  ProjectDocument document_;
  ai::ToolHost host_;
  // The agent holds a pointer to the model; being declared before it, the model is destroyed after
  // it.
  ScriptedModel model_;
  ai::Agent agent_;
  QStringList problems_;
  QStringList events_;
};

// Reading the project needs no consent even with askFirst set, while the split stops at the
// question and has not been reported as started.
TEST_F(AgentToolCallsTest, AskFirstRunsReadsAndWaitsForChanges) {
  agent_.askFirst = true;
  model_.turns = {{{}, ScriptedModel::calls({ScriptedModel::call("a", "get_project"), split("b", 2)})}};
  agent_.ask("Cut at 0:02");
  ASSERT_TRUE(waitFor("asks split_clip"));
  EXPECT_EQ(events_, (QStringList{"started get_project", "finished get_project", "asks split_clip"}));
  // A skipped call still gets a result, marked as an error, whose text tells the model not to try
  // another way. The document and the change count stay untouched.
  agent_.decideApproval(1);
  ASSERT_TRUE(waitFinished());
  const QJsonArray results = lastResults();
  ASSERT_EQ(results.size(), 2);
  const QJsonObject skipped = results.at(1).toObject();
  EXPECT_TRUE(skipped.value("is_error").toBool());
  EXPECT_EQ(skipped.value("content").toArray().first().toObject().value("text").toString(),
            "The user chose not to make this change. Do not make it another way; go on with the rest, or ask them.");
  EXPECT_EQ(agent_.changeCount(), 0);
  EXPECT_EQ(document_.history().index(), 0);
  // A late decision must not start anything: the two requests are the question and the one with
  // the results.
  agent_.decideApproval(0);  // nothing waits
  EXPECT_EQ(model_.sent.size(), 2);
}

// Two splits push two undo steps and the third call takes the newer one back, so 2 - 1 = 1 change
// counts and the undo index is 1. The agent may undo its own step without asking.
TEST_F(AgentToolCallsTest, ResultsInCallOrderAndChangesCounted) {
  model_.turns = {{{}, ScriptedModel::calls({split("a", 2), split("b", 4), ScriptedModel::call("c", "undo_last_change")})}};
  agent_.ask("go");
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(events_, (QStringList{"started split_clip", "finished split_clip", "started split_clip", "finished split_clip",
                                  "started undo_last_change", "finished undo_last_change"}));
  const QJsonArray results = lastResults();
  ASSERT_EQ(results.size(), 3);
  EXPECT_EQ(results.at(0).toObject().value("tool_use_id").toString(), "a");
  EXPECT_EQ(results.at(2).toObject().value("tool_use_id").toString(), "c");
  EXPECT_EQ(agent_.changeCount(), 1);
  EXPECT_EQ(document_.history().index(), 1);
  EXPECT_TRUE(document_.history().undoText().startsWith("AI: "));
  // Both pushed steps are recorded; one of them is in effect.
  ASSERT_EQ(agent_.changeSerials().size(), 2u);
  EXPECT_TRUE(document_.history().inEffect(agent_.changeSerials()[0]));
  EXPECT_FALSE(document_.history().inEffect(agent_.changeSerials()[1]));
}

// Importing counts as a change and asks as well. The final count of 3 comes from the splits at 2,
// 4 and 6 s; the import adds nothing to it.
TEST_F(AgentToolCallsTest, ApprovalCoversEveryChangeAndMakeAllEndsWithTheAnswer) {
  agent_.askFirst = true;
  model_.turns = {{{}, ScriptedModel::calls({ScriptedModel::call("i", "import_file", {{"path", "/nowhere/a.mp4"}})})},
                  {{}, ScriptedModel::calls({split("a", 2), split("b", 4)})},
                  {{}, ScriptedModel::calls({split("c", 6)})}};
  agent_.ask("go");
  ASSERT_TRUE(waitFor("asks import_file"));
  agent_.decideApproval(0);
  ASSERT_TRUE(waitFor("asks split_clip"));
  agent_.decideApproval(2);
  // Make All covered the rest of that answer; the next answer asks again.
  ASSERT_TRUE(test::waitFor([&] { return events_.count("asks split_clip") == 2; }, 5000));
  // Both splits ran on one question: the one for the cut at 2 s also covered the cut at 4 s.
  EXPECT_EQ(events_.count("finished split_clip"), 2);
  agent_.decideApproval(0);
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(agent_.changeCount(), 3);
}

// The newest undo step belongs to the user here, so the agent has to ask before taking it back
// although askFirst is not set.
TEST_F(AgentToolCallsTest, UndoOfTheUsersStepAsksEvenWithoutAskFirst) {
  ASSERT_TRUE(document_.edit("Mute", [](Sequence& s) {
    s.audioTracks.front().muted = true;
    return true;
  }, QString()));
  ASSERT_EQ(document_.history().undoText(), "Mute");
  const int before = document_.history().index();
  model_.turns = {{{}, ScriptedModel::calls({ScriptedModel::call("u", "undo_last_change")})}};
  agent_.ask("undo");
  ASSERT_TRUE(waitFor("asks undo_last_change"));
  agent_.decideApproval(0);
  ASSERT_TRUE(waitFinished());
  // Once approved, the undo really happens and takes one step off the stack.
  EXPECT_EQ(document_.history().index(), before - 1);
}

// Stops between the first and the second of three calls. The finished cut keeps its true result
// and the other two get an error result, so no call in the history is left without an answer.
TEST_F(AgentToolCallsTest, StopKeepsRealResultsAndTheNextRequestJoinsThem) {
  QObject::connect(&agent_, &ai::Agent::stepFinished, [this](const QString&, const QJsonObject&, const ai::ToolResult&) {
    // Queued, so stop() runs from the event loop after the signal has been handled. The fixture's
    // receiver was connected first and has already logged the event when this count is made.
    if (events_.count("finished split_clip") == 1) QMetaObject::invokeMethod(&agent_, [this] { agent_.stop(); }, Qt::QueuedConnection);
  });
  model_.turns = {{{}, ScriptedModel::calls({split("a", 2), split("b", 4), split("c", 6)})}};
  agent_.ask("cut three times");
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(problems_, QStringList{"Stopped."});
  const QJsonArray results = lastResults();
  ASSERT_EQ(results.size(), 3);
  EXPECT_FALSE(results.at(0).toObject().value("is_error").toBool());
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(results.at(i).toObject().value("is_error").toBool());
    EXPECT_EQ(results.at(i).toObject().value("content").toArray().first().toObject().value("text").toString(),
              "Stopped by the user.");
  }
  EXPECT_EQ(agent_.history().at(1).toObject().value("role").toString(), "assistant");  // the answer stays

  problems_.clear();
  model_.turns = {{{}, ScriptedModel::text("ok")}};
  agent_.ask("go on");
  ASSERT_TRUE(waitFinished());
  const QJsonArray sent = model_.sent.last();
  ASSERT_EQ(sent.size(), 3);  // request, answer, one user message holding results and the new request
  const QJsonArray joined = sent.at(2).toObject().value("content").toArray();
  EXPECT_EQ(joined.last().toObject().value("text").toString(), "go on");
  // Three results and the new request's text share one user message, so two user messages never
  // follow each other.
  EXPECT_EQ(joined.size(), 4);
}

// Here stop() runs directly inside the stepStarted signal, so the agent has to look again after
// sending it and before running the tool. The undo index of 0 shows that no cut was made.
TEST_F(AgentToolCallsTest, AStepStartedReceiverThatStopsPreventsTheCall) {
  QObject::connect(&agent_, &ai::Agent::stepStarted, [this] { agent_.stop(); });
  model_.turns = {{{}, ScriptedModel::calls({split("a", 2)})}};
  agent_.ask("go");
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(document_.history().index(), 0);
  EXPECT_EQ(lastResults().first().toObject().value("is_error").toBool(), true);
}

// get_frames runs on the global thread pool, where a stop cannot interrupt it. The request ends at
// once, and the result that arrives later must bring no event and no new request.
TEST_F(AgentToolCallsTest, StopWhileASlowToolIsHeldDropsItsLateResult) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  bool entered = false;
  // The runner uses this test's local variables from a pool thread, so the mutex guards both flags
  // and the thread has to be done before the test returns.
  agent_.setToolRunner([&](const QString& name, const QJsonObject& input, const ai::ToolContext& context) {
    if (name != "get_frames") return ai::runTool(name, input, context);
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    released.wait(lock, [&] { return release; });
    return ai::ToolResult::fromJson({{"late", true}});
  });
  model_.turns = {{{}, ScriptedModel::calls({ScriptedModel::call("f", "get_frames", {{"seconds", QJsonArray{1, 2}}})})}};
  agent_.ask("look");
  // Makes sure the tool is already running; stopped earlier, the call might never have begun.
  ASSERT_TRUE(test::waitFor([&] { std::lock_guard<std::mutex> lock(mutex); return entered; }, 5000));
  agent_.stop();
  // Checked without a wait, as stop() reports the end before it returns.
  EXPECT_EQ(problems_, QStringList{"Stopped."});
  const int eventsBefore = int(events_.size());
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  // First the worker has to return, then the 100 ms of event loop below give its late result the
  // chance to be delivered and dropped.
  QThreadPool::globalInstance()->waitForDone();
  test::waitFor([] { return false; }, 100);
  EXPECT_EQ(events_.size(), eventsBefore);
  EXPECT_EQ(model_.sent.size(), 1);
}

}  // namespace
}  // namespace kd
