#include "app/core/paint_threads.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

namespace kd {

void runOnPaintThreads(int count, const std::function<void()>& worker) {
  if (count <= 0) return;
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool->contains(QThread::currentThread())) {
    // A pool thread takes a share itself: waiting on queued work from inside the pool could wait for
    // ever once every thread of it waits so.
    runWithFreePoolThreads(count, worker);
    return;
  }
  // Queued even when the pool is busy: painted here, the fills would go round the pool in parts and
  // come out a level apart in places, so a picture would depend on what else ran.
  QSemaphore done;
  for (int i = 0; i < count; ++i) {
    pool->start([&] {
      worker();
      done.release();
    });
  }
  done.acquire(count);
}

void runWithFreePoolThreads(int count, const std::function<void()>& worker) {
  if (count <= 0) return;
  QThreadPool* pool = QThreadPool::globalInstance();
  QSemaphore done;
  const auto task = [&] {
    worker();
    done.release();
  };
  int started = 0;
  while (started < count - 1 && pool->tryStart(task)) ++started;
  worker();
  done.acquire(started);
}

}  // namespace kd
