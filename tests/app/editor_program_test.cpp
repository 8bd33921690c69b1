// Runs the built editor as the user would, headless, each run with its own HOME and XDG folders.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>

#include "app/core/version.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Has no anchor at the start, so it fits a whole log line with its time stamp in front; the end is
// anchored, so nothing may follow the last duration.
const QRegularExpression kPhaseLine(QStringLiteral(
    "\\[info\\] \\[tid [0-9a-f]+\\] startup: plugins \\d+ ms, effects \\d+ ms, main window \\d+ ms, "
    "showing it \\d+ ms, opening \\d+ ms$"));
// Checks the prefix only, for lines whose text may be anything.
const QRegularExpression kLinePrefix(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                   "\\[(debug|info|warn|error|fatal|user|dev)\\] \\[tid [0-9a-f]+\\] "));

// One user of the editor: a home with its own settings and data.
struct Home {
  explicit Home(const QString& name)
      : root(QDir(test::scratchDir()).filePath(QStringLiteral("editor/") + name)) {
    // Starts from nothing, as logs, settings or markers from an earlier test run would change what
    // the editor does at start.
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/runtime"));
    // The XDG rules demand that the runtime folder be accessible to its owner alone, and Qt
    // complains about other permissions.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QString logs() const { return root + QStringLiteral("/data/Kadrelino/Kadrelino/logs"); }
  // Starts from the system environment so the editor still finds what it needs to run, then
  // redirects its folders into this home. The removed variables could be set in the shell that
  // runs the tests and would change the language, the update address or the detected kind of
  // installation.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // Lets the window be created without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("KD_LANGUAGE"));
    env.remove(QStringLiteral("KADRELINO_UPDATE_URL"));
    env.remove(QStringLiteral("APPIMAGE"));
    return env;
  }
  QString root;
};

// The starting values describe a failure, so a run that never started cannot pass a check for exit
// code 0 or a normal exit.
struct EditorRun {
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QString out;
  QString err;
};

// Runs the editor until it ends by itself (help, version, bad option).
EditorRun runToEnd(const Home& home, const QStringList& arguments, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(KD_EDITOR), arguments);
  EditorRun run;
  // After a kill the second wait is still needed: it collects the ended process, so that the exit
  // status read below is final and reports a crash.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
  }
  run.exitCode = process.exitCode();
  run.status = process.exitStatus();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  Q_UNUSED(home);
  return run;
}

// Starts the editor, waits until start-up logged its phase line, then closes it by SIGTERM as a session
// shutdown would.
EditorRun runUntilStartedThenClose(const QStringList& arguments, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(KD_EDITOR), arguments);
  EditorRun run;
  // Returns the failure values of EditorRun, since there is no process to signal.
  if (!process.waitForStarted(30000)) return run;
  QString err;
  // Searches everything received so far and not just the newest piece, because the line may arrive
  // split over two reads. The loop also ends when the editor dies before logging it.
  while (!err.contains(QStringLiteral("startup: plugins")) && process.state() == QProcess::Running) {
    // This waits on the standard output channel, the default one, while the log arrives on
    // standard error; the short limit makes sure that standard error is looked at regularly
    // anyway.
    process.waitForReadyRead(200);
    err += QString::fromUtf8(process.readAllStandardError());
  }
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  // An editor that ignores the signal is killed, which turns the status into a crash and so fails
  // the callers' checks.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
  }
  run.exitCode = process.exitCode();
  run.status = process.exitStatus();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  // What the loop has read is gone from the process buffer, so both parts are joined to get the
  // complete text.
  run.err = err + QString::fromUtf8(process.readAllStandardError());
  return run;
}

// A file that cannot be opened reads as empty text, so callers cannot tell it from an empty file.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives the first match or -1. A missing line would therefore sort before every real one, which
// callers that compare positions must rule out.
int lineIndex(const QStringList& lines, const QString& needle) {
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].contains(needle)) return i;
  return -1;
}

