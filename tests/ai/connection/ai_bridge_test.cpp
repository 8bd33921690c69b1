// The AI connection server, with real local-socket clients in this process.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

#include "ai/connection/ai_bridge.h"
#include "media/media_probe.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "model/ops/place_media.h"
#include "support/test_support.h"

namespace kd {
namespace {

// A client that shares the thread with the server under test. The server can only accept, read and
// answer while the event loop spins, so a test has to go through answers() or one of the QTest
// waits before it can expect an effect of what it sent.
struct Client {
  explicit Client(const QString& name) {
    socket.connectToServer(name);
    // This succeeds once the system has queued the connection, even if the server has not accepted
    // it yet. Tests that need the server to know the client therefore poll connectionCount() as
    // well.
    connected = socket.waitForConnected(2000);
  }
  void send(const QByteArray& bytes) {
    // The write alone only fills Qt's buffer; the flush hands over what the socket takes at once.
    // Whatever is left goes out when the event loop runs.
    socket.write(bytes);
    socket.flush();
  }
  // Waits until n answer lines have arrived, spinning the event loop so the server runs.
  QList<QJsonObject> answers(int n, int ms = 5000) {
    (void)QTest::qWaitFor([&] {
      // Bytes pile up across calls, and each newline counts as one answer. Lines from an earlier
      // round still count, so a test clears received before it waits for the next round. On a
      // timeout the lines so far are returned, which is why callers check the size first.
      received += socket.readAll();
      return received.count('\n') >= n;
    }, ms);
    QList<QJsonObject> out;
    for (const QByteArray& line : received.split('\n')) {
      // The split yields an empty piece after the last newline, which is no answer. A line that is
      // not JSON still gives an entry, an empty object, so it fails the field checks instead of
      // vanishing.
      if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    }
    return out;
  }
  QLocalSocket socket;
  QByteArray received;
  bool connected = false;
};

// Gives each test its own socket path, an empty document and a bridge that is not yet listening,
// so a test can install its callbacks before it calls setListening(true).
class AiBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter is static because the framework builds a new fixture object for each test. The
    // first test gets ai-1, the next ai-2, so no test meets a socket file left by another.
    folder = QDir(test::scratchDir()).filePath(QStringLiteral("ai-%1").arg(++counter));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set before the bridge is built, so the name is in place whenever the bridge looks it up.
    qputenv("KADRELINO_AI_PIPE", QFile::encodeName(folder + QStringLiteral("/socket")));
    // Stored settings outlive a test. Without this, a test that switches askFirst on would change
    // the answers in the tests that run after it.
    QSettings().remove(QStringLiteral("ai/askFirst"));
    bridge = std::make_unique<AiBridge>(&document);
  }
  void TearDown() override {
    // The bridge goes while the variable it was named by is still set and the document it points
    // to still exists.
    bridge.reset();
    qunsetenv("KADRELINO_AI_PIPE");
  }
  static inline int counter = 0;
  QString folder;
  ProjectDocument document;
  // Declared after document, so it is also destroyed before it; the bridge is built on a plain
  // pointer to that document.
  std::unique_ptr<AiBridge> bridge;
};

