/*
 * Runs a command-line tool to completion under a wall clock and keeps one temporary folder per
 * process.
 */
#include "bench_tools.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace kd::bench {

double runTimed(const QString& program, const QStringList& arguments, QString* log) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  // No time limit; a failed start, a crash and a non-zero exit code all give -1.
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    if (log) *log = QString::fromUtf8(process.readAllStandardError());
    return -1;
  }
  if (log) *log = QString::fromUtf8(process.readAllStandardError());
  return double(timer.nsecsElapsed()) / 1e9;
}

QString scratchFolder() {
  // Created on the first call, so later calls share one path.
  static QTemporaryDir dir;
  return dir.path();
}

}  // namespace kd::bench
