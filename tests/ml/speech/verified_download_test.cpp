/*
 * Runs VerifiedDownload against a ModelServer whose Serve mode sets how the reply behaves. The
 * tests pass start() the server's URL, hash and body size, let the event loop run until the
 * download ends, and compare the outcome with what is on disk. The target may change only when the
 * outcome is Installed; a failed, cancelled or destroyed download must leave no new file there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include "ml/speech/model_server.h"
#include "ml/verified_download.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// A file that can't be opened reads as empty, so the absence of a target is checked with
// QFile::exists instead.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// done tells a real end from a wait that ran out, since outcome starts as Failed.
struct Ended {
  bool done = false;
  DownloadOutcome outcome = DownloadOutcome::Failed;
  QString detail;
};

// Called after start(): the handler is attached only here, so it relies on finished arriving from
// the event loop, which qWaitFor runs.
Ended run(VerifiedDownload& download, int timeoutMs = 10000) {
  Ended ended;
  QObject::connect(&download, &VerifiedDownload::finished, [&](DownloadOutcome outcome, const QString& detail) {
    ended = {true, outcome, detail};
  });
  (void)QTest::qWaitFor([&] { return ended.done; }, timeoutMs);
  return ended;
}

// What is left in the target folder besides the target itself (temporary files of a save file).
QStringList leftovers(const QString& folder) {
  // Hidden files count too. A target must bear the name removed below, or it is itself reported as
  // left over.
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  names.removeAll(QStringLiteral("ggml-test.bin"));
  return names;
}

TEST(VerifiedDownload, KeepsOnlyTheExactBytesAndNeverTouchesAnOlderFileOtherwise) {
  const struct {
    Serve mode;
    DownloadOutcome outcome;
  } cases[] = {
      {Serve::Exact, DownloadOutcome::Installed},    {Serve::OneMore, DownloadOutcome::Damaged},
      {Serve::OneLess, DownloadOutcome::Damaged},    {Serve::Changed, DownloadOutcome::Damaged},
      {Serve::NoLength, DownloadOutcome::Installed}, {Serve::ClosedHalfway, DownloadOutcome::Failed},
  };
  QNetworkAccessManager network;
  for (const auto& c : cases) {
    for (const bool older : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(c.mode) << " older " << older);
      ModelServer server(c.mode);
      ASSERT_TRUE(server.listening());
      const QString folder = scratchDir() + QStringLiteral("/download-%1-%2").arg(int(c.mode)).arg(older);
      QDir().mkpath(folder);
      const QString target = QDir(folder).filePath(QStringLiteral("ggml-test.bin"));
      // Clears a target left by an earlier run, so that the case without an older file really
      // starts without one.
      QFile::remove(target);
      if (older) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older model");
      }
      VerifiedDownload download(&network);
      ASSERT_TRUE(download.start(QUrl(server.row().url), target, server.sha256(), server.body().size()));
      EXPECT_TRUE(download.isRunning());
      const Ended ended = run(download);
      ASSERT_TRUE(ended.done);
      EXPECT_EQ(ended.outcome, c.outcome) << ended.detail.toStdString();
      EXPECT_FALSE(download.isRunning());
      if (c.outcome == DownloadOutcome::Installed) {
        EXPECT_EQ(readAll(target), server.body());
      } else if (older) {
        EXPECT_EQ(readAll(target), QByteArray("older model"));
      } else {
        EXPECT_FALSE(QFile::exists(target));
      }
      if (c.outcome == DownloadOutcome::Failed) {
        EXPECT_FALSE(ended.detail.isEmpty());
      }
      EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(QLatin1Char(' ')).toStdString();
    }
  }
}

TEST(VerifiedDownload, AStallFailsAfterTheTimeOutAndIsNoCancel) {
  VerifiedDownload::setStallTimeoutMsForTesting(300);
  ModelServer server(Serve::Stalled);
  QNetworkAccessManager network;
  const QString target = scratchDir() + QStringLiteral("/stalled.bin");
  VerifiedDownload download(&network);
  ASSERT_TRUE(download.start(QUrl(server.row().url), target, server.sha256(), server.body().size()));
  const Ended ended = run(download);
  // Reset before the ASSERT below, which leaves the test when it fails: the setting is static and
  // would carry over to later tests.
  VerifiedDownload::setStallTimeoutMsForTesting(0);
  ASSERT_TRUE(ended.done);
  EXPECT_EQ(ended.outcome, DownloadOutcome::Failed);
  EXPECT_EQ(ended.detail, QStringLiteral("No data arrived for 0.3 seconds."));
  EXPECT_FALSE(QFile::exists(target));
}

TEST(VerifiedDownload, CancelAndDestructionLeaveNoFile) {
  ModelServer server(Serve::Stalled);
  QNetworkAccessManager network;
  const QString target = scratchDir() + QStringLiteral("/cancelled.bin");
  {
    VerifiedDownload download(&network);
    QSignalSpy progress(&download, &VerifiedDownload::progress);
    QSignalSpy finished(&download, &VerifiedDownload::finished);
    ASSERT_TRUE(download.start(QUrl(server.row().url), target, server.sha256(), server.body().size()));
    // Waiting for the first bytes makes sure that cancel() meets a download with data already
    // received.
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.received() > 0; }, 5000));
    download.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(finished[0][0].value<DownloadOutcome>(), DownloadOutcome::Cancelled);
    EXPECT_GE(progress.count(), 1);
  }
  EXPECT_FALSE(QFile::exists(target));
  {
    auto download = std::make_unique<VerifiedDownload>(&network);
    ASSERT_TRUE(download->start(QUrl(server.row().url), target, server.sha256(), server.body().size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return download->received() > 0; }, 5000));
    download.reset();
    // Lets events still queued after the destruction run before the check for a file.
    QTest::qWait(50);
  }
  EXPECT_FALSE(QFile::exists(target));
  // The scratch folder also serves other tests, so only names containing "cancelled" count.
  EXPECT_TRUE(leftovers(scratchDir()).filter(QStringLiteral("cancelled")).isEmpty());
  // A folder that cannot be written: no start and no file.
  VerifiedDownload refused(&network);
  // Not even root can create files under /proc, so the refusal doesn't depend on who runs the
  // tests.
  EXPECT_FALSE(refused.start(QUrl(server.row().url), QStringLiteral("/proc/no/such/model.bin"), server.sha256(), 1024));
  EXPECT_FALSE(refused.isRunning());
}

}  // namespace
}  // namespace kd::test
