// The agent's conversation loop with a scripted model: requests, resends after passing failures,
// the one retry after an empty answer, the step limit, old pictures, notes and stopping.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ai/agent/agent.h"
#include "ai/connection_instructions.h"
#include "support/scripted_model.h"
#include "support/wait_for.h"

namespace kd {
namespace {

using test::ScriptedModel;

// Runs the real agent against a ScriptedModel, whose turns pair the pieces written first with the
// answer that ends them. ask() starts a request, model_.sent collects what the model receives, and
// the finished signal adds its text to problems_, an empty text meaning success. waitFinished only
// looks for an entry there, so a test clears problems_ before a second request or the wait ends at
// once. Tools do not really run: the runner notes the name in ran_ and returns runAnswer_. The
// short retry delays keep the waits in milliseconds.
class AgentLoopTest : public ::testing::Test {
 protected:
  AgentLoopTest() : agent_(&model_, [] { return ai::ToolContext(); }) {
    agent_.retryDelays = {30, 80, 200};
    agent_.setToolRunner([this](const QString& name, const QJsonObject&, const ai::ToolContext&) {
      ran_.append(name);
      return runAnswer_;
    });
    QObject::connect(&agent_, &ai::Agent::finished, [this](const QString& problem) { problems_.append(problem); });
  }
  bool waitFinished(int timeoutMs = 5000) { return test::waitFor([this] { return !problems_.isEmpty(); }, timeoutMs); }