TEST(EditorProgram, CommandLine) {
  const Home home(QStringLiteral("command-line"));
  const EditorRun help = runToEnd(home, {QStringLiteral("--help")}, home.environment());
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text :
       {"Kadrelino - Professional Desktop Video Studio", "--no-splash", "Start without the splash screen.",
        "project", "Project folder or project.json to open."})
    EXPECT_TRUE(help.out.contains(QLatin1String(text))) << text << "\n" << help.out.toStdString();
  // The update test option is left out of the help although the editor accepts it, as the crash
  // test below relies on.
  EXPECT_FALSE(help.out.contains(QStringLiteral("update-test")));
  EXPECT_FALSE(help.out.contains(QStringLiteral("Offer the published version")));

  const EditorRun version = runToEnd(home, {QStringLiteral("--version")}, home.environment());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.trimmed(), QStringLiteral("Kadrelino ") + QLatin1String(kVersion));

  const EditorRun bad = runToEnd(home, {QStringLiteral("--no-such-option")}, home.environment());
  // An unknown option must end in an orderly refusal: a normal exit with code 1, not a crash.
  EXPECT_EQ(bad.status, QProcess::NormalExit);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.contains(QStringLiteral("no-such-option")));

  // These runs ended as asked: none may look to the next start like a run that died.
  EXPECT_TRUE(QDir(home.logs()).entryList({QStringLiteral("running-*")}, QDir::Files).isEmpty());
  const EditorRun next = runUntilStartedThenClose({QStringLiteral("--no-splash")}, home.environment());
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_FALSE(readText(QDir(home.logs()).filePath(QStringLiteral("kadrelino.previous.log")))
                   .contains(QStringLiteral("ended without being closed")));
}

TEST(EditorProgram, HelpSpeaksTheChosenLanguage) {
  const Home home(QStringLiteral("language"));
  QProcessEnvironment env = home.environment();
  // Has to come after environment(), which removes this variable.
  env.insert(QStringLiteral("KD_LANGUAGE"), QStringLiteral("de"));
  const EditorRun help = runToEnd(home, {QStringLiteral("--help")}, env);
  EXPECT_TRUE(help.out.contains(QStringLiteral("Ohne Startbildschirm starten."))) << help.out.toStdString();

  env.insert(QStringLiteral("KD_LANGUAGE"), QStringLiteral("pseudo"));
  const EditorRun pseudo = runToEnd(home, {QStringLiteral("--help")}, env);
  // The marks show that the help text went through translation and was not printed straight from
  // the source.
  EXPECT_TRUE(pseudo.out.contains(QString::fromUtf8("«Start without the splash screen.»")))
      << pseudo.out.toStdString();
}

TEST(EditorProgram, StartsInOrderLogsAndClosesCleanly) {
  const Home home(QStringLiteral("start"));
  QProcessEnvironment env = home.environment();
  const QString askedPath = home.root + QStringLiteral("/asked.json");
  // Names the file into which the editor writes the texts it asked to have translated, read back
  // below once the process has ended.
  env.insert(QStringLiteral("KD_TEXTS_ASKED"), askedPath);

  const EditorRun first = runUntilStartedThenClose({QStringLiteral("--no-splash")}, env);
  EXPECT_EQ(first.status, QProcess::NormalExit);
  EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
  // value(0) gives an empty string when no line matches, so a missing phase line fails the check
  // and does not index an empty list.
  EXPECT_TRUE(
      kPhaseLine.match(first.err.split(QLatin1Char('\n')).filter(QStringLiteral("startup: plugins")).value(0))
          .hasMatch())
      << first.err.toStdString();

  const QString logPath = QDir(home.logs()).filePath(QStringLiteral("kadrelino.log"));
  const QString firstLog = readText(logPath);
  QStringList lines = firstLog.split(QLatin1Char('\n'));
  // The log must end with a newline: the piece after the last one is empty, which also means that
  // no line was cut off at closing.
  ASSERT_TRUE(lines.last().isEmpty());
  lines.removeLast();
  for (const QString& line : lines) EXPECT_TRUE(kLinePrefix.match(line).hasMatch()) << line.toStdString();
  // The leading bracket ties each needle to the start of the message, right after the thread id,
  // so the same words inside another message do not count.
  const int starting =
      lineIndex(lines, QStringLiteral("] Kadrelino %1 starting").arg(QLatin1String(kVersion)));
  const int mainWindow = lineIndex(lines, QStringLiteral("] startup: main window: "));
  const int phases = lineIndex(lines, QStringLiteral("] startup: plugins "));
  const int installKind = lineIndex(lines, QStringLiteral("] update: install kind other"));
  // Together with the strict comparisons that follow, this also proves that the other three lines
  // exist: a missing one would be -1 and could not be greater than the line before it.
  ASSERT_GE(starting, 0) << firstLog.toStdString();
  EXPECT_LT(starting, mainWindow);
  EXPECT_LT(mainWindow, phases);
  EXPECT_LT(phases, installKind);
  EXPECT_TRUE(kPhaseLine.match(lines.value(phases)).hasMatch()) << lines.value(phases).toStdString();
  EXPECT_TRUE(lines.value(mainWindow).endsWith(QStringLiteral("ms")));
  // No splash: no final steps and no splash line; a build folder checks for updates only when forced.
  EXPECT_EQ(lineIndex(lines, QStringLiteral("splash:")), -1);
  EXPECT_EQ(lineIndex(lines, QStringLiteral("update: check")), -1);

  // A run that closes properly takes its marker away; one left behind is what the next start takes
  // for a crash.
  EXPECT_TRUE(QDir(home.logs()).entryList({QStringLiteral("running-*")}, QDir::Files).isEmpty());
  const QJsonDocument asked = QJsonDocument::fromJson(readText(askedPath).toUtf8());
  ASSERT_TRUE(asked.isArray());
  QStringList texts;
  for (const QJsonValue& value : asked.array()) texts << value.toString();
  QStringList sorted = texts;
  // The same case-sensitive order that the recorded texts have, so sorting a copy must change
  // nothing.
  sorted.sort(Qt::CaseSensitive);
  EXPECT_EQ(texts, sorted);
  EXPECT_TRUE(texts.contains(QStringLiteral("Start without the splash screen.")));

  const EditorRun second = runUntilStartedThenClose({QStringLiteral("--no-splash")}, env);
  EXPECT_EQ(second.exitCode, 0);
  // The second start moves the first log aside unchanged. A report about a bad end would be added
  // to this file, so equality also shows that the first run was seen as closed.
  EXPECT_EQ(readText(QDir(home.logs()).filePath(QStringLiteral("kadrelino.previous.log"))), firstLog);
}