TEST_F(AiBridgeTest, AnswersEchoIdsInOrderAndHandleBadLinesAndSplitReads) {
  ASSERT_TRUE(bridge->setListening(true));
  EXPECT_TRUE(bridge->setListening(true));  // already on
  Client client(bridge->pipeName());
  ASSERT_TRUE(client.connected);
  client.send("{\"id\":7,\"tool\":\"get_project\"}\n{\"id\":\"a\",\"tool\":\"nope\"}\n");
  // The third request is cut in the middle of the tool's name, and the pause lets the server read
  // the first half alone. It has to keep "list_me" until the rest and the newline arrive, or the
  // request would break into two bad lines.
  client.send("{\"id\":null,\"tool\":\"list_me");
  QTest::qWait(50);
  client.send("dia\"}\nnot json\n{\"tool\":\"list_media\",\"arguments\":[1]}\n");
  // Five lines went out in all, and each gets one answer in the order sent, the broken one
  // included.
  const QList<QJsonObject> answers = client.answers(5);
  ASSERT_EQ(answers.size(), 5);
  EXPECT_EQ(answers[0][QStringLiteral("id")], QJsonValue(7));
  EXPECT_FALSE(answers[0][QStringLiteral("error")].toBool());
  EXPECT_TRUE(answers[0][QStringLiteral("text")].toString().startsWith(QStringLiteral("{\"files_in_library\":0")));
  EXPECT_EQ(answers[1][QStringLiteral("id")], QJsonValue(QStringLiteral("a")));
  EXPECT_EQ(answers[1][QStringLiteral("text")].toString(), QStringLiteral("Kadrelino has no tool \"nope\"."));
  // A null id counts as an id and comes back as null, while the last request, which sent none,
  // gets an answer without the key.
  EXPECT_TRUE(answers[2].contains(QStringLiteral("id")));
  EXPECT_TRUE(answers[2][QStringLiteral("id")].isNull());
  EXPECT_EQ(answers[2][QStringLiteral("text")].toString(), QStringLiteral("{\"files\":[]}"));
  // Text that is not JSON is treated as a request with an empty tool name. Comparing the whole
  // compact object also proves that no id was made up for it.
  EXPECT_EQ(QJsonDocument(answers[3]).toJson(QJsonDocument::Compact),
            QByteArray("{\"error\":true,\"text\":\"Kadrelino has no tool \\\"\\\".\"}"));
  EXPECT_FALSE(answers[4].contains(QStringLiteral("id")));
  // The arguments were an array instead of an object; the tool still runs, as if it had been given
  // none.
  EXPECT_FALSE(answers[4][QStringLiteral("error")].toBool());
  EXPECT_FALSE(answers[4].contains(QStringLiteral("image")));
}

TEST_F(AiBridgeTest, UnfinishedLinesAreCappedAtOneMebibyte) {
  ASSERT_TRUE(bridge->setListening(true));
  QSignalSpy counts(bridge.get(), &AiBridge::connectionsChanged);
  Client client(bridge->pipeName());
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->connectionCount() == 1; }, 2000));
  // Exactly 1024 * 1024 bytes without a newline: the longest unfinished line the server keeps. The
  // wait after it gives the server time to read everything, and the connection must survive that.
  client.send(QByteArray(1048576, 'x'));
  QTest::qWait(300);
  EXPECT_EQ(bridge->connectionCount(), 1);
  EXPECT_EQ(client.socket.state(), QLocalSocket::ConnectedState);
  // Byte 1048577 goes over the cap, and the server closes the connection instead of buffering on.
  client.send("y");
  EXPECT_TRUE(QTest::qWaitFor([&] { return bridge->connectionCount() == 0; }, 3000));
  EXPECT_EQ(counts.last().at(0).toInt(), 0);
}

TEST_F(AiBridgeTest, SwitchingOffDropsEveryConnectionAndASecondServerIsRefused) {
  ASSERT_TRUE(bridge->setListening(true));
  // Shares the document and the socket path with the first bridge, so only the first one's hold on
  // that path can make it fail.
  AiBridge second(&document);
  QString error;
  EXPECT_FALSE(second.setListening(true, &error));
  EXPECT_EQ(error, QStringLiteral("The AI connection could not be opened: another Kadrelino is already using it."));
  EXPECT_FALSE(second.isListening());

  Client a(bridge->pipeName());
  Client b(bridge->pipeName());
  // Both clients must be accepted before the switch-off, or it would have nothing to drop. The spy
  // is created after this, so it records only the signals of the drop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->connectionCount() == 2; }, 2000));
  QSignalSpy counts(bridge.get(), &AiBridge::connectionsChanged);
  EXPECT_TRUE(bridge->setListening(false));
  // Switching off twice is allowed and reports success again.
  EXPECT_TRUE(bridge->setListening(false));
  EXPECT_EQ(bridge->connectionCount(), 0);
  // last() on an empty list is not allowed, so the test stops here if no signal came.
  ASSERT_FALSE(counts.isEmpty());
  EXPECT_EQ(counts.last().at(0).toInt(), 0);
  // The lock is released with the server: another editor may take over now.
  EXPECT_TRUE(second.setListening(true, &error)) << error.toStdString();
}

TEST_F(AiBridgeTest, ASocketLeftByACrashIsTakenOverOnceTheLockIsHeld) {
  // What a killed editor leaves: a file at the socket's path that nobody listens on.
  QFile leftover(bridge->pipeName());
  // A plain file is enough to stand in for the dead socket: binding to a path that already exists
  // fails until the file is removed.
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  QString error;
  EXPECT_TRUE(bridge->setListening(true, &error)) << error.toStdString();
  Client client(bridge->pipeName());
  EXPECT_TRUE(client.connected);
}

