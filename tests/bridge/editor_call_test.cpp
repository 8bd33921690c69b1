/*
 * These tests call callEditor in the test process, against a FakeEditor on its own thread or, in
 * one case, a forked child. The fixture publishes the socket path through the environment and
 * keeps one client socket for all calls of a test, so a test can tell a reused connection from a
 * new one by the editor's connection count. Each script decides how the editor misbehaves, and the
 * checks cover both the failing call and the one after it. The editor has to listen before the
 * first call, otherwise that call yields the not-running error.
 */
#include <gtest/gtest.h>
#include <sys/poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>

#include "bridge/editor_call.h"
#include "bridge/mcp_messages.h"
#include "fake_editor.h"
#include "support/test_support.h"

namespace kd::mcp {
namespace {

using kd::test::FakeEditor;

// The id an answer must repeat to be accepted as belonging to this request.
qint64 idOf(const FakeEditor::Request& request) {
  return request.line.value("id").toInteger();
}

// Gives each test a fresh folder, socket path and unconnected client socket. Tests may change
// limits_ before a call, since every call passes the current values.
class EditorCall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    path_ = folder_.path() + "/editor";
    qputenv("KADRELINO_AI_PIPE", QFile::encodeName(path_));
  }
  // The variable belongs to the whole test process, so it is removed here to keep one test's path
  // from leaking into the next.
  void TearDown() override { qunsetenv("KADRELINO_AI_PIPE"); }

  QJsonObject call(const QString& tool, const QJsonObject& arguments = {}) {
    return callEditor(socket_, tool, arguments, limits_);
  }

  QTemporaryDir folder_{kd::test::scratchDir() + "/editor-XXXXXX"};
  QString path_;
  // Shared by all calls of one test: a connection left open by one call is there for the next to
  // reuse.
  QLocalSocket socket_;
  // Short waits keep the silent-editor tests fast; the program itself waits 60 s.
  EditorCallLimits limits_{1500, 400, qint64(64) * 1024 * 1024};
};

TEST_F(EditorCall, NoEditorGivesTheNotRunningErrorAtOnce) {
  QElapsedTimer timer;
  timer.start();
  const QJsonObject answer = call("get_project");
  EXPECT_LT(timer.elapsed(), 1500);
  EXPECT_EQ(answer, toolError(editorNotRunningText()));
  // A stale socket file nobody listens on is the same.
  const QString stale = folder_.path() + "/stale";
  {
    FakeEditor gone(stale, [](const FakeEditor::Request&) { return FakeEditor::Reply{}; });
  }
  qputenv("KADRELINO_AI_PIPE", QFile::encodeName(stale));
  EXPECT_EQ(call("get_project"), toolError(editorNotRunningText()));
}

TEST_F(EditorCall, RequestsCarryRisingIdsOnOneConnection) {
  FakeEditor editor(path_, [](const FakeEditor::Request& r) {
    return FakeEditor::Reply{FakeEditor::answer(idOf(r), "answer " + r.line.value("tool").toString())};
  });
  ASSERT_TRUE(editor.listening());
  // The arguments mix text and a fraction to show that both arrive unchanged in the request line.
  const QJsonObject arguments{{"clip", "abcdef12"}, {"new_end", 4.5}};
  const QJsonObject first = call("trim_clip", arguments);
  const QJsonObject second = call("get_project");
  EXPECT_EQ(first.value("text").toString(), "answer trim_clip");
  EXPECT_FALSE(first.value("error").toBool());
  EXPECT_EQ(second.value("text").toString(), "answer get_project");

  const QList<FakeEditor::Request> requests = editor.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].line,
            QJsonObject({{"id", idOf(requests[0])}, {"tool", "trim_clip"}, {"arguments", arguments}}));
  EXPECT_GE(idOf(requests[0]), 1);
  // Only the step between two ids is checked, not the first value, because the test does not rely
  // on where counting starts in this process.
  EXPECT_EQ(idOf(requests[1]), idOf(requests[0]) + 1);
  EXPECT_EQ(requests[1].line.value("arguments").toObject(), QJsonObject());
  EXPECT_EQ(editor.connections(), 1);
}

