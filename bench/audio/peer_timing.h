#pragma once

// Timing helpers of the audio benchmarks: CPU time of the calling thread, of one child program and
// of the ffmpeg tool over a file with one thread, and pinning the benchmark to one core.

#include <QString>
#include <QStringList>

#include <vector>

namespace kd::bench {

// CPU milliseconds the calling thread has used.
double threadCpuMs();
// CPU ms of one run of a program, or -1 when it failed.
double childCpuMs(const QString& program, const QStringList& arguments);
// The ffmpeg tool with one thread over the file through filters (-benchmark, output discarded), the
// file read `passes` times in a row (a cheap filter's share then stands above the process's start); the
// best CPU ms of three runs, or -1 when it failed.
double ffmpegCpuMs(const QString& file, const QString& filters, int passes = 1);
// Thread CPU ms of an FFmpeg filter graph (filters, as the tool's -af takes them) in this process over
// interleaved stereo float samples, fed in frames of block samples and drained as it goes, one
// thread; the frames are made before the clock starts. The best of three runs, or -1 when the graph
// could not be built or failed.
double filterGraphCpuMs(const std::vector<float>& samples, int sampleRate, int block, const QString& filters);
// The filters' share of that: the best of five runs of the graph less the best of five runs through
// anull (the frames' passage itself), taken in turns so that both see the same load; -1 on failure.
double filterGraphShareMs(const std::vector<float>& samples, int sampleRate, int block, const QString& filters);
// Pins the calling thread to the core it runs on; false when that failed.
bool pinToOneCore();

}  // namespace kd::bench
