// A small program that installs the crash guard the way the editor does and then ends as asked, so that
// the tests can crash it without crashing the editor or themselves.
//
//   crash_guard_helper <log folder> <mode>
//
// It prints the notes the guard collected, then "ready", then does what mode says: "clean" removes its
// marker and exits 0; "wait" sleeps until it is killed; the others end it by a fault or exception.

#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/core/crash_guard.h"
#include "app/core/log.h"

namespace {

// Deep enough to run off an 8 MiB stack; the array keeps the compiler from turning it into a loop.
volatile int stackLimit = 1 << 30;
int overflowStack(int depth) {
  if (depth > stackLimit) return 0;
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return overflowStack(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_guard_helper <log folder> <mode>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QByteArray mode = argv[2];
  kd::Log::install(folder);
  const QString notes = kd::installCrashGuard(folder);
  std::fputs(notes.toUtf8().constData(), stdout);
  std::fputs("ready\n", stdout);
  std::fflush(stdout);

  if (mode == "clean") {
    kd::removeRunningMarker();
    return 0;
  }
  if (mode == "wait") {
    for (;;) ::pause();
  }
  if (mode == "segv") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (mode == "bus") ::raise(SIGBUS);
  if (mode == "fpe") {
    volatile int one = 1;
    volatile int zero = 0;
    volatile int quotient = one / zero;
    (void)quotient;
    ::raise(SIGFPE);  // where integer division by zero does not trap
  }
  if (mode == "ill") __builtin_trap();
  if (mode == "abrt") std::abort();
  if (mode == "stack") return overflowStack(0);
  if (mode == "exception") throw std::runtime_error("helper failure");
  if (mode == "not-std") throw 42;
  if (mode == "background") {
    QtConcurrent::run([]() { throw std::runtime_error("inner failure"); }).waitForFinished();
  }
  std::fprintf(stderr, "crash_guard_helper: unknown mode %s\n", mode.constData());
  return 2;
}
