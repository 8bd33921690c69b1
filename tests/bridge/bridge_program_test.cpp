/*
 * These tests start the bridge program as a child process, feed it a whole input at once and
 * compare the lines it prints, its error output and its exit code. A run goes through one helper,
 * which returns only after the child has ended, so the checks see complete output. Where an editor
 * is needed, a FakeEditor listens on a socket in the test's own folder, and the child learns that
 * path from an environment variable. The FakeEditor must be listening before the child starts.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "bridge/editor_call.h"
#include "fake_editor.h"
#include "support/test_support.h"

// The real kadrelino-mcp, driven over its standard input and output.
namespace kd::mcp {
namespace {

using kd::test::FakeEditor;

// The defaults describe a run that never started, so a failed start shows up as finished being
// false.
struct BridgeRun {
  QList<QByteArray> lines;
  QByteArray errors;
  int exitCode = -1;
  bool finished = false;
};

// Runs the program once with the given input and waits for it to end. The variable is set only in
// the child's environment, so the test process and later runs are unaffected.
BridgeRun runBridge(const QByteArray& input, const QString& pipe) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KADRELINO_AI_PIPE", pipe);
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KD_MCP_PROGRAM), QStringList());
  BridgeRun run;
  if (!process.waitForStarted(10000)) return run;
  process.write(input);
  // Closing the channel takes effect once the pending input is written. The child then sees the
  // end of its input, which is what makes it exit; without it the wait below would run into its 30
  // s limit.
  process.closeWriteChannel();
  run.finished = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
  run.exitCode = process.exitCode();
  const QByteArray output = process.readAllStandardOutput();
  // split gives at least one piece even for empty output, so last() has an element to read and a
  // silent run ends up with an empty list.
  run.lines = output.split('\n');
  // Every answer ends with a line feed, so the last piece must be empty.
  EXPECT_TRUE(run.lines.last().isEmpty()) << "output does not end with a line feed";
  run.lines.removeLast();
  run.errors = process.readAllStandardError();
  return run;
}

class BridgeProgram : public ::testing::Test {
 protected:
  QTemporaryDir folder_{kd::test::scratchDir() + "/program-XXXXXX"};
};

TEST_F(BridgeProgram, HandlesRawLinesInOrderAndEndsWithTheInput) {
  const QString pipe = folder_.path() + "/editor";
  FakeEditor editor(pipe, [](const FakeEditor::Request& r) {
    return FakeEditor::Reply{
        FakeEditor::answer(r.line.value("id").toInteger(), "seen " + r.line.value("tool").toString())};
  });
  ASSERT_TRUE(editor.listening());

  // Eleven lines go in and seven answers come out: the two blank lines and the two messages
  // without an id get none. Line ends are mixed on purpose, and the last ping has no line feed, so
  // it is answered only if the end of input also ends a line.
  const QByteArray input =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n"
      "\r\n"
      "\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "not json\n"
      "[]\n"
      "{\"id\":\"x\"}\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"name\":\"get_project\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"get_project\"}}\r\n"
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"list_media\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"ping\"}";
  const BridgeRun run = runBridge(input, pipe);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, QByteArray());
  EXPECT_EQ(
      run.lines,
      (QList<QByteArray>{
          R"({"id":1,"jsonrpc":"2.0","result":{}})",
          R"({"error":{"code":-32700,"message":"This is not JSON: illegal value."},"id":null,"jsonrpc":"2.0"})",
          R"({"error":{"code":-32600,"message":"A message must be one JSON object."},"id":null,"jsonrpc":"2.0"})",
          R"({"error":{"code":-32600,"message":"The message names no method."},"id":"x","jsonrpc":"2.0"})",
          R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"seen get_project","type":"text"}],"isError":false}})",
          R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"seen list_media","type":"text"}],"isError":false}})",
          R"({"id":4,"jsonrpc":"2.0","result":{}})",
      }));
  // The tools/call notification never reached the editor; a fresh bridge counts from 1.
  const QList<FakeEditor::Request> requests = editor.requests();
  ASSERT_EQ(requests.size(), 2);
  // These are the bridge's own ids towards the editor, not the client's: client ids 2 and 3 travel
  // as 1 and 2.
  EXPECT_EQ(requests[0].line.value("id").toInteger(), 1);
  EXPECT_EQ(requests[1].line.value("id").toInteger(), 2);
  EXPECT_EQ(editor.connections(), 1);
}

TEST_F(BridgeProgram, WithoutTheEditorToolCallsFailAsResults) {
  QElapsedTimer timer;
  timer.start();
  const BridgeRun run =
      runBridge(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_project"}})",
                folder_.path() + "/nobody");
  ASSERT_TRUE(run.finished);
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, QByteArray());
  ASSERT_EQ(run.lines.size(), 1);
  // The failure arrives inside a normal result with isError set, not as a JSON-RPC error object.
  const QJsonObject result = QJsonDocument::fromJson(run.lines[0]).object().value("result").toObject();
  EXPECT_TRUE(result.value("isError").toBool());
  EXPECT_EQ(result.value("content")[0].toObject().value("text").toString(), editorNotRunningText());
}

TEST_F(BridgeProgram, RefusesAnOverlongLineAndGoesOn) {
  // The padding alone is 17 * 1024 * 1024 = 17825792 bytes, above the limit of 16777216. The
  // expected answer carries a null id although the line holds id 1, and the ping after it must
  // still be answered.
  const QByteArray huge =
      "{\"id\":1,\"method\":\"ping\",\"pad\":\"" + QByteArray(17 * 1024 * 1024, 'p') + "\"}\n";
  const BridgeRun run = runBridge(huge + "{\"id\":2,\"method\":\"ping\"}\n", folder_.path() + "/nobody");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(
      run.lines,
      (QList<QByteArray>{
          R"({"error":{"code":-32600,"message":"A message must be at most 16777216 bytes long."},"id":null,"jsonrpc":"2.0"})",
          R"({"id":2,"jsonrpc":"2.0","result":{}})",
      }));
}

}  // namespace
}  // namespace kd::mcp