TEST_F(AiBridgeTest, PeersOfAnotherUserAreDroppedBeforeAnyByteIsRead) {
  // Refuses every peer, so the test needs no second user account. It is installed before listening
  // starts, so no connection can slip in ahead of it.
  bridge->setPeerCheck([](qintptr) { return false; });
  ASSERT_TRUE(bridge->setListening(true));
  Client client(bridge->pipeName());
  // The event loop has not run since the connect, so the request is already waiting when the
  // server first meets this peer.
  client.send("{\"id\":1,\"tool\":\"get_project\"}\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.socket.state() == QLocalSocket::UnconnectedState; }, 3000));
  EXPECT_EQ(bridge->connectionCount(), 0);
  EXPECT_TRUE(client.received.isEmpty());
}

TEST_F(AiBridgeTest, ANestedEventLoopInAToolNeverRunsAnotherRequestInsideIt) {
  // The host tool spins a 200 ms nested loop, as a question box would.
  QStringList order;
  // Stands in for the program's own tools and logs when each call starts and ends; order is
  // captured by reference so the test can read it afterwards.
  bridge->setHostTool([&order](const QString& name, const QJsonObject& arguments) {
    order << QStringLiteral("start ") + arguments[QStringLiteral("n")].toString();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    order << QStringLiteral("end ") + arguments[QStringLiteral("n")].toString();
    ai::ToolResult result;
    result.text = name;
    return result;
  });
  ASSERT_TRUE(bridge->setListening(true));
  auto first = std::make_unique<Client>(bridge->pipeName());
  Client second(bridge->pipeName());
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->connectionCount() == 2; }, 2000));
  first->send("{\"id\":1,\"tool\":\"export_status\",\"arguments\":{\"n\":\"1\"}}\n");
  // Fires at 50 ms, inside the first tool's 200 ms loop. It sends a second request and also cuts
  // off the first client, so the running tool has to outlive the connection that asked for it. It
  // runs while second.answers() spins the loop, when the captured clients still exist.
  QTimer::singleShot(50, [&] {
    second.send("{\"id\":2,\"tool\":\"export_status\",\"arguments\":{\"n\":\"2\"}}\n");
    first->socket.abort();
  });
  const QList<QJsonObject> answers = second.answers(1);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0][QStringLiteral("id")], QJsonValue(2));
  // If the second request ran inside the first, the inner loop would have to return first and the
  // log would read start 1, start 2, end 2, end 1.
  EXPECT_EQ(order, (QStringList{QStringLiteral("start 1"), QStringLiteral("end 1"), QStringLiteral("start 2"),
                                QStringLiteral("end 2")}));
}

TEST_F(AiBridgeTest, ChangesWaitForApprovalWhenTheUserAsksFirst) {
  QSettings().setValue(QStringLiteral("ai/askFirst"), true);
  bridge->setHostTool([](const QString&, const QJsonObject&) {
    ai::ToolResult result;
    result.text = QStringLiteral("saved");
    return result;
  });
  ASSERT_TRUE(bridge->setListening(true));
  Client client(bridge->pipeName());
  client.send("{\"id\":1,\"tool\":\"save_project\"}\n{\"id\":2,\"tool\":\"get_project\"}\n");
  QList<QJsonObject> answers = client.answers(2);
  ASSERT_EQ(answers.size(), 2);
  // With askFirst on and no approval callback set, a change is refused at once instead of waiting
  // for an answer that cannot come.
  EXPECT_TRUE(answers[0][QStringLiteral("error")].toBool());
  EXPECT_EQ(answers[0][QStringLiteral("text")].toString(),
            QStringLiteral("The user wants to approve AI changes first, and Kadrelino cannot ask right now."));
  EXPECT_FALSE(answers[1][QStringLiteral("error")].toBool());  // read tools never ask

  std::function<void(bool)> pending;
  QString asked;
  // Keeps the answer function instead of calling it, like a question box that stays open. The
  // change is then undecided until the test calls pending.
  bridge->setApproval([&](const QString& tool, const QJsonObject&, std::function<void(bool)> answer) {
    asked = tool;
    pending = std::move(answer);
  });
  // The two old answers would satisfy answers(2) right away.
  client.received.clear();
  client.send("{\"id\":3,\"tool\":\"save_project\"}\n{\"id\":4,\"tool\":\"get_project\"}\n");
  QTest::qWait(200);
  EXPECT_EQ(asked, QStringLiteral("save_project"));
  // Reads the socket directly rather than through answers(), which would wait for lines that must
  // not come yet.
  EXPECT_TRUE(client.socket.readAll().isEmpty());  // the read waits behind the change
  // Calling an empty std::function throws, so the test stops here if nobody was asked.
  ASSERT_TRUE(pending);
  // The approval comes long after the callback returned. It releases the change first and then the
  // read queued behind it, so the answers keep the order 3, 4.
  pending(true);
  answers = client.answers(2);
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers[0][QStringLiteral("text")].toString(), QStringLiteral("saved"));
  EXPECT_EQ(answers[1][QStringLiteral("id")], QJsonValue(4));
}

