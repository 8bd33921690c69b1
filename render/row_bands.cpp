#include "render/row_bands.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <memory>

#include "app/core/paint_threads.h"

namespace kd {

namespace {

thread_local bool tInsideImageKernel = false;

// Owns the pool so that it is destroyed with the statics; the flag tells the accessor that the
// pool is gone, since the holder's storage outlives its destructor.
struct PoolHolder {
  QThreadPool pool;
  PoolHolder() = default;
  ~PoolHolder();
};

bool gPoolDestroyed = false;

PoolHolder::~PoolHolder() {
  pool.waitForDone();
  gPoolDestroyed = true;
}

}  // namespace

bool insideImageKernel() {
  return tInsideImageKernel;
}

QThreadPool* effectsThreadPool() {
  if (gPoolDestroyed) return nullptr;
  static PoolHolder holder;
  if (gPoolDestroyed) return nullptr;
  return &holder.pool;
}

std::vector<RowBand> planRowBands(int count, int rowsPerBand, int threadCount) {
  std::vector<RowBand> bands;
  if (count <= 0) return bands;
  rowsPerBand = std::max(1, rowsPerBand);
  const int blocks = count / rowsPerBand;
  if (count < rowsPerBand || threadCount <= 1 || std::min(threadCount, blocks) <= 1) {
    bands.push_back({0, count});
    return bands;
  }
  const int k = std::min(threadCount, blocks);
  bands.reserve(static_cast<size_t>(k));
  // Running sum in 64 bits: i * count can pass the int range on tall column passes.
  long long s = 0;
  for (int i = 0; i < k; ++i) {
    bands.push_back({static_cast<int>(s / k), static_cast<int>((s + count) / k)});
    s += count;
  }
  return bands;
}

QFuture<void> startImageKernel(std::vector<RowBand>& bands, const BandFunction& band) {
  return QtConcurrent::map(effectsThreadPool(), bands, [&band](const RowBand& b) {
    tInsideImageKernel = true;
    band(b.begin, b.end);
    tInsideImageKernel = false;
  });
}

namespace {

// One run's bands, shared with the pool threads it asked for. Each thread takes bands from the
// counter until none is left; a pool thread that starts only after the last one was taken touches
// nothing of the caller's, so the caller waits for the bands, not for its helpers to start.
struct BandRun {
  std::vector<RowBand> bands;
  const BandFunction* band = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};

  void work() {
    const bool outer = tInsideImageKernel;
    tInsideImageKernel = true;
    for (std::size_t i = next++; i < bands.size(); i = next++) {
      (*band)(bands[i].begin, bands[i].end);
      if (++done == bands.size()) done.notify_all();
    }
    tInsideImageKernel = outer;
  }
};

}  // namespace

void runInRowBands(int count, int rowsPerBand, const BandFunction& band) {
  if (count <= 0) return;
  if (tInsideImageKernel) {
    band(0, count);
    return;
  }
  std::vector<RowBand> bands = planRowBands(count, rowsPerBand, QThread::idealThreadCount());
  QThreadPool* pool = effectsThreadPool();
  if (bands.size() == 1 || pool == nullptr) {
    band(0, count);
    return;
  }
  // The caller takes bands too: the first starts at once instead of after a pool thread wakes,
  // which on a small frame was a good part of the whole. Not from a thread of Qt's global pool,
  // whose painting and conversions inside a band would split differently than on the kernels'
  // threads and could change pixels of that band.
  const bool callerWorks = !QThreadPool::globalInstance()->contains(QThread::currentThread());
  auto run = std::make_shared<BandRun>();
  run->bands = std::move(bands);
  run->band = &band;
  const std::size_t total = run->bands.size();
  const std::size_t helpers = callerWorks ? total - 1 : total;
  for (std::size_t i = 0; i < helpers; ++i) pool->start([run] { run->work(); });
  if (callerWorks) run->work();
  for (std::size_t d = run->done.load(); d != total; d = run->done.load()) run->done.wait(d);
}

void runPaintingInRowBands(int count, int rowsPerBand, const BandFunction& band) {
  if (count <= 0) return;
  const std::vector<RowBand> bands = tInsideImageKernel
                                         ? std::vector<RowBand>{{0, count}}
                                         : planRowBands(count, rowsPerBand, QThread::idealThreadCount());
  std::atomic<size_t> next{0};
  runOnPaintThreads(int(bands.size()), [&] {
    // Kernels the bands start run inline, on the painting thread.
    const bool outer = tInsideImageKernel;
    tInsideImageKernel = true;
    for (size_t i = next++; i < bands.size(); i = next++) band(bands[i].begin, bands[i].end);
    tInsideImageKernel = outer;
  });
}

}  // namespace kd