TEST(EditorProgram, SplashRunWithUnwritableAskedTextsFile) {
  const Home home(QStringLiteral("splash"));
  QProcessEnvironment env = home.environment();
  // The parent folders do not exist, so writing the file fails; that must affect neither the start
  // nor the exit code.
  env.insert(QStringLiteral("KD_TEXTS_ASKED"), home.root + QStringLiteral("/no/such/folder/asked.json"));
  const EditorRun run = runUntilStartedThenClose({}, env);
  EXPECT_EQ(run.status, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString log = readText(QDir(home.logs()).filePath(QStringLiteral("kadrelino.log")));
  // Must be checked along with the order below, because a missing splash line would give position
  // -1 and pass the comparison.
  EXPECT_TRUE(log.contains(QStringLiteral("] splash: longest pause between two frames ")));
  EXPECT_LT(log.indexOf(QStringLiteral("] splash: ")), log.indexOf(QStringLiteral("] startup: plugins ")));
}

TEST(EditorProgram, AfterACrashTheNextStartReportsItAndAForcedCheckRuns) {
  const Home home(QStringLiteral("after-crash"));
  QDir().mkpath(home.logs());
  // A short real process supplies a process number whose owner has ended, so the marker made from
  // it points to a run that is no longer alive.
  QProcess gone;
  gone.start(QStringLiteral("true"));
  ASSERT_TRUE(gone.waitForStarted());
  // Must be read before the wait, as QProcess reports 0 once the process has finished.
  const QString pid = QString::number(gone.processId());
  gone.waitForFinished();
  // Imitates what a crashed run leaves behind: an empty marker, and a crash note carrying the same
  // number so that the two can be matched.
  QFile marker(QDir(home.logs()).filePath(QStringLiteral("running-") + pid));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  QFile note(QDir(home.logs()).filePath(QStringLiteral("crash-") + pid + QStringLiteral(".txt")));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write("Kadrelino 0.0.1 ended: SIGSEGV (access violation)\nStack:\n");
  note.close();

  // The forced check reads a local address that is missing, never the built-in server.
  QProcessEnvironment environment = home.environment();
  environment.insert(QStringLiteral("KADRELINO_UPDATE_URL"), QDir(home.logs()).filePath(QStringLiteral("none.json")));
  const EditorRun run = runUntilStartedThenClose(
      {QStringLiteral("--no-splash"), QStringLiteral("--update-test")}, environment);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("crash guard: the last run crashed"))) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("update: check at start (unpacked folder, running 0.0.0")))
      << run.err.toStdString();
  // The report goes to the end of the previous log, next to the lines of the run it concerns:
  // first a heading, then the note word for word.
  EXPECT_TRUE(
      readText(QDir(home.logs()).filePath(QStringLiteral("kadrelino.previous.log")))
          .endsWith(QStringLiteral("--- Kadrelino ended unexpectedly ---\nKadrelino 0.0.1 ended: SIGSEGV "
                                   "(access violation)\nStack:\n")));
}

}  // namespace
}  // namespace kd
