#pragma once

// The row-band kernel engine: every CPU pixel loop of the rendering core (and of the effect,
// transition and title kernels built on it) cuts its image into horizontal bands of rows, runs
// the bands on the calling thread and one shared thread pool and blocks until all are done.
// Callers see a plain sequential function.
//
// Threads: runInRowBands may be called from any thread. Called from inside a band (the
// thread-local insideImageKernel flag is set) it runs the whole range inline, so a pool thread
// never waits on the pool that runs it. The engine takes no locks.

#include <QFuture>
#include <QThreadPool>

#include <functional>
#include <vector>

namespace kd {

// One band: the half-open range [begin, end) of rows (or of columns for a column pass).
struct RowBand {
  int begin = 0;
  int end = 0;
  bool operator==(const RowBand&) const = default;
};

// Processes rows begin..end-1 of the operation's target. It writes only its own rows (or
// columns) of the destination and may read any row of a source that no band writes.
using BandFunction = std::function<void(int begin, int end)>;

// Rows per band of nearly every operation, and of the two geometric samplers.
inline constexpr int kRowsPerBand = 32;
inline constexpr int kSamplerRowsPerBand = 8;

// True on a thread while it runs a band; false on every new thread.
bool insideImageKernel();

// The one process-wide pool of the kernels (QThreadPool defaults, ideal thread count), created
// on first use; null once destroyed at process exit.
QThreadPool* effectsThreadPool();

// The band rule as a pure function of the range size, rows per band and thread count:
// an empty list for count <= 0; one band [0, count) when the run stays on the calling thread
// (count < rowsPerBand, threadCount <= 1, or min(threadCount, count / rowsPerBand) == 1);
// otherwise min(threadCount, count / rowsPerBand) bands whose heights differ by at most one.
std::vector<RowBand> planRowBands(int count, int rowsPerBand, int threadCount);

// Runs band over [0, count) by the band rule with QThread::idealThreadCount() and returns when
// all of it is done: the calling thread takes bands beside the pool's threads, except on a thread
// of Qt's global pool, which only waits. Inline when inside a band or when the pool no longer exists.
void runInRowBands(int count, int rowsPerBand, const BandFunction& band);

// runInRowBands for bands that paint with QPainter: the same bands, run on threads of Qt's global
// pool (app/core/paint_threads.h) instead of the kernels'. Qt's raster engine hands the spans of a
// large fill made on any thread outside that pool to the pool and waits for them: a kernel thread
// painting so waited on the global pool while that pool's threads waited on kernel bands, and with
// every thread of both waiting the frame never came. Inside a band the whole range runs on that pool
// too, as one band, so it paints the same bytes as when run on its own.
void runPaintingInRowBands(int count, int rowsPerBand, const BandFunction& band);

// Starts band over every element of bands on the effects pool and returns the future to wait
// on. Each band call is wrapped in the setting and clearing of insideImageKernel. bands and
// band must outlive the wait. For effect kernels that build their own band lists by the rule
// of planRowBands; must not be called from inside a band or after the pool is gone.
QFuture<void> startImageKernel(std::vector<RowBand>& bands, const BandFunction& band);

}  // namespace kd
