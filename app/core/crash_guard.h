#pragma once

// The crash guard: lets the next start know how the previous run ended.
//
// Each run writes a running marker "running-<pid>" into the log folder and removes it after its event
// loop; handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and std::terminate append an end note to
// "crash-<pid>.txt" with plain system calls on stack buffers (no allocation, no lock) and then let the
// signal take its course. The next start collects the markers of runs whose process is gone, appends one
// headline and their notes to "kadrelino.previous.log" and returns the notes.
//
// Threads: installCrashGuard and removeRunningMarker run on the GUI thread; the handlers may run on any
// thread. The alternate signal stack is registered for the calling (GUI) thread only.
// Failure: file errors are ignored; the guard never stops start-up.

#include <sys/types.h>
#include <QString>
#include <exception>

namespace kd {

// Collects the crash notes of dead earlier runs (concatenated, UTF-8 decoded; empty when none), writes
// this run's marker and installs the handlers. Call once, right after Log::install.
QString installCrashGuard(const QString& logFolder);

// Removes this run's marker, so that the next start sees a clean end. Safe to call more than once.
void removeRunningMarker();

// logFolder joined with "kadrelino.previous.log".
QString previousLogPath(const QString& logFolder);

// True when the process exists, also when it belongs to someone else (kill(pid, 0) fails with EPERM).
bool processAlive(pid_t pid);

// A readable description of an exception: what() of a std::exception, the inner exception of a
// QUnhandledException after "in a background task: ", or a generic text.
QString describeException(const std::exception_ptr& exception);

void crashSignalHandler(int signal);
void terminateHandler();

// The two writers both handlers use; async-signal-safe. writeEndNote writes
// "Kadrelino <version> ended: <reason>\n" (cut at 1023 bytes); writeStack writes "Stack:\n" and up to
// 64 frames.
void writeEndNote(int fd, const char* reason);
void writeStack(int fd);

}  // namespace kd
