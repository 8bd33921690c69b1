/*
 * Drives the process-wide log by sending messages through Qt's logging macros,
 * Log::messageHandler, Log::dev and Log::user, then reading the written file back from a scratch
 * folder. Log::install changes state the whole process shares, so a test that reads a file
 * installs its own folder first; otherwise its lines would land in the folder an earlier test
 * chose. logFolder gives an empty start, fileLines gives the lines to count, and kLinePattern
 * splits a line into level and text for comparison.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include "app/core/log.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Capture 1 is the level and capture 2 is everything after the thread id, source position
// included.
const QRegularExpression kLinePattern(QStringLiteral(
    "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[(debug|info|warn|error|fatal|user|dev)\\] "
    "\\[tid [0-9a-f]+\\] (.*)$"));

// Removes what an earlier run left, because an old kadrelino.log would be rotated by the first
// install. The folder itself is not created here; that is left to Log::install.
QString logFolder(const QString& name) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("log/") + name);
  QDir(path).removeRecursively();
  return path;
}

// Splitting "a\nb\n" gives "a", "b" and an empty tail, which is dropped so that the size equals
// the number of lines. A missing file and an empty file both give an empty list.
QStringList fileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

TEST(Log, SecondInstallKeepsExactlyOnePreviousLog) {
  const QString folder = logFolder(QStringLiteral("rotate"));
  Log::install(folder);
  qInfo("first run");
  Log::install(folder);
  qInfo("second run");
  // The third install is what proves the limit of one: it moves "second run" into the previous
  // log, and "first run" must be gone instead of piling up there.
  Log::install(folder);
  qInfo("third run");

  const QStringList current = fileLines(QDir(folder).filePath(QStringLiteral("kadrelino.log")));
  const QStringList previous = fileLines(QDir(folder).filePath(QStringLiteral("kadrelino.previous.log")));
  ASSERT_EQ(current.size(), 1);
  ASSERT_EQ(previous.size(), 1);
  EXPECT_TRUE(kLinePattern.match(current[0]).hasMatch()) << current[0].toStdString();
  EXPECT_TRUE(current[0].endsWith(QStringLiteral("] third run")));
  EXPECT_TRUE(previous[0].endsWith(QStringLiteral("] second run")));
  EXPECT_EQ(Log::filePath(), QDir(folder).filePath(QStringLiteral("kadrelino.log")));
}

TEST(Log, LevelsAndSourcePositions) {
  const QString folder = logFolder(QStringLiteral("levels"));
  Log::install(folder);
  // The position is expected with the file name alone, so this path must come out as
  // source_file.cpp:42.
  const QMessageLogContext context("/deep/folder/source_file.cpp", 42, "function", "default");
  Log::messageHandler(QtWarningMsg, context, QStringLiteral("a warning"));
  Log::messageHandler(QtInfoMsg, context, QStringLiteral("an info"));
  Log::messageHandler(QtCriticalMsg, context, QStringLiteral("an error"));
  Log::messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("no position"));
  // 42 is no value of QtMsgType; such a message must still be logged, at the debug level.
  Log::messageHandler(static_cast<QtMsgType>(42), context, QStringLiteral("odd type"));
  Log::dev(nullptr, 0, QStringLiteral("dev without file"));
  Log::dev("/x/y/document.cpp", 7, QStringLiteral("dev with file"));
  Log::user(QStringLiteral("user line"));

  const QStringList lines = fileLines(Log::filePath());
  // Each entry is level|text in the order of the calls above. The info line carries no position
  // although it was given the same context as the warning.
  const QStringList expected = {
      QStringLiteral("warn|a warning (source_file.cpp:42)"), QStringLiteral("info|an info"),
      QStringLiteral("error|an error (source_file.cpp:42)"), QStringLiteral("debug|no position"),
      QStringLiteral("debug|odd type (source_file.cpp:42)"), QStringLiteral("dev|dev without file"),
      QStringLiteral("dev|dev with file (document.cpp:7)"),  QStringLiteral("user|user line"),
  };
  // Stops on a different count, since the loop below uses one index for both lists.
  ASSERT_EQ(lines.size(), expected.size()) << lines.join('\n').toStdString();
  for (int i = 0; i < lines.size(); ++i) {
    const QRegularExpressionMatch match = kLinePattern.match(lines[i]);
    ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(match.captured(1) + QLatin1Char('|') + match.captured(2), expected[i]);
  }
}

TEST(Log, UserMessageCarriesTheTextAlone) {
  QStringList received;
  const QMetaObject::Connection connection = QObject::connect(
      Log::instance(), &Log::userMessage, [&received](const QString& text) { received << text; });
  Log::user(QStringLiteral("Exported clip.mp4"));
  // The lambda holds a reference to the local list and the connection has no receiver object to
  // end it, so it must be cut before the test returns.
  QObject::disconnect(connection);
  EXPECT_EQ(received, QStringList{QStringLiteral("Exported clip.mp4")});
}

TEST(Log, FolderThatCannotBeMadeLogsToStandardErrorOnly) {
  const QString blocker = logFolder(QStringLiteral("blocked"));
  QDir().mkpath(QFileInfo(blocker).path());
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file where the folder should be
  file.close();
  // A folder below a regular file cannot be created, which makes the install fail whatever the
  // user's rights are.
  const QString folder = blocker + QStringLiteral("/logs");
  Log::install(folder);
  qInfo("goes to standard error");
  // The path is still reported as it would have been, though nothing exists there.
  EXPECT_EQ(Log::filePath(), folder + QStringLiteral("/kadrelino.log"));
  EXPECT_FALSE(QFile::exists(Log::filePath()));
}

TEST(Log, LinesFromTwoThreadsNeverMix) {
  const QString folder = logFolder(QStringLiteral("threads"));
  Log::install(folder);
  constexpr int kLines = 300;
  const QString filler(400, QLatin1Char('x'));
  // The letter is captured by value because the thread's function outlives this call; the filler
  // may be a reference because both threads are waited for before it goes away.
  auto writer = [&filler](char name) {
    return QThread::create([name, &filler]() {
      for (int i = 0; i < kLines; ++i)
        Log::dev(nullptr, 0, QStringLiteral("%1 %2 %3").arg(QLatin1Char(name)).arg(i).arg(filler));
    });
  };
  // QThread::create hands ownership to the caller, and a QThread must not be destroyed while
  // running, hence the waits before the test reads anything.
  std::unique_ptr<QThread> a(writer('a'));
  std::unique_ptr<QThread> b(writer('b'));
  a->start();
  b->start();
  a->wait();
  b->wait();

  const QStringList lines = fileLines(Log::filePath());
  ASSERT_EQ(lines.size(), 2 * kLines);
  // Demands exactly 400 fillers after the letter and number, so a line cut short or joined with
  // another fails even if its prefix is intact.
  const QRegularExpression text(QStringLiteral("^[ab] \\d+ x{400}$"));
  for (const QString& line : lines) {
    const QRegularExpressionMatch match = kLinePattern.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.left(120).toStdString();
    ASSERT_TRUE(text.match(match.captured(2)).hasMatch()) << line.left(120).toStdString();
  }
}

}  // namespace
}  // namespace kd
