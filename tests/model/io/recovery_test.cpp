// Finding work left by an unclean end, for a project folder and for untitled sessions of this and other
// processes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "io_fixture.h"
#include "model/io/autosave.h"
#include "model/io/project_file.h"
#include "model/io/recovery.h"
#include "model/io/session_lock.h"

namespace kd {
namespace {

// Checks which leftover autosave findRecovery offers, using real files whose modification times
// are set by hand. Those times are offsets in seconds from kBase, about a day back, so a case can
// order lock, autosave and project file exactly without waiting. Lock files hold process ids,
// taken from a live child process, an ended one or the test itself. The first test runs a table
// over project folders. The fixture tests cover untitled sessions, where findRecovery looks first
// and removeAutosaves and releaseSessionLock then clear what it looked at.
const QDateTime kBase = QDateTime::currentDateTime().addDays(-1).addMSecs(-QTime::currentTime().msec());

// ReadWrite opens the file without truncating it, so the content written before stays. ASSERT
// macros return without a value, so this helper has to be void.
void setTime(const QString& path, const QDateTime& time) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The bytes go first and the time second, since writing would set the modification time to now
// again.
void writeAt(const QString& path, const QByteArray& bytes, const QDateTime& time) {
  ASSERT_TRUE(test::writeBytes(path, bytes));
  setTime(path, time);
}

// Goes through saveProjectFile and reads the result back, so the autosaves in these tests are real
// project files that loadRecovery can parse. EXPECT is used because a function that returns a
// value cannot use ASSERT.
QByteArray projectBytes(const QString& name) {
  Project p = makeNewProject();
  p.name = name;
  const QString tmp = test::freshDir(QStringLiteral("bytes")) + QStringLiteral("/p.json");
  EXPECT_TRUE(saveProjectFile(p, tmp, nullptr));
  return test::readBytes(tmp);
}

// A project folder: lock (content and time), autosave times, saved-file time (invalid: none).
struct FolderCase {
  const char* what;
  QByteArray lock;  // empty: no lock file
  // Seconds after kBase, like the other times here; it has no effect when lock is empty.
  int lockAt;
  // Keep these ascending: the test takes back() as the newest autosave.
  std::vector<int> autosavesAt;
  int savedAt;  // < 0: no project.json
  bool available;
};

TEST(RecoveryTest, WhenAFolderIsOffered) {
  QProcess running;
  // Stands in for another live instance. It has to outlast the whole loop, or its lock would count
  // as one left by an ended process.
  running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(running.waitForStarted());
  const QByteArray runningPid = QByteArray::number(running.processId());
  const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
  const QByteArray endedPid = QByteArray::number(test::endedProcessId());

  // The two ties go opposite ways. An autosave at 20 with a lock at 20 is offered, so the autosave
  // may be as old as the lock. An autosave at 10 with a project saved at 10 is not offered, so it
  // must be strictly newer than the saved file.
  const FolderCase cases[] = {
      {"no lock", "", 0, {10, 20}, 5, false},
      {"lock of a running process", runningPid, 0, {10}, -1, false},
      {"lock left by an ended process", endedPid, 0, {10, 20}, 5, true},
      {"own lock", ownPid, 0, {10}, -1, true},
      {"unreadable lock", "garbage", 0, {10}, -1, true},
      {"lock newer than every autosave", endedPid, 30, {10, 20}, -1, false},
      {"autosave exactly as old as the lock", endedPid, 20, {20}, -1, true},
      {"no autosave", endedPid, 0, {}, -1, false},
      {"project saved after the autosave", endedPid, 0, {10}, 15, false},
      {"project saved exactly with the autosave", endedPid, 0, {10}, 10, false},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = test::freshDir(QStringLiteral("rec"));
    if (!c.lock.isEmpty()) writeAt(sessionLockPath(dir), c.lock, kBase.addSecs(c.lockAt));
    for (int at : c.autosavesAt)
      writeAt(autosaveDir(dir) + QStringLiteral("/autosave-%1.json").arg(at),
              projectBytes(QString::number(at)), kBase.addSecs(at));
    if (c.savedAt >= 0)
      writeAt(projectFilePath(dir), projectBytes(QStringLiteral("saved")), kBase.addSecs(c.savedAt));

    const RecoveryCandidate r = findRecovery(dir);
    EXPECT_EQ(r.available, c.available);
    EXPECT_EQ(r.folder, dir);
    // States when the result carries an autosave at all: a lock that no running process holds, and
    // a newest autosave not older than that lock. This is wider than available. In the last two
    // cases the project file is as new or newer, so nothing is offered, yet path and times are
    // still filled in.
    const bool examined = !c.lock.isEmpty() && c.lock != runningPid && !c.autosavesAt.empty() &&
                          c.autosavesAt.back() >= c.lockAt;
    if (examined) {
      const int newest = c.autosavesAt.back();
      EXPECT_EQ(r.autosavePath, autosaveDir(dir) + QStringLiteral("/autosave-%1.json").arg(newest));
      EXPECT_EQ(r.autosaveTime, kBase.addSecs(newest));
      EXPECT_EQ(r.savedTime.isValid(), c.savedAt >= 0);
      if (c.available) {
        const ProjectLoadResult loaded = loadRecovery(r);
        ASSERT_TRUE(loaded.ok);
        // The project name is the autosave's own offset, so with autosaves at 10 and 20 the name
        // "20" proves that the newest was loaded.
        EXPECT_EQ(loaded.project.name, QString::number(newest));
      }
    } else {
      EXPECT_TRUE(r.autosavePath.isEmpty());
      EXPECT_FALSE(r.autosaveTime.isValid());
    }
  }
  running.kill();
  // Waits for the child to end before its QProcess goes out of scope, since destroying one that
  // still runs makes Qt warn.
  running.waitForFinished();
}

// Gives these tests an empty untitled autosave folder. That folder is shared by the processes that
// use it, so leftovers of an earlier run could otherwise be offered as sessions.
class UntitledRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { QDir(untitledAutosaveDir()).removeRecursively(); }
  void TearDown() override {
    // Some tests end right after a findRecovery, so the release is done here for them before the
    // folder goes.
    releaseSessionLock(QString());
    QDir(untitledAutosaveDir()).removeRecursively();
  }

