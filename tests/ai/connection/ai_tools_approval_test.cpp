// The AI tools that change the project or its library ask first on the socket when the user wants to
// approve AI changes (issue 105): the approval callback sees transcribe before anything runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSettings>
#include <QTest>
#include <memory>

#include "ai/connection/ai_bridge.h"
#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Spins the event loop until n newlines have come in, because the bridge answers in this same
// thread. The caller owns the buffer and must clear it before the next request, or the old lines
// count again. A timeout returns fewer entries, so callers check the size first.
QList<QJsonObject> answersOf(QLocalSocket& socket, QByteArray& received, int n, int ms = 5000) {
  (void)QTest::qWaitFor([&] {
    received += socket.readAll();
    return received.count('\n') >= n;
  }, ms);
  QList<QJsonObject> out;
  for (const QByteArray& line : received.split('\n'))
    if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
  return out;
}

// The decision rests on the tool's name alone: no bridge, document or setting takes part. Tools
// that only look things up must stay free of questions.
TEST(AiToolsApproval, TranscribeAndTheOtherNewEditToolsAskFirst) {
  for (const char* name : {"transcribe", "add_captions", "shorten_pauses", "remove_filler_words", "detect_beats",
                           "cut_to_beats", "pulse_on_beats", "reframe", "remove_background"}) {
    EXPECT_TRUE(ai::needsApproval(QString::fromLatin1(name))) << name;
  }
  for (const char* name : {"get_transcript", "find_in_clip", "find_highlights"}) {
    EXPECT_FALSE(ai::needsApproval(QString::fromLatin1(name))) << name;
  }
}

TEST(AiToolsApproval, TheSocketAsksBeforeTranscribeRuns) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("ai-approval"));
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("KADRELINO_AI_PIPE", QFile::encodeName(folder + QStringLiteral("/socket")));
  // Written to the stored settings, so it would outlast this test; the end of the test removes it
  // again.
  QSettings().setValue(QStringLiteral("ai/askFirst"), true);
  ProjectDocument document;
  // Held by pointer so the test can destroy it by hand, before the variable is unset and the
  // document goes.
  auto bridge = std::make_unique<AiBridge>(&document);
  QStringList asked;
  bool allow = false;
  bridge->setApproval([&](const QString& tool, const QJsonObject& arguments, std::function<void(bool)> answer) {
    // Records name and arguments as one string, for example transcribe {"language":"de"}, so a
    // single comparison shows what was asked, with which arguments and how often.
    asked << tool + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    answer(allow);
  });
  ASSERT_TRUE(bridge->setListening(true));
  QLocalSocket socket;
  socket.connectToServer(bridge->pipeName());
  ASSERT_TRUE(socket.waitForConnected(2000));
  QByteArray received;
  socket.write("{\"id\":1,\"tool\":\"transcribe\",\"arguments\":{\"language\":\"de\"}}\n");
  socket.flush();
  QList<QJsonObject> answers = answersOf(socket, received, 1);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(asked, QStringList{QStringLiteral("transcribe {\"language\":\"de\"}")});
  EXPECT_TRUE(answers[0][QStringLiteral("error")].toBool());
  EXPECT_EQ(answers[0][QStringLiteral("text")].toString(), QStringLiteral("The user did not allow this change."));

  // Allowed, it runs: on an empty project it finds nothing to write down (or no model).
  allow = true;
  received.clear();
  socket.write("{\"id\":2,\"tool\":\"transcribe\"}\n");
  socket.flush();
  answers = answersOf(socket, received, 1);
  ASSERT_EQ(answers.size(), 1);
  // The approval is not remembered: the second call is asked about again.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_TRUE(answers[0][QStringLiteral("error")].toBool());
  // Still an error, but a different one from the refusal, which shows that the call got past the
  // question and into the tool.
  EXPECT_NE(answers[0][QStringLiteral("text")].toString(), QStringLiteral("The user did not allow this change."));

  socket.disconnectFromServer();
  bridge.reset();
  QSettings().remove(QStringLiteral("ai/askFirst"));
  qunsetenv("KADRELINO_AI_PIPE");
}

}  // namespace
}  // namespace kd
