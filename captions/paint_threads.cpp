#include "captions/paint_threads.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

namespace kd {

void runOnPaintThreads(int count, const std::function<void()>& worker) {
  if (count <= 0) return;
  QThreadPool* pool = QThreadPool::globalInstance();
  const bool callerInPool = pool && pool->contains(QThread::currentThread());
  QSemaphore done;
  int started = 0;
  // The calling thread takes a share itself only where its fills stay on it.
  const int helpers = callerInPool ? count - 1 : count;
  for (int i = 0; pool && i < helpers; ++i) {
    if (!pool->tryStart([&] {
          worker();
          done.release();
        }))
      break;
    ++started;
  }
  if (callerInPool || started == 0) worker();
  done.acquire(started);
}

}  // namespace kd