  // A session folder of another process with its lock and one autosave at the given times.
  static QString otherSession(qint64 pid, int lockAt, int autosaveAt, const QString& name) {
    // The folder comes from the same pid that is written into the lock, so both name one process.
    const QString dir = untitledSessionDir(pid);
    writeAt(dir + QStringLiteral("/.session.lock"), QByteArray::number(pid), kBase.addSecs(lockAt));
    writeAt(dir + QStringLiteral("/autosave-%1.json").arg(autosaveAt), projectBytes(name),
            kBase.addSecs(autosaveAt));
    return dir;
  }
};

TEST_F(UntitledRecoveryTest, OwnLeftBehindSessionIsOfferedAndReleasedWithItsAutosaves) {
  // The folder is this process's own, but the lock in it does not hold this process's id.
  writeAt(sessionLockFor(QString()), "0", kBase);
  writeAt(autosaveDirFor(QString()) + QStringLiteral("/autosave-1.json"),
          projectBytes(QStringLiteral("mine")), kBase.addSecs(1));
  writeAt(autosaveDirFor(QString()) + QStringLiteral("/notes.txt"), "keep", kBase);
  const RecoveryCandidate r = findRecovery(QString());
  EXPECT_TRUE(r.available);
  // An empty folder marks the candidate as untitled work, which has no project file and therefore
  // no saved time.
  EXPECT_TRUE(r.folder.isEmpty());
  EXPECT_FALSE(r.savedTime.isValid());
  EXPECT_EQ(loadRecovery(r).project.name, "mine");
  releaseSessionLock(QString());
  EXPECT_FALSE(QFile::exists(sessionLockFor(QString())));
  EXPECT_TRUE(listAutosaves(autosaveDirFor(QString())).isEmpty());
  // Releasing deletes the lock and the autosaves but not a file it does not know, so the folder
  // stays as well.
  EXPECT_TRUE(QFile::exists(autosaveDirFor(QString()) + QStringLiteral("/notes.txt")));
}

// A second instance that closes must not take the untitled work of a first one that still runs.
TEST_F(UntitledRecoveryTest, ClosingLeavesTheSessionOfARunningInstanceAlone) {
  QProcess first;
  first.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(first.waitForStarted());
  // With its autosave 10 seconds newer than its lock this session would qualify; only the running
  // process keeps it from being offered.
  const QString firstDir = otherSession(first.processId(), 0, 10, QStringLiteral("first"));

  // This instance starts: nothing to offer, since the first still runs; it works and closes.
  EXPECT_FALSE(findRecovery(QString()).available);
  // These calls follow a session from start to close: clear what was found, drop the old lock,
  // take a new one, autosave, release. The checks below show that they touch only this process's
  // own folder.
  removeAutosaves(QString());
  releaseSessionLock(QString());
  writeSessionLock(QString());
  ASSERT_TRUE(writeAutosave(makeNewProject(), autosaveDirFor(QString()), 5, nullptr));
  releaseSessionLock(QString());
  // Here the folder itself goes too, as nothing but the lock and the autosave was in it.
  EXPECT_FALSE(QDir(autosaveDirFor(QString())).exists());
  EXPECT_EQ(listAutosaves(firstDir).size(), 1);
  EXPECT_TRUE(QFile::exists(firstDir + QStringLiteral("/.session.lock")));

  // The first crashes: the next start offers its work, and the decision clears it.
  first.kill();
  // Without this wait the process could still count as running and its session would not be
  // offered.
  first.waitForFinished();
  const RecoveryCandidate r = findRecovery(QString());
  ASSERT_TRUE(r.available);
  EXPECT_EQ(r.autosavePath, firstDir + QStringLiteral("/autosave-10.json"));
  EXPECT_EQ(loadRecovery(r).project.name, "first");
  // The same two calls that spared firstDir above now delete it, because this time findRecovery
  // found its process ended.
  removeAutosaves(QString());
  releaseSessionLock(QString());
  EXPECT_FALSE(QDir(firstDir).exists());
}

TEST_F(UntitledRecoveryTest, NewestOfSeveralEndedSessionsIsOffered) {
  const QString a = otherSession(test::endedProcessId(), 0, 10, QStringLiteral("older"));
  const QString b = otherSession(test::endedProcessId(), 0, 20, QStringLiteral("newer"));
  // Its autosave at 30 is the latest of the three but older than its own lock at 40, so it does
  // not count and the one at 20 wins.
  const QString stale = otherSession(test::endedProcessId(), 40, 30, QStringLiteral("stale"));
  const RecoveryCandidate r = findRecovery(QString());
  ASSERT_TRUE(r.available);
  EXPECT_EQ(loadRecovery(r).project.name, "newer");
  // Whatever the choice, releasing takes every session that was looked at.
  releaseSessionLock(QString());
  for (const QString& dir : {a, b, stale}) EXPECT_FALSE(QDir(dir).exists()) << dir.toStdString();
}

// A session that ends after this process looked at start-up belongs to the next start.
TEST_F(UntitledRecoveryTest, SessionEndedAfterTheLookIsKeptForTheNextStart) {
  // This look finds no session, so there is nothing for the later clean-up to remove.
  EXPECT_FALSE(findRecovery(QString()).available);
  const QString later = otherSession(test::endedProcessId(), 0, 10, QStringLiteral("later"));
  removeAutosaves(QString());
  releaseSessionLock(QString());
  EXPECT_EQ(listAutosaves(later).size(), 1);
  EXPECT_TRUE(findRecovery(QString()).available);
}

TEST_F(UntitledRecoveryTest, FoldersThatAreNoSessionsAreIgnored) {
  // The ending 12x is not a whole number, so the folder names no process. Its lock and newer
  // autosave would otherwise look like a session.
  const QString odd = untitledAutosaveDir() + QStringLiteral("/session-12x");
  writeAt(odd + QStringLiteral("/.session.lock"), "1", kBase);
  writeAt(odd + QStringLiteral("/autosave-1.json"), projectBytes(QStringLiteral("odd")), kBase.addSecs(1));
  EXPECT_FALSE(findRecovery(QString()).available);
  releaseSessionLock(QString());
  // A folder that was passed over must also survive the release.
  EXPECT_TRUE(QDir(odd).exists());
}

}  // namespace
}  // namespace kd