TEST_F(EditorCall, PictureAndErrorAnswersBecomeToolContent) {
  // The picture is passed on as the text it came in, without decoding, so the start of a JPEG in
  // Base64 is enough here.
  const QString jpeg = "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDAwK";
  FakeEditor editor(path_, [&jpeg](const FakeEditor::Request& r) {
    if (r.line.value("tool") == "get_frame") {
      return FakeEditor::Reply{FakeEditor::answer(idOf(r), "The timeline at 1.000 s.", false, jpeg)};
    }
    return FakeEditor::Reply{FakeEditor::answer(idOf(r), "The clip no longer exists.", true)};
  });
  ASSERT_TRUE(editor.listening());
  // Joins the two halves of the bridge: handleMessage parses the client's message and calls this
  // forwarder, which sends the request through callEditor and hands the editor's answer back to be
  // turned into content.
  const ToolForwarder forward = [this](const QString& tool, const QJsonObject& arguments) {
    return call(tool, arguments);
  };

  const QJsonObject picture =
      QJsonDocument::fromJson(
          handleMessage(R"({"id":1,"method":"tools/call","params":{"name":"get_frame"}})", forward))
          .object()
          .value("result")
          .toObject();
  EXPECT_EQ(picture.value("isError").toBool(), false);
  EXPECT_EQ(picture.value("content").toArray(),
            QJsonArray({QJsonObject{{"type", "text"}, {"text", "The timeline at 1.000 s."}},
                        QJsonObject{{"type", "image"}, {"data", jpeg}, {"mimeType", "image/jpeg"}}}));

  const QJsonObject failed =
      QJsonDocument::fromJson(
          handleMessage(R"({"id":2,"method":"tools/call","params":{"name":"get_clip"}})", forward))
          .object()
          .value("result")
          .toObject();
  EXPECT_EQ(failed.value("isError").toBool(), true);
  EXPECT_EQ(failed.value("content").toArray(),
            QJsonArray({QJsonObject{{"type", "text"}, {"text", "The clip no longer exists."}}}));
}

TEST_F(EditorCall, ClosedConnectionFailsAtOnceAndTheNextCallConnectsAnew) {
  FakeEditor editor(path_, [](const FakeEditor::Request& r) {
    if (r.connection == 1) return FakeEditor::Reply{QByteArray(), true};
    return FakeEditor::Reply{FakeEditor::answer(idOf(r), "back")};
  });
  ASSERT_TRUE(editor.listening());
  // Raised well above the 2000 ms bound below, so that a quick failure can only come from noticing
  // the closed connection and not from the silence limit running out.
  limits_.silenceTimeoutMs = 5000;
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(call("get_project"), toolError(editorSilentText()));
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_EQ(call("get_project").value("text").toString(), "back");
  EXPECT_EQ(editor.connections(), 2);
}

TEST_F(EditorCall, EditorThatQuitBetweenCallsFailsOneCallOnly) {
  // The editor answers and then goes away while the bridge is not waiting, so the bridge's socket
  // still looks connected at the next call.
  FakeEditor editor(path_, [](const FakeEditor::Request& r) {
    // Only the first connection is closed after its answer. The request sent on the dead
    // connection is lost and reported as a failure, not repeated; the third call then opens
    // connection 2.
    return FakeEditor::Reply{FakeEditor::answer(idOf(r), "ok"), r.connection == 1};
  });
  ASSERT_TRUE(editor.listening());
  EXPECT_EQ(call("get_project").value("text").toString(), "ok");
  // Gives the server thread time to close its end before the next call starts.
  QThread::msleep(100);
  EXPECT_EQ(call("get_project"), toolError(editorSilentText()));
  EXPECT_EQ(call("get_project").value("text").toString(), "ok");
  EXPECT_EQ(editor.connections(), 2);
}

TEST_F(EditorCall, SilenceAfterHalfALineEndsTheCall) {
  FakeEditor editor(path_, [](const FakeEditor::Request& r) {
    // The piece has no line feed, so it never counts as an answer. Had the connection been kept,
    // the next answer would be glued to this half line; the count of 2 at the end shows that it is
    // dropped instead.
    if (r.connection == 1) return FakeEditor::Reply{R"({"id":1,"text":"hal)"};
    return FakeEditor::Reply{FakeEditor::answer(idOf(r), "whole")};
  });
  ASSERT_TRUE(editor.listening());
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(call("get_project"), toolError(editorSilentText()));
  // The lower bound shows that the call waited out the silence limit: with 400 ms it must last at
  // least 350 ms, the 50 ms being slack for timing.
  EXPECT_GE(timer.elapsed(), limits_.silenceTimeoutMs - 50);
  EXPECT_EQ(call("get_project").value("text").toString(), "whole");
  EXPECT_EQ(editor.connections(), 2);
}

TEST_F(EditorCall, EachArrivalStartsANewSilenceWait) {
  // Three pieces 250 ms apart: 750 ms in all, but never 400 ms of silence.
  FakeEditor editor(path_, [](const FakeEditor::Request& r) {
    // The 250 ms pause is below the silence limit of 400 ms while the total is above it, so this
    // fails if the limit is measured from the start of the call.
    return FakeEditor::Reply{FakeEditor::answer(idOf(r), "slow but steady"), false, 250};
  });
  ASSERT_TRUE(editor.listening());
  EXPECT_EQ(call("get_project").value("text").toString(), "slow but steady");
}

TEST_F(EditorCall, LateAnswersOfEarlierCallsAreSkipped) {
  // The first call gets a stray line before its own answer; that answer then waits in the socket
  // when the second call starts.
  FakeEditor editor(path_, [](const FakeEditor::Request& r) {
    // Suppose the first call has id n. It reads id 0, which is not its own, and fails, leaving the
    // answer for n unread. The second call has id n + 1: it passes over n, an id already used, and
    // takes the answer for n + 1. That both happen on one connection is checked at the end.
    const qint64 id = idOf(r);
    if (r.line.value("tool") == "list_clips")
      return FakeEditor::Reply{"{\"id\":0}\n" + FakeEditor::answer(id, "first")};
    return FakeEditor::Reply{FakeEditor::answer(id, "second")};
  });
  ASSERT_TRUE(editor.listening());
  EXPECT_EQ(call("list_clips"), toolError(foreignAnswerText()));
  const QJsonObject second = call("get_project");
  EXPECT_EQ(second.value("text").toString(), "second");
  EXPECT_EQ(editor.connections(), 1);
}