  ScriptedModel model_;
  ai::Agent agent_;
  QStringList problems_;
  QStringList ran_;
  ai::ToolResult runAnswer_ = ai::ToolResult::fromJson({{"ok", true}});
};

// Reads the last content block of the last message, since notes to the model may follow other
// blocks.
QString lastText(const QJsonArray& history) {
  return history.last().toObject().value("content").toArray().last().toObject().value("text").toString();
}

// Spaces alone start nothing, and a request made while another runs is neither queued nor sent.
// When the first turn fails for good, its question leaves the history too, so asking again does
// not repeat it.
TEST_F(AgentLoopTest, BlankAndBusyRequestsAreDroppedAndAFailedFirstTurnLeavesNothing) {
  agent_.ask("   ");
  EXPECT_FALSE(agent_.busy());
  EXPECT_TRUE(model_.sent.isEmpty());

  model_.turns = {{{}, ScriptedModel::failure("No key")}};
  agent_.ask("Cut at 0:02");
  // Comes while the first request is still open, so the model has seen one request, not two.
  agent_.ask("something else");
  EXPECT_EQ(model_.sent.size(), 1);
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(problems_, QStringList{"No key"});
  EXPECT_TRUE(agent_.history().isEmpty());
  EXPECT_EQ(model_.toolCount, 52);
  EXPECT_EQ(model_.lastSystemPrompt, ai::chatSystemPrompt());
}

// The second argument of failure() marks a failure as passing, which makes the agent send the same
// request again. Each request starts with the full set of waits: the first one uses up one, and
// the next still gets all three.
TEST_F(AgentLoopTest, PassingFailuresAreResentAfterWaits) {
  QSignalSpy dropped(&agent_, &ai::Agent::writingDropped);
  model_.turns = {{{"par"}, ScriptedModel::failure("busy", true)}, {{}, ScriptedModel::text("Done")}};
  agent_.ask("go");
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(problems_, QStringList{""});
  // The piece "par" was already shown when the turn failed, so listeners are told once to drop it
  // before the resend writes anew.
  EXPECT_EQ(dropped.count(), 1);
  EXPECT_EQ(model_.sent.size(), 2);
  EXPECT_EQ(agent_.history().size(), 2);

  problems_.clear();
  model_.sent.clear();
  // Four failures use up the first try and its three resends; the text of the last one is what the
  // user gets.
  for (int i = 1; i <= 4; ++i) model_.turns.append({{}, ScriptedModel::failure(QString("busy %1").arg(i), true)});
  QElapsedTimer clock;
  clock.start();
  agent_.ask("again");
  ASSERT_TRUE(waitFinished());
  // The three waits add up to 310 ms, which is a lower bound only, as timers may fire late.
  EXPECT_GE(clock.elapsed(), 30 + 80 + 200);
  EXPECT_EQ(problems_, QStringList{"busy 4"});
  EXPECT_EQ(model_.sent.size(), 4);
}

// White space alone and an answer with no calls both count as empty. The first one earns a single
// retry with a reminder, the second ends the request with a message to the user.
TEST_F(AgentLoopTest, TwoEmptyAnswersEndTheRequest) {
  model_.turns = {{{}, ScriptedModel::text("  \n")}, {{}, ScriptedModel::calls({})}};
  agent_.ask("go");
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(problems_, QStringList{"The AI gave no answer. Try again, or say it in other words."});
  const QJsonArray history = model_.sent.last();
  ASSERT_EQ(history.size(), 3);
  // The blank text is replaced by dots, so the assistant's message keeps its place between the two
  // user messages without being empty.
  EXPECT_EQ(history.at(1).toObject().value("content").toArray().first().toObject().value("text").toString(), "...");
  EXPECT_EQ(lastText(history), "(Your answer was empty. Do what was asked with the tools, or say why you cannot.)");
}

// More turns are scripted than the limit allows, so it is the limit that ends the request and not
// the end of the script.
TEST_F(AgentLoopTest, TheFortyFirstToolAnswerStops) {
  for (int i = 0; i < 45; ++i)
    model_.turns.append({{}, ScriptedModel::calls({ScriptedModel::call(QString("c%1").arg(i), "get_project")})});
  agent_.ask("go");
  ASSERT_TRUE(waitFinished(20000));
  EXPECT_EQ(problems_, QStringList{"Stopped after 40 steps without coming to an end. What was changed so far is in the "
                                   "undo list."});
  // Ids start at c0, so the fortieth call that ran is c39, the id checked below; c40 came with the
  // answer that was dropped.
  EXPECT_EQ(ran_.size(), 40);
  // The history ends with the last results; the 41st answer, whose calls did not run, is gone.
  const QJsonObject last = agent_.history().last().toObject();
  EXPECT_EQ(last.value("role").toString(), "user");
  EXPECT_EQ(last.value("content").toArray().first().toObject().value("tool_use_id").toString(), "c39");
}

// Six calls bring six pictures. Those of p0 and p1 give way to a sentence while their tool results
// stay, so each call keeps its answer.
TEST_F(AgentLoopTest, OnlyTheFourNewestPicturesStayAttached) {
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  runAnswer_.image = picture;
  for (int i = 0; i < 6; ++i)
    model_.turns.append({{}, ScriptedModel::calls({ScriptedModel::call(QString("p%1").arg(i), "get_project")})});
  agent_.ask("look");
  ASSERT_TRUE(waitFinished());
  QStringList kinds;
  for (const QJsonValue& message : agent_.history())
    for (const QJsonValue& block : message.toObject().value("content").toArray())
      if (block.toObject().value("type") == "tool_result") {
        // A result's content has its text first and the picture, or the sentence in its place,
        // second.
        const QJsonObject second = block.toObject().value("content").toArray().at(1).toObject();
        kinds.append(second.value("type").toString() == "image" ? "image" : second.value("text").toString());
      }
  const QString gone = "(The picture is no longer attached. Ask for it again if you need it.)";
  EXPECT_EQ(kinds, (QStringList{gone, gone, "image", "image", "image", "image"}));
  // The second last message holds the newest tool result; the closing answer follows it.
  const QJsonObject image = agent_.history().at(agent_.history().size() - 2).toObject().value("content").toArray().first()
                                .toObject().value("content").toArray().at(1).toObject();
  // The data is base64 of a JPEG, which begins with these three bytes.
  EXPECT_TRUE(QByteArray::fromBase64(image.value("source").toObject().value("data").toString().toLatin1()).startsWith("\xff\xd8\xff"));
}

// The note is joined to the trimmed request with a blank line between them and then emptied, so it
// is told once. The second half calls clear() in the middle of a request, which has to end that
// request before the counts and the history go.
TEST_F(AgentLoopTest, UndoNoteGoesBeforeTheNextRequestAndClearResets) {
  agent_.undoNote = "(The user took back your last change with Undo.)";
  model_.turns = {{{}, ScriptedModel::calls({}, 0, 0)}};
  model_.turns = {{{}, ScriptedModel::text("fine")}};
  agent_.ask("  next  ");
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(model_.sent.first().first().toObject().value("content").toArray().first().toObject().value("text").toString(),
            "(The user took back your last change with Undo.)\n\nnext");
  EXPECT_TRUE(agent_.undoNote.isEmpty());

  problems_.clear();
  model_.turns = {{{}, ScriptedModel::calls({ScriptedModel::call("a", "get_project")}, 100, 20)},
                  {{}, ScriptedModel::failure("<silent>")}};
  QSignalSpy tokens(&agent_, &ai::Agent::tokensChanged);
  QStringList order;
  QObject::connect(&agent_, &ai::Agent::finished, [&] { order.append("finished"); });
  QObject::connect(&agent_, &ai::Agent::tokensChanged, [&] { order.append("tokens"); });
  agent_.ask("more");
  // One request was sent above, so the third is the one that carries the tool's result; at this
  // point the agent is waiting for an answer.
  ASSERT_TRUE(test::waitFor([&] { return model_.sent.size() == 3; }, 5000));
  EXPECT_EQ(agent_.inputTokens(), 100);
  // Forgets the signals sent while the request ran, leaving only those of clear() to compare.
  order.clear();
  agent_.clear();
  EXPECT_EQ(order, (QStringList{"finished", "tokens"}));
  EXPECT_EQ(problems_.last(), "Stopped.");
  EXPECT_EQ(agent_.inputTokens() + agent_.outputTokens(), 0);
  EXPECT_TRUE(agent_.history().isEmpty());
}

// Pins the prompt's make-up: the shared instructions word for word, then the chat's own part. A
// change to that part's wording needs the length and the number of list items here changed with
// it.
TEST_F(AgentLoopTest, SystemPromptIsTheGuideAndTheChatPart) {
  const QString prompt = ai::chatSystemPrompt();
  ASSERT_TRUE(prompt.startsWith(ai::connectionInstructions()));
  const QString own = prompt.mid(ai::connectionInstructions().size());
  EXPECT_EQ(own.size(), 920);
  EXPECT_TRUE(own.startsWith("\n\nYou are the assistant in Kadrelino's own chat panel, beside the timeline. The user "
                             "writes there what they want done to their video."));
  EXPECT_EQ(own.count("\n- "), 5);
  EXPECT_TRUE(own.contains("Only a tool changes the project. Never say a change is made unless a tool made it in this "
                           "answer: call the tool first, then tell."));
}

}  // namespace
}  // namespace kd
