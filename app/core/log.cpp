/*
 * Messages from user(), dev() and Qt's own handler each get a prefix and then meet in writeLine,
 * which holds one mutex while it writes to standard error and the file. The open file and its path
 * sit in one function-local state that install() swaps under the same mutex. Lines logged before
 * install() reach standard error only.
 */
#include "app/core/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>

namespace kd {
namespace {

struct LogState {
  QMutex mutex;
  QFile* file = nullptr;  // guarded by mutex
  QString path;           // guarded by mutex
};

// Built on first use, so a line logged during early start-up still finds a ready mutex.
LogState& logState() {
  static LogState s;
  return s;
}

const char* levelWord(QtMsgType type) {
  switch (type) {
    case QtInfoMsg:
      return "info";
    case QtWarningMsg:
      return "warn";
    case QtCriticalMsg:
      return "error";
    case QtFatalMsg:
      return "fatal";
    case QtDebugMsg:
    default:
      return "debug";
  }
}

// Keeps only the file name: "/src/app/main.cpp" and 12 give " (main.cpp:12)".
QString positionSuffix(const char* file, int line) {
  return QStringLiteral(" (%1:%2)").arg(QFileInfo(QString::fromUtf8(file)).fileName()).arg(line);
}

}  // namespace

Log* Log::instance() {
  static Log log;
  return &log;
}

QString Log::formatPrefix(const char* level) {
  const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  const auto tid = reinterpret_cast<quintptr>(QThread::currentThreadId());
  return QStringLiteral("%1 [%2] [tid %3]")
      .arg(time, QLatin1String(level))
      .arg(QString::number(static_cast<qulonglong>(tid), 16));
}

void Log::writeLine(const QString& line) {
  // Converted before the lock is taken, so other threads wait only for the writing.
  const QByteArray bytes = line.toUtf8();
  LogState& s = logState();
  QMutexLocker lock(&s.mutex);
  std::fprintf(stderr, "%s\n", bytes.constData());
  if (s.file) {
    s.file->write(bytes);
    s.file->write("\n", 1);
    s.file->flush();
  }
}

void Log::user(const QString& text) {
  writeLine(formatPrefix("user") + QLatin1Char(' ') + text);
  // writeLine has released the mutex by now, so a slot connected to this signal may log in turn
  // without deadlock.
  Q_EMIT instance()->userMessage(text);
}

void Log::dev(const char* file, int line, const QString& text) {
  QString out = formatPrefix("dev") + QLatin1Char(' ') + text;
  if (file) out += positionSuffix(file, line);
  writeLine(out);
}

QString Log::filePath() {
  LogState& s = logState();
  QMutexLocker lock(&s.mutex);
  return s.path;
}

void Log::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QString line = formatPrefix(levelWord(type)) + QLatin1Char(' ') + message;
  if (type != QtInfoMsg && context.file) line += positionSuffix(context.file, context.line);
  writeLine(line);
}

void Log::install(const QString& folder) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("kadrelino.log"));
  const QString previous = QDir(folder).filePath(QStringLiteral("kadrelino.previous.log"));
  {
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    // QFile::rename does not overwrite, so the older copy has to go first.
    if (QFile::exists(path)) {
      QFile::remove(previous);
      QFile::rename(path, previous);
    }
    delete s.file;
    s.file = new QFile(path);
    // If the file cannot be opened, logging goes on with standard error alone; filePath() still
    // returns the intended path.
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
      delete s.file;
      s.file = nullptr;
    }
    s.path = path;
  }
  // Comes last, so Qt's messages find the new file in place.
  qInstallMessageHandler(&Log::messageHandler);
}

}  // namespace kd

#include "moc_log.cpp"