TEST_F(AiBridgeTest, UndoingTheUsersOwnStepIsAskedForEvenWhenNothingElseIs) {
  // An edit made straight on the document, not through the bridge, counts as the user's own step.
  // It moves the history index from 0 to 1, and the checks below use that index to see whether the
  // step still stands.
  ASSERT_TRUE(document.edit(QStringLiteral("Add Marker"), [](Sequence& sequence) {
    sequence.markers.push_back(Marker{QStringLiteral("m"), 3, {}, {}});
    return true;
  }));
  ASSERT_TRUE(bridge->setListening(true));
  Client client(bridge->pipeName());
  // Without a way to ask, the user's step stays.
  client.send("{\"id\":1,\"tool\":\"undo_last_change\"}\n");
  QList<QJsonObject> answers = client.answers(1);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0][QStringLiteral("text")].toString(),
            QStringLiteral("The newest change is the user's own; Kadrelino leaves it. The user can undo it in Kadrelino."));
  EXPECT_EQ(document.history().index(), 1);

  int asked = 0;
  bool allow = false;
  // Answers from inside the callback, unlike a box that stays open. The flag is captured by
  // reference, so changing allow decides the next question without a new callback.
  bridge->setApproval([&](const QString& tool, const QJsonObject&, std::function<void(bool)> answer) {
    EXPECT_EQ(tool, QStringLiteral("undo_last_change"));
    ++asked;
    answer(allow);
  });
  client.received.clear();
  client.send("{\"id\":2,\"tool\":\"undo_last_change\"}\n");
  answers = client.answers(1);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0][QStringLiteral("text")].toString(), QStringLiteral("The user did not allow this change."));
  // A refused undo leaves the history where it was.
  EXPECT_EQ(document.history().index(), 1);

  allow = true;
  client.received.clear();
  client.send("{\"id\":3,\"tool\":\"undo_last_change\"}\n");
  answers = client.answers(1);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0][QStringLiteral("text")].toString(), QStringLiteral("{\"done\":\"Took back: Add Marker.\"}"));
  EXPECT_EQ(document.history().index(), 0);
  // Only the second and third requests reached the callback; the first came before there was one.
  EXPECT_EQ(asked, 2);
}

