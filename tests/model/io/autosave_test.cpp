// Autosave files (names, order, pruning) and the session lock (content, reading, releasing).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>
#include <QStandardPaths>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "io_fixture.h"
#include "model/io/atomic_file.h"
#include "model/io/autosave.h"
#include "model/io/project_file.h"
#include "model/io/session_lock.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// A day back, so that a file written during a test is newer than those dated from here, even the
// ones a few minutes later.
const QDateTime kBase = QDateTime::currentDateTime().addDays(-1);

// Creates a file with a chosen modification time. The time is set last, since writing the content
// would change it again. A failed ASSERT leaves only this helper, not the test that called it.
void touch(const QString& path, const QDateTime& time, const QByteArray& bytes = "{}") {
  ASSERT_TRUE(test::writeBytes(path, bytes));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QStringList names(const QStringList& paths) {
  QStringList result;
  for (const QString& p : paths) result.append(QFileInfo(p).fileName());
  return result;
}

// Seven autosaves, the newest named autosave-7.json, one minute apart.
QString sevenAutosaves() {
  const QString dir = test::freshDir(QStringLiteral("autosave"));
  // autosave-1 is dated 60 seconds after kBase and autosave-7 is dated 420 seconds after it, so
  // the numbers follow the age.
  for (int i = 1; i <= 7; ++i) touch(dir + QStringLiteral("/autosave-%1.json").arg(i), kBase.addSecs(60 * i));
  return dir;
}

TEST(AutosaveTest, WriteNamesTheFileByTimeAndKeepsTheNewest) {
  const QString dir = sevenAutosaves();
  QString error;
  // The new file makes eight. Keeping 5 leaves it and numbers 7 to 4, and deletes 3, 2 and 1.
  ASSERT_TRUE(writeAutosave(makeNewProject(), dir, 5, &error)) << error.toStdString();
  const QStringList left = names(listAutosaves(dir));
  ASSERT_EQ(left.size(), 5);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^autosave-\\d{8}-\\d{6}-\\d{3}\\.json$")).match(left[0]).hasMatch())
      << left[0].toStdString();
  EXPECT_EQ(left.mid(1),
            (QStringList{"autosave-7.json", "autosave-6.json", "autosave-5.json", "autosave-4.json"}));
  EXPECT_TRUE(loadProjectFile(dir + QLatin1Char('/') + left[0]).ok);
}

TEST(AutosaveTest, KeepBelowOneKeepsOnlyTheNewFile) {
  // Zero and negative limits act like 1: the copy just written survives its own pruning.
  for (int keep : {0, -2}) {
    const QString dir = sevenAutosaves();
    ASSERT_TRUE(writeAutosave(makeNewProject(), dir, keep, nullptr));
    const QStringList left = names(listAutosaves(dir));
    ASSERT_EQ(left.size(), 1) << keep;
    EXPECT_NE(left[0], "autosave-7.json");
  }
}

TEST(AutosaveTest, FailedWriteDeletesNothing) {
  const QString dir = sevenAutosaves();
  const QString away = dir + QStringLiteral("-away");
  // The hook runs just before the commit and moves the folder away, so the finished data has no
  // place to go and the write fails at its last step.
  detail::setBeforeCommitHookForTesting([&] { QDir().rename(dir, away); });
  QString error;
  const bool written = writeAutosave(makeNewProject(), dir, 5, &error);
  // The hook is global. It has to be cleared here, or later saves would run it with references to
  // locals that are gone.
  detail::setBeforeCommitHookForTesting({});
  ASSERT_TRUE(QDir().rename(away, dir));
  EXPECT_FALSE(written);
  EXPECT_TRUE(error.startsWith(QStringLiteral("Saving "))) << error.toStdString();
  // Old copies are pruned only after a successful write, so all seven remain.
  EXPECT_EQ(listAutosaves(dir).size(), 7);
}

// Holds every autosave at its commit until opened, and counts how many are there at once.
class CommitGate {
 public:
  CommitGate() {
    detail::setBeforeCommitHookForTesting([this] {
      const int now = ++inside;
      most = std::max(most.load(), now);
      std::unique_lock<std::mutex> lock(mutex_);
      // The condition is tested under the lock, so a writer that arrives when the gate is already
      // open passes at once, and a spurious wakeup does not let one through.
      opened_.wait(lock, [this] { return open_; });
      --inside;
    });
  }
  // The order matters. Opening first releases held writers, as waiting for them with the gate shut
  // would never end. The hook goes last, when no writer can still be using this object. This also
  // runs when an ASSERT leaves the test early.
  ~CommitGate() {
    open();
    waitForBackgroundAutosaves();
    detail::setBeforeCommitHookForTesting({});
  }
  void open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // Holds only writers that arrive afterwards. One that has already passed is not stopped, so let
  // earlier writes finish before closing.
  void close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  // Atomic, because the test thread reads them while a writer changes them.
  std::atomic<int> inside{0};
  std::atomic<int> most{0};

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

std::shared_ptr<const Project> named(const char* name) {
  auto p = std::make_shared<Project>(makeNewProject());
  p->name = QString::fromLatin1(name);
  return p;
}

TEST(AutosaveTest, BackgroundWritesGoOneAtATimeAndTheNewestWaitingOneWins) {
  const QString project = test::freshDir(QStringLiteral("background"));
  const QString dir = autosaveDirFor(project);
  QObject receiver;
  QStringList reports;
  // The result must arrive in the receiver's thread, here the test's own, which is why reports
  // needs no lock.
  const auto report = [&](bool written, const QString& error) {
    EXPECT_EQ(QThread::currentThread(), receiver.thread());
    reports.append(written ? QStringLiteral("written") : error);
  };
  // Declared after receiver, reports and report, so it is destroyed first: the writes end while
  // everything their callback refers to still exists.
  CommitGate gate;
  writeAutosaveInBackground(named("first"), dir, 5, &receiver, report);
  // The caller does not wait for the write.
  ASSERT_TRUE(test::waitFor([&] { return gate.inside == 1; }, 10000));
  // With "first" held at its commit, "second" has to wait, and "third" then takes its place.
  // "second" is neither written nor reported, so two files and two reports are expected from three
  // calls.
  writeAutosaveInBackground(named("second"), dir, 5, &receiver, report);
  writeAutosaveInBackground(named("third"), dir, 5, &receiver, report);
  // Files are named by the millisecond: the second write must not take the first one's name.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  gate.open();
  waitForBackgroundAutosaves();
  ASSERT_TRUE(test::waitFor([&] { return reports.size() == 2; }, 10000));
  EXPECT_EQ(reports, (QStringList{"written", "written"}));
  EXPECT_EQ(gate.most, 1);
  const QStringList files = listAutosaves(dir);
  ASSERT_EQ(files.size(), 2);
  // The list starts with the newest file, which must hold the last project handed over.
  EXPECT_EQ(loadProjectFile(files.first()).project.name, QStringLiteral("third"));

  // A removal (the project was saved) waits for the write under way and drops the one waiting: no copy
  // newer than the saved project is left.
  gate.close();
  writeAutosaveInBackground(named("fourth"), dir, 5, &receiver, report);
  ASSERT_TRUE(test::waitFor([&] { return gate.inside == 1; }, 10000));
  writeAutosaveInBackground(named("fifth"), dir, 5, &receiver, report);
  // removeAutosaves() blocks until "fourth" is through the gate. Called in this thread, it would
  // never get as far as gate.open().
  std::thread remover([&] { removeAutosaves(project); });
  // Gives the remover time to begin its wait while "fourth" is still held.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gate.open();
  remover.join();
  // Were "fifth" still queued, it would be written by now and show up in the list below.
  waitForBackgroundAutosaves();
  EXPECT_TRUE(listAutosaves(dir).isEmpty());
  EXPECT_EQ(gate.most, 1);
}

TEST(AutosaveTest, ListingOrderAndWhatCounts) {
  const QString dir = test::freshDir(QStringLiteral("list"));
  // Equal times are ordered by name, descending, so b comes before a. The upper-case name counts
  // too and comes last, being five seconds older.
  touch(dir + QStringLiteral("/autosave-a.json"), kBase);
  touch(dir + QStringLiteral("/autosave-b.json"), kBase);
  touch(dir + QStringLiteral("/AUTOSAVE-C.JSON"), kBase.addSecs(-5));
  // From here on nothing may be listed: a wrong extension, a wrong prefix, a folder and a link,
  // each of which matches the pattern only in part or only by name.
  touch(dir + QStringLiteral("/autosave-1.txt"), kBase);
  touch(dir + QStringLiteral("/backup.json"), kBase);
  QDir().mkpath(dir + QStringLiteral("/autosave-x.json"));
  touch(dir + QStringLiteral("/elsewhere.json"), kBase.addSecs(10));
  ASSERT_TRUE(
      QFile::link(dir + QStringLiteral("/elsewhere.json"), dir + QStringLiteral("/autosave-link.json")));
  EXPECT_EQ(names(listAutosaves(dir)),
            (QStringList{"autosave-b.json", "autosave-a.json", "AUTOSAVE-C.JSON"}));
  EXPECT_TRUE(listAutosaves(dir + QStringLiteral("/none")).isEmpty());

  // Removing autosaves leaves every other file, and the target of a link, alone.
  removeAutosaves(QFileInfo(dir).absolutePath() + QStringLiteral("/none"));
  const QString project = test::freshDir(QStringLiteral("remove"));
  touch(autosaveDir(project) + QStringLiteral("/autosave-1.json"), kBase);
  touch(autosaveDir(project) + QStringLiteral("/notes.txt"), kBase);
  removeAutosaves(project);
  EXPECT_EQ(QDir(autosaveDir(project)).entryList(QDir::Files), QStringList{"notes.txt"});
}

// A linked autosave folder is refused for writing as for pruning, so copies cannot pile up wherever the
// link points; a dangling link is not followed to create its target either.
TEST(AutosaveTest, NothingIsWrittenOrDeletedThroughALinkedAutosaveFolder) {
  const QString elsewhere = test::freshDir(QStringLiteral("elsewhere"));
  touch(elsewhere + QStringLiteral("/autosave-1.json"), kBase);
  const QString project = test::freshDir(QStringLiteral("linked"));
  ASSERT_TRUE(QFile::link(elsewhere, autosaveDir(project)));
  removeAutosaves(project);
  QString error;
  // The limit of 1 would delete autosave-1.json if pruning followed the link, and three rounds
  // would show copies gathering there.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(writeAutosave(makeNewProject(), autosaveDir(project), 1, &error));
  EXPECT_EQ(error, QStringLiteral("The autosave folder %1 is a symbolic link. Kadrelino writes no automatic "
                                  "copies through it; replace it with a real folder.")
                       .arg(QDir::toNativeSeparators(autosaveDir(project))));
  EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{"autosave-1.json"});

  const QString dangling = test::freshDir(QStringLiteral("dangling"));
  const QString target = dangling + QStringLiteral("/target");
  ASSERT_TRUE(QFile::link(target, autosaveDir(dangling)));
  EXPECT_FALSE(writeAutosave(makeNewProject(), autosaveDir(dangling), 1, nullptr));
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(SessionLockTest, PlacesOfLocksAndAutosaves) {
  const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  // An empty project path means an untitled project. Its folder carries the process id, so two
  // running instances do not share copies or a lock.
  const QString session =
      appData + QStringLiteral("/autosave/untitled/session-%1").arg(QCoreApplication::applicationPid());
  EXPECT_EQ(untitledAutosaveDir(), appData + QStringLiteral("/autosave/untitled"));
  EXPECT_EQ(sessionLockFor(QString()), session + QStringLiteral("/.session.lock"));
  EXPECT_EQ(autosaveDirFor(QString()), session);
  EXPECT_EQ(sessionLockFor(QStringLiteral("/p")), "/p/.kadrelino-session.lock");
  EXPECT_EQ(autosaveDirFor(QStringLiteral("/p")), "/p/autosave");
}

TEST(SessionLockTest, ReadsOnlyPlainDecimalIds) {
  const QString dir = test::freshDir(QStringLiteral("pid"));
  struct Case {
    QByteArray content;
    qint64 pid;
  };
  // 0 stands for "no usable id". Blanks around the number are ignored, but a sign, an inner blank
  // or a value too large for qint64 (at most 19 digits) makes the content invalid.
  const Case cases[] = {{"42\n", 42}, {" 17 ", 17}, {"abc", 0}, {"", 0},
                        {"-5", 0},    {"+7", 0},    {"4 2", 0}, {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    ASSERT_TRUE(test::writeBytes(sessionLockPath(dir), c.content));
    EXPECT_EQ(sessionLockPid(dir), c.pid);
  }
  QFile::remove(sessionLockPath(dir));
  EXPECT_EQ(sessionLockPid(dir), 0);
}

TEST(SessionLockTest, WritesThisProcessIdAndNeverFollowsALink) {
  const QString dir = test::freshDir(QStringLiteral("write"));
  const QString target = dir + QStringLiteral("/precious.txt");
  ASSERT_TRUE(test::writeBytes(target, "keep me"));
  ASSERT_TRUE(QFile::link(target, sessionLockPath(dir)));
  // The link itself is replaced by a real file. Writing through it would have overwritten
  // precious.txt with the process id.
  writeSessionLock(dir);
  EXPECT_EQ(test::readBytes(target), "keep me");
  EXPECT_FALSE(QFileInfo(sessionLockPath(dir)).isSymLink());
  EXPECT_EQ(test::readBytes(sessionLockPath(dir)), QByteArray::number(QCoreApplication::applicationPid()));
  EXPECT_EQ(sessionLockPid(dir), QCoreApplication::applicationPid());
}

// A Qt message handler is a plain function and cannot capture anything, so the list to fill is
// reached through this pointer. It is null outside the test that uses it.
QStringList* capturedWarnings = nullptr;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg && capturedWarnings) capturedWarnings->append(message);
}

TEST(SessionLockTest, ALockThatCannotBeCreatedIsLogged) {
  const QString file = test::freshDir(QStringLiteral("nolock")) + QStringLiteral("/a-file");
  ASSERT_TRUE(test::writeBytes(file, "x"));
  QStringList warnings;
  capturedWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
  writeSessionLock(file);  // a file where the folder should be
  // Restored before any ASSERT can leave the test, so the handler never outlives the local list.
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("session lock: "))) << warnings[0].toStdString();
}

TEST(SessionLockTest, ReleaseLeavesALockOfAnotherRunningProcess) {
  QProcess other;
  // A process that really runs during the test. Its 30 seconds only have to outlast the checks,
  // and it is killed at the end.
  other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(other.waitForStarted());
  const qint64 endedPid = test::endedProcessId();

  const QString dir = test::freshDir(QStringLiteral("release"));
  struct Case {
    qint64 pid;
    bool stays;
  };
  // Only the lock of another live process stays. This process's own lock, one left by an ended
  // process and one without a valid id are removed.
  const Case cases[] = {
      {other.processId(), true}, {QCoreApplication::applicationPid(), false}, {endedPid, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pid);
    ASSERT_TRUE(test::writeBytes(sessionLockPath(dir), QByteArray::number(c.pid)));
    releaseSessionLock(dir);
    EXPECT_EQ(QFile::exists(sessionLockPath(dir)), c.stays);
  }
  other.kill();
  other.waitForFinished();
}

}  // namespace
}  // namespace kd
