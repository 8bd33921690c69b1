#include "model/io/io_pool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kd {

namespace {

// Never deleted: a release still queued at exit has threads to finish on; idle threads expire.
QThreadPool& ioPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    p->setExpiryTimeout(30000);
    p->setObjectName(QStringLiteral("Kadrelino Project Files"));
    return p;
  }();
  return *pool;
}

// Shared by the caller and its helpers. A helper that starts after the work is shared out takes no
// index and so never touches the caller's job, which may be gone by then.
struct ParallelRun {
  std::atomic<std::size_t> next{0};
  std::size_t count = 0;
  std::mutex mutex;
  std::condition_variable allDone;
  std::size_t done = 0;  // under mutex

  void work(const std::function<void(std::size_t)>& job) {
    std::size_t finished = 0;
    for (std::size_t i = next++; i < count; i = next++) {
      job(i);
      ++finished;
    }
    if (finished == 0) return;
    const std::lock_guard<std::mutex> lock(mutex);
    done += finished;
    if (done == count) allDone.notify_all();
  }
};

}  // namespace

void runInParallel(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count < 2) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  auto run = std::make_shared<ParallelRun>();
  run->count = count;
  const int helpers = int(std::min<std::size_t>(count - 1, std::size_t(ioPool().maxThreadCount())));
  for (int h = 0; h < helpers; ++h) ioPool().start([run, &job] { run->work(job); });
  run->work(job);
  std::unique_lock<std::mutex> lock(run->mutex);
  run->allDone.wait(lock, [&] { return run->done == run->count; });
}

void releaseOnPool(std::function<void()> release) {
  ioPool().start(std::move(release));
}

}  // namespace kd
