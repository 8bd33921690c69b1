#pragma once

// Small helpers of the export benchmarks: running the ffmpeg tool (timed) and a scratch folder.

#include <QString>
#include <QStringList>

namespace kd::bench {

// Runs a program with the arguments; its wall time in seconds, negative when it failed. The standard
// error text goes to *log when given.
double runTimed(const QString& program, const QStringList& arguments, QString* log = nullptr);
// A folder for this run's files (removed at exit).
QString scratchFolder();

}  // namespace kd::bench
