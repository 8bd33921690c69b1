#pragma once

// Timing helpers of the audio benchmarks: CPU time of the calling thread, of one child program and
// of the ffmpeg tool over a file with one thread, and pinning the benchmark to one core.

#include <QString>
#include <QStringList>

namespace kd::bench {

// CPU milliseconds the calling thread has used.
double threadCpuMs();
// CPU ms of one run of a program, or -1 when it failed.
double childCpuMs(const QString& program, const QStringList& arguments);
// The ffmpeg tool with one thread over the file through filters (-benchmark, output discarded), the
// file read `passes` times in a row (a cheap filter's share then stands above the process's start); the
// best CPU ms of three runs, or -1 when it failed.
double ffmpegCpuMs(const QString& file, const QString& filters, int passes = 1);
// Pins the calling thread to the core it runs on; false when that failed.
bool pinToOneCore();

}  // namespace kd::bench