TEST_F(EditorCall, AnswersThatDoNotBelongKeepTheConnection) {
  struct Case {
    const char* name;
    QByteArray line;
  };
  // Each line is complete but cannot be matched to the call: it is no JSON object, or its id is
  // missing, is text, or is far above those handed out so far. Since the line was read to its end,
  // the stream is still in step and the connection can stay.
  const Case cases[] = {
      {"not JSON", "<html>\n"},
      {"an array", "[1,2]\n"},
      {"an id from the future", "{\"id\":2147483000,\"text\":\"x\"}\n"},
      {"an id that is text", "{\"id\":\"1\",\"text\":\"x\"}\n"},
      {"no id", "{\"text\":\"x\",\"error\":false}\n"},
  };
  for (const Case& c : cases) {
    FakeEditor editor(path_, [&c](const FakeEditor::Request& r) {
      if (r.line.value("tool") == "list_clips") return FakeEditor::Reply{c.line};
      return FakeEditor::Reply{FakeEditor::answer(idOf(r), "fine")};
    });
    ASSERT_TRUE(editor.listening());
    // Every round starts a new FakeEditor on the same path. Dropping the old connection makes the
    // next call connect to the new one, whose count then starts from 1.
    socket_.abort();
    EXPECT_EQ(call("list_clips"), toolError(foreignAnswerText())) << c.name;
    EXPECT_EQ(call("get_project").value("text").toString(), "fine") << c.name;
    EXPECT_EQ(editor.connections(), 1) << c.name;
  }
}

TEST_F(EditorCall, OverlongAnswerIsRefusedAndTheConnectionRenewed) {
  limits_.maxAnswerBytes = 4096;
  FakeEditor editor(path_, [](const FakeEditor::Request& r) {
    // The second answer is exactly as long as allowed, line feed not counted.
    const qsizetype frame = FakeEditor::answer(idOf(r), QString()).size() - 1;
    // frame is the length of the line with an empty text, without its line feed. It is worked out
    // for each request because the id's digits are part of it. If frame were 32, the texts would
    // be 4065 and 4064 letters long, giving lines of 4097 and 4096 bytes against the limit of
    // 4096.
    const qsizetype textLength = r.connection == 1 ? 4097 - frame : 4096 - frame;
    return FakeEditor::Reply{FakeEditor::answer(idOf(r), QString(textLength, 'x'))};
  });
  ASSERT_TRUE(editor.listening());
  EXPECT_EQ(call("get_frame"), toolError(foreignAnswerText()));
  // Unlike a foreign answer, an overlong one ends the connection, so no remainder of it can be
  // taken for the next answer.
  EXPECT_EQ(socket_.state(), QLocalSocket::UnconnectedState);
  EXPECT_FALSE(call("get_frame").value("text").toString().isEmpty());
  EXPECT_EQ(editor.connections(), 2);
}

// A socket that another local user made first must not receive the call. Needs root, to start the
// stand-in under another user id.
TEST_F(EditorCall, RefusesAnEditorOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const QByteArray path = QFile::encodeName(path_);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that a terminating zero remains; the address was
  // zeroed above, which supplies it.
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls here. The peer credentials a client sees are those of listen().
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(2);
    // The order matters. bind comes first, while the child is still root and can create the socket
    // in the test's folder. The group is changed before the user, because after setuid the process
    // may no longer change its group. listen comes last, so that the credentials the client sees
    // are those of user 65534.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(server, 4) != 0) ::_exit(3);
    const int connection = ::accept(server, nullptr, nullptr);
    if (connection < 0) ::_exit(4);
    pollfd wait{connection, POLLIN, 0};
    char byte = 0;
    // A closed connection also wakes poll, but read then returns 0, so only a byte that really
    // arrived counts as data. Exit code 1 means the request leaked, 0 that nothing came.
    const bool gotData = ::poll(&wait, 1, 3000) > 0 && ::read(connection, &byte, 1) > 0;
    ::_exit(gotData ? 1 : 0);
  }

  // Wait until the stand-in listens.
  QElapsedTimer timer;
  timer.start();
  QJsonObject answer;
  do {
    answer = call("get_project");
    // Until the child has called bind and listen, a call reports that no editor is running. That
    // answer alone is retried; anything else is the result to check.
    if (answer != toolError(editorNotRunningText())) break;
    QThread::msleep(20);
  } while (timer.elapsed() < 3000);
  EXPECT_EQ(answer, toolError(otherUserText()));
  EXPECT_EQ(socket_.state(), QLocalSocket::UnconnectedState);

  int status = -1;
  // Collects the child, so that no zombie stays behind, and brings back its verdict on whether any
  // data arrived.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the stand-in received the request";
}

}  // namespace
}  // namespace kd::mcp
