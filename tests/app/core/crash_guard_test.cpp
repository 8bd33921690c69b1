/*
 * Checks what a run that died leaves behind and what the next start makes of it. Most tests let a
 * separate helper process end in a chosen way inside a folder of their own, then start it again in
 * "clean" mode, which collects the notes and prints them. The state passes between runs as files
 * in that folder: running and crash markers named after the process id, and the previous log. The
 * order matters: a helper must be dead and waited for before the next start, or it counts as a
 * live instance.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "app/core/crash_guard.h"
#include "app/core/version.h"
#include "support/test_support.h"

namespace kd {
namespace {

// The tests compare these headlines with the log as whole strings, line breaks included, so a
// change to the guard's wording has to be made here too.
const QString kUnexpectedHeadline = QStringLiteral("\n--- Kadrelino ended unexpectedly ---\n");
const QString kNoNoteHeadline = QStringLiteral(
    "\n--- Kadrelino ended without being closed and without a note: ended from outside (Task Manager, "
    "shutting down) or before it could write one ---\n");

// Empties what an earlier test run left, since old markers would be taken for dead runs and spoil
// the counts.
QString freshFolder(const QString& name) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("crash/") + name);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// A file that cannot be opened reads as empty text, so a check that something is absent also holds
// when there is no log.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed ASSERT in a helper like this one leaves the helper, not the test that called it.
void writeText(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QStringList markers(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("running-*"), QStringLiteral("crash-*")}, QDir::Files,
                                QDir::Name);
}

// Starts the helper, which installs the guard in folder; returns once it said "ready" (or ended).
void startHelper(QProcess& process, const QString& folder, const QString& mode) {
  process.setProgram(QStringLiteral(KD_CRASH_HELPER));
  process.setArguments({folder, mode});
  // Keeps error output apart, because standard output is compared as the notes.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start();
  // The loop below stops at the first full line. In a fresh folder there are no notes, so that
  // line is "ready" and the guard is in place. The check of the state ends the loop for a helper
  // that died without printing.
  ASSERT_TRUE(process.waitForStarted(10000));
  while (!process.canReadLine() && process.state() == QProcess::Running) process.waitForReadyRead(100);
}

// Runs a helper to its end; returns what it printed (the notes the guard collected, then "ready").
QString runHelper(const QString& folder, const QString& mode, QProcess::ExitStatus expected) {
  QProcess process;
  startHelper(process, folder, mode);
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), expected) << mode.toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The notes the next start of the program collects, read from what the helper printed before "ready".
QString nextStartNotes(const QString& folder) {
  // A "clean" run removes its own marker on the way out, so markers found afterwards belong to
  // other runs.
  QString out = runHelper(folder, QStringLiteral("clean"), QProcess::NormalExit);
  EXPECT_TRUE(out.endsWith(QStringLiteral("ready\n")));
  // Six characters are "ready" and its line break.
  out.chop(6);
  return out;
}

// Pairs the mode given to the helper with the text expected after "ended: " in its note.
struct CrashCase {
  const char* mode;
  const char* reason;
};

TEST(CrashGuard, EveryFatalEndLeavesItsNoteForTheNextStart) {
  // Running off the stack is expected to read like a bad access. Its note also shows that the
  // handler runs on a stack of its own, as the faulting one has no room left.
  const CrashCase cases[] = {
      {"segv", "SIGSEGV (access violation)"},
      {"stack", "SIGSEGV (access violation)"},
      {"bus", "SIGBUS"},
      {"fpe", "SIGFPE (arithmetic error)"},
      {"ill", "SIGILL (illegal instruction: a processor without AVX2?)"},
      {"abrt", "SIGABRT (abort() was called)"},
      {"exception", "an exception nobody caught: helper failure"},
      {"not-std", "an exception nobody caught: an exception that is no std::exception"},
      {"background", "an exception nobody caught: in a background task: inner failure"},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.mode);
    const QString folder = freshFolder(QString::fromLatin1(c.mode));
    runHelper(folder, QString::fromLatin1(c.mode), QProcess::CrashExit);
    // The two files are the running marker, which the dead run could not remove, and its crash
    // note.
    ASSERT_EQ(markers(folder).size(), 2) << markers(folder).join(' ').toStdString();

    // This start both collects the note and clears the folder, so the files are counted before it
    // and expected gone after it.
    const QString notes = nextStartNotes(folder);
    const QString head = QStringLiteral("Kadrelino %1 ended: %2\nStack:\n")
                             .arg(QString::fromLatin1(kVersion), QString::fromLatin1(c.reason));
    EXPECT_TRUE(notes.startsWith(head)) << notes.left(300).toStdString();
    // Exactly one note even where a terminate is followed by the abort it causes.
    EXPECT_EQ(notes.count(QStringLiteral(" ended: ")), 1);
    // Two or more line breaks after the head mean at least two lines of stack.
    EXPECT_GT(notes.mid(head.size()).count(QLatin1Char('\n')), 1) << "no stack frames";
    EXPECT_TRUE(markers(folder).isEmpty()) << markers(folder).join(' ').toStdString();

    const QString previous = readText(previousLogPath(folder));
    // The log must hold the headline followed directly by the same text that the helper printed.
    EXPECT_TRUE(previous.contains(kUnexpectedHeadline + notes)) << previous.right(400).toStdString();
  }
}

TEST(CrashGuard, KilledRunGetsTheNoNoteHeadlineAndNoNotes) {
  const QString folder = freshFolder(QStringLiteral("killed"));
  QProcess victim;
  startHelper(victim, folder, QStringLiteral("wait"));
  // On Unix this sends SIGKILL, which no handler can catch, so the marker stays without a note.
  // Waiting then reaps the child, which would otherwise keep its process id.
  victim.kill();
  ASSERT_TRUE(victim.waitForFinished(10000));

  EXPECT_EQ(nextStartNotes(folder), QString());
  const QString previous = readText(previousLogPath(folder));
  EXPECT_EQ(previous.count(kNoNoteHeadline), 1) << previous.toStdString();
  EXPECT_FALSE(previous.contains(QStringLiteral("ended unexpectedly")));
  EXPECT_TRUE(markers(folder).isEmpty());
}

TEST(CrashGuard, LiveInstanceIsLeftAlone) {
  const QString folder = freshFolder(QStringLiteral("alive"));
  QProcess other;
  startHelper(other, folder, QStringLiteral("wait"));
  const QString otherMarker = QStringLiteral("running-%1").arg(other.processId());

  EXPECT_EQ(nextStartNotes(folder), QString());
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(otherMarker)));
  // Both headlines contain the dashes, so this rules out either one.
  EXPECT_FALSE(readText(previousLogPath(folder)).contains(QStringLiteral("---")));
  other.kill();
  other.waitForFinished(10000);
}

TEST(CrashGuard, TwoDeadRunsGiveOneHeadlineAndBothNotes) {
  // Each helper crashes in its own folder because a second start in the first one would already
  // collect the first note. Moving the files together afterwards makes two dead runs that no start
  // has seen. QFile::rename refuses an existing target, so a repeated process id fails the test
  // instead of overwriting a note.
  const QString first = freshFolder(QStringLiteral("two-a"));
  const QString second = freshFolder(QStringLiteral("two-b"));
  runHelper(first, QStringLiteral("segv"), QProcess::CrashExit);
  runHelper(second, QStringLiteral("fpe"), QProcess::CrashExit);
  for (const QString& name : markers(second))
    ASSERT_TRUE(QFile::rename(QDir(second).filePath(name), QDir(first).filePath(name)));

  const QString notes = nextStartNotes(first);
  EXPECT_TRUE(notes.contains(QStringLiteral("ended: SIGSEGV (access violation)\n")));
  EXPECT_TRUE(notes.contains(QStringLiteral("ended: SIGFPE (arithmetic error)\n")));
  const QString previous = readText(previousLogPath(first));
  // A headline has a line break before its dashes at the start but not at the end, so it counts
  // once.
  EXPECT_EQ(previous.count(QStringLiteral("\n--- ")), 1);
  EXPECT_TRUE(previous.endsWith(notes));
}

// Process ids repeat, in containers often right away: a marker with our own id was left by an earlier
// run, because this run has not written its own yet. Its crash note must be collected.
TEST(CrashGuard, MarkerWithOwnIdCountsAsADeadRun) {
  // The guard is installed in the test process itself here, since the marker has to carry the id
  // of the process that calls it.
  const QString folder = freshFolder(QStringLiteral("own-id"));
  const QString pid = QString::number(::getpid());
  writeText(QDir(folder).filePath(QStringLiteral("running-") + pid), "0.0.9");
  writeText(QDir(folder).filePath(QStringLiteral("crash-") + pid + QStringLiteral(".txt")),
            "Kadrelino 0.0.9 ended: SIGBUS\nStack:\n");
  writeText(QDir(folder).filePath(QStringLiteral("running-notanumber")), "");
  writeText(previousLogPath(folder), "old run\n");

  EXPECT_EQ(installCrashGuard(folder), QStringLiteral("Kadrelino 0.0.9 ended: SIGBUS\nStack:\n"));
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("crash-") + pid + QStringLiteral(".txt"))));
  // The text already in the log must survive, with the headline and the note added after it.
  EXPECT_EQ(readText(previousLogPath(folder)), QStringLiteral("old run\n") + kUnexpectedHeadline +
                                                   QStringLiteral("Kadrelino 0.0.9 ended: SIGBUS\nStack:\n"));
  // This run's own marker now stands there, with this version; a malformed name is not touched.
  EXPECT_EQ(readText(QDir(folder).filePath(QStringLiteral("running-") + pid)), QString::fromLatin1(kVersion));
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("running-notanumber"))));
  removeRunningMarker();
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("running-") + pid)));
}

TEST(CrashGuard, ProcessAlive) {
  EXPECT_TRUE(processAlive(::getpid()));
  QProcess done;
  done.start(QStringLiteral("true"));
  ASSERT_TRUE(done.waitForStarted(10000));
  // The id is read before the wait because QProcess reports 0 once the process has finished.
  const auto pid = static_cast<pid_t>(done.processId());
  ASSERT_TRUE(done.waitForFinished(10000));
  EXPECT_FALSE(processAlive(pid));
}

}  // namespace
}  // namespace kd