// A first picture of a 1080p H.264 clip takes hundreds of milliseconds to decode: on the pool, so the
// window's event loop never stalls while the AI waits for it.
TEST_F(AiBridgeTest, ASlowToolRunsOffTheGuiThread) {
  const QString clip = QDir(folder).filePath(QStringLiteral("big.mp4"));
  // Two seconds at 30 frames per second make 60 full HD frames, so all three times asked for below
  // lie inside the clip.
  ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=2"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip}));
  const ProbeResult probe = probeMedia(clip);
  ASSERT_TRUE(probe.ok) << probe.error.toStdString();
  Project project = makeNewProject();
  MediaItem item;
  item.id = newId();
  item.name = QFileInfo(clip).fileName();
  item.path = clip;
  item.info = probe.info;
  project.media.push_back(item);
  QString error;
  // An empty result means nothing was placed, and error then says why.
  ASSERT_FALSE(ops::placeMedia(project.sequence, item, 0, 0, 0, &error).isEmpty()) << error.toStdString();
  document.replaceProject(project, QString());

  ASSERT_TRUE(bridge->setListening(true));
  Client client(bridge->pipeName());
  ASSERT_TRUE(client.connected);
  qint64 longestGapMs = 0;
  QElapsedTimer sinceTick;
  sinceTick.start();
  QTimer probeTimer;
  probeTimer.setInterval(10);
  QObject::connect(&probeTimer, &QTimer::timeout, [&] {
    // restart() returns the time since the last tick and starts anew. With a tick due every 10 ms,
    // a much longer gap means that something held the event loop for that long.
    longestGapMs = std::max(longestGapMs, sinceTick.restart());
  });
  probeTimer.start();
  // Starts the measurement afresh, so the time spent on setting up does not count as a gap.
  sinceTick.restart();
  QElapsedTimer toolTime;
  toolTime.start();
  client.send("{\"id\":1,\"tool\":\"get_frames\",\"arguments\":{\"seconds\":[0.5,1,1.5],\"width\":1280}}\n");
  const QList<QJsonObject> answers = client.answers(1, 30000);
  probeTimer.stop();
  // A tool run on the GUI thread would stall the loop for about its whole time; a busy machine
  // delays single ticks too, so the bound grows with the tool's time instead of being fixed.
  const qint64 allowedGapMs = std::max<qint64>(100, toolTime.elapsed() / 2);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_FALSE(answers[0][QStringLiteral("error")].toBool()) << answers[0][QStringLiteral("text")].toString().toStdString();
  EXPECT_FALSE(answers[0][QStringLiteral("image")].toString().isEmpty());
  // A tool time of 800 ms allows a gap of 400 ms; at 150 ms half would be 75, so the floor of 100
  // applies.
  EXPECT_LT(longestGapMs, allowedGapMs) << "the window's event loop stalled while the tool ran";
}

// The socket is the user's alone: another user on the machine gets no answer (tried when the test
// runs as root, through runuser; the socket's folder is opened to others for it).
TEST_F(AiBridgeTest, AnotherUserGetsNoAnswer) {
  // execute() gives a negative value when the program cannot be started, so a missing runuser or
  // python3 skips the test just as a failing one does.
  if (::geteuid() != 0 || QProcess::execute(QStringLiteral("runuser"), {QStringLiteral("--help")}) != 0 ||
      QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("pass")}) != 0) {
    GTEST_SKIP() << "needs root, runuser and python3";
  }
  ASSERT_TRUE(bridge->setListening(true));
  // Open every folder on the way, so only the server's own checks stand between the other user and it.
  for (QString path = QFileInfo(bridge->pipeName()).absolutePath(); path.size() > 1; path = QFileInfo(path).absolutePath())
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOther | QFileDevice::ReadOther);
  // Connecting to a local socket needs write permission on its file, so without this the system
  // itself would turn the other user away.
  QFile::setPermissions(bridge->pipeName(), QFile::permissions(bridge->pipeName()) | QFileDevice::WriteOther |
                                                 QFileDevice::ReadOther);
  // Prints one line in every case. If the server closes without a word, recv gives no bytes and
  // the line is a bare "answer:"; a real reply is JSON and begins with "answer:{".
  const QString script = QStringLiteral(
      "import socket,sys\n"
      "s=socket.socket(socket.AF_UNIX)\n"
      "s.settimeout(3)\n"
      "try:\n"
      " s.connect(sys.argv[1])\n"
      " s.sendall(b'{\"id\":1,\"tool\":\"get_project\"}\\n')\n"
      " print('answer:' + s.recv(4096).decode())\n"
      "except Exception as e:\n"
      " print('refused:' + type(e).__name__)\n");
  QProcess other;
  other.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                          QStringLiteral("python3"), QStringLiteral("-c"), script, bridge->pipeName()});
  ASSERT_TRUE(other.waitForStarted(5000));
  // The server runs in this thread: spin the event loop while the other user's program waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 10000));
  const QString said = QString::fromUtf8(other.readAllStandardOutput()).trimmed();
  EXPECT_FALSE(said.startsWith(QStringLiteral("answer:{"))) << said.toStdString();
  // No output at all means that the script never ran, which must not pass as a refusal.
  EXPECT_FALSE(said.isEmpty()) << QString::fromUtf8(other.readAllStandardError()).toStdString();
  // Reaching the server, not stopped by the file's own access rights: the server's peer check refused it.
  EXPECT_FALSE(said.contains(QStringLiteral("PermissionError"))) << said.toStdString();
  EXPECT_EQ(bridge->connectionCount(), 0);
}

}  // namespace
}  // namespace kd
