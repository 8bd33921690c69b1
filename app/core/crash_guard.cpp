#include "app/core/crash_guard.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QException>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/version.h"

namespace kd {
namespace {

const QString kRunningPrefix = QStringLiteral("running-");
const QString kCrashPrefix = QStringLiteral("crash-");
const QString kCrashSuffix = QStringLiteral(".txt");

// Notes hold a few kilobytes; a larger file is not ours to read whole.
constexpr qint64 kMaxNoteBytes = 1 << 20;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Prepared by installCrashGuard before any handler is installed; the handlers only read them.
QString runningMarkerPath;
std::string crashNotePath;
std::atomic_flag crashInProgress = ATOMIC_FLAG_INIT;
alignas(16) char crashAltStack[65536];

const char* reasonForSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV (access violation)";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGILL:
      return "SIGILL (illegal instruction: a processor without AVX2?)";
    case SIGABRT:
      return "SIGABRT (abort() was called)";
    default:
      return "an unexpected signal";
  }
}

void writeAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// Only the marker's own number counts: "running-12" is process 12, "running-12.bak" is nobody's.
bool parseMarkerPid(const QString& name, pid_t* pid) {
  const QString digits = name.mid(kRunningPrefix.size());
  if (digits.isEmpty() || digits.size() > 10) return false;
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  const qlonglong value = digits.toLongLong();
  if (value <= 0 || value > 0x7fffffff) return false;
  *pid = static_cast<pid_t>(value);
  return true;
}

}  // namespace

bool processAlive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

QString previousLogPath(const QString& logFolder) {
  return QDir(logFolder).filePath(QStringLiteral("kadrelino.previous.log"));
}

QString installCrashGuard(const QString& logFolder) {
  const QDir folder(logFolder);
  const pid_t ownPid = ::getpid();
  QString notes;
  bool uncleanEnd = false;

  const QStringList markers =
      folder.entryList({kRunningPrefix + QLatin1Char('*')}, QDir::Files, QDir::Unsorted);
  for (const QString& name : markers) {
    pid_t pid = 0;
    if (!parseMarkerPid(name, &pid)) continue;
    // A marker with our own id cannot be a live instance: we have not written ours yet. It was left by
    // an earlier run that had the same id, which happens often in containers where ids start low.
    if (pid != ownPid && processAlive(pid)) continue;
    QFile note(folder.filePath(kCrashPrefix + QString::number(pid) + kCrashSuffix));
    if (note.open(QIODevice::ReadOnly)) {
      notes += QString::fromUtf8(note.read(kMaxNoteBytes));
      note.close();
      note.remove();
    }
    QFile::remove(folder.filePath(name));
    uncleanEnd = true;
  }

  if (uncleanEnd) {
    QFile previous(previousLogPath(logFolder));
    if (previous.open(QIODevice::WriteOnly | QIODevice::Append)) {
      const QString headline =
          notes.isEmpty() ? QStringLiteral(
                                "Kadrelino ended without being closed and without a note: ended from "
                                "outside (Task Manager, shutting down) or before it could write one")
                          : QStringLiteral("Kadrelino ended unexpectedly");
      previous.write((QStringLiteral("\n--- ") + headline + QStringLiteral(" ---\n") + notes).toUtf8());
    }
  }

  runningMarkerPath = folder.filePath(kRunningPrefix + QString::number(ownPid));
  QFile marker(runningMarkerPath);
  if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) marker.write(kVersion);
  marker.close();

  crashNotePath =
      QFile::encodeName(folder.filePath(kCrashPrefix + QString::number(ownPid) + kCrashSuffix)).toStdString();

  stack_t altStack{};
  altStack.ss_sp = crashAltStack;
  altStack.ss_size = sizeof(crashAltStack);
  altStack.ss_flags = 0;
  ::sigaltstack(&altStack, nullptr);

  struct sigaction action {};
  action.sa_handler = &crashSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);

  // glibc loads its unwinder on the first call; let that happen here and not inside a handler.
  void* frame[1];
  ::backtrace(frame, 1);

  std::set_terminate(&terminateHandler);
  return notes;
}

void removeRunningMarker() {
  if (!runningMarkerPath.isEmpty()) QFile::remove(runningMarkerPath);
}

QString describeException(const std::exception_ptr& exception) {
  if (!exception) return QStringLiteral("none (std::terminate)");
  try {
    std::rethrow_exception(exception);
  } catch (const QUnhandledException& unhandled) {
    const std::exception_ptr inner = unhandled.exception();
    if (!inner) return QStringLiteral("in a background task");
    return QStringLiteral("in a background task: ") + describeException(inner);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
  }
  return QStringLiteral("an exception that is no std::exception");
}

void writeEndNote(int fd, const char* reason) {
  char buffer[1024];
  std::snprintf(buffer, sizeof(buffer), "Kadrelino %s ended: %s\n", kVersion, reason);
  writeAll(fd, buffer, std::strlen(buffer));
}

void writeStack(int fd) {
  writeAll(fd, "Stack:\n", 7);
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
}

void crashSignalHandler(int signal) {
  if (!crashInProgress.test_and_set()) {
    const int fd = ::open(crashNotePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    writeEndNote(fd, reasonForSignal(signal));
    writeStack(fd);
    if (fd >= 0) ::close(fd);
  }
  // With the default action back, the process ends by this signal, with its usual status and core.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void terminateHandler() {
  if (!crashInProgress.test_and_set()) {
    const int fd = ::open(crashNotePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Outside a signal context, so ordinary strings are fine here.
    const std::string reason =
        "an exception nobody caught: " + describeException(std::current_exception()).toStdString();
    writeEndNote(fd, reason.c_str());
    writeStack(fd);
    if (fd >= 0) ::close(fd);
  }
  std::abort();
}

}  // namespace kd
