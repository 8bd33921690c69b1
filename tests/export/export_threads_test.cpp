// Exports whose picture work needs threads of the global pool: the run must never hold one of them
// while it waits for that work. ctest runs this binary twice, once pinned to one processor, where
// the global pool has a single thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include "export/export_queue.h"
#include "export_fixtures.h"
#include "model/new_clips.h"
#include "model/project.h"

namespace kd {
namespace {

// A real title rendered by the compositor at a size the image code splits over the pool.
std::shared_ptr<const Project> titleProject() {
  Project project = makeNewProject();
  project.sequence.width = 640;
  project.sequence.height = 360;
  TextStyle style;
  style.text = QStringLiteral("Threads");
  QString error;
  EXPECT_FALSE(ops::addTextClip(project.sequence, 0, 0, 12, style, &error).isEmpty()) << error.toStdString();
  return std::make_shared<const Project>(project);
}

// Queues the export and waits for it on the GUI thread, as the window does.
ExportJobState exportThroughTheQueue(const QString& name) {
  ExportQueue queue;
  queue.enqueue(titleProject(), test::softwareSettings(test::scratchPath(name), 640, 360));
  QDeadlineTimer deadline(60000);
  while (queue.hasPendingWork() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  if (queue.hasPendingWork()) {
    queue.cancelAll();
    return ExportJobState::Exporting;
  }
  EXPECT_EQ(queue.jobs()[0].result.message.contains(QLatin1String("Exported 12 frames")), true)
      << queue.jobs()[0].result.message.toStdString();
  return queue.jobs()[0].state;
}

TEST(ExportThreads, AQueuedExportFinishesWhateverThePoolSize) {
  SCOPED_TRACE(QThreadPool::globalInstance()->maxThreadCount());
  EXPECT_EQ(exportThroughTheQueue(QStringLiteral("threads-plain.mp4")), ExportJobState::Done);
}

TEST(ExportThreads, AnExportFinishesWhileOtherJobsHoldAllButOneThreadOfTheGlobalPool) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int busy = std::max(0, pool->maxThreadCount() - 1);
  auto exported = std::make_shared<std::atomic<bool>>(false);
  auto timedOut = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < busy; ++i) {
    pool->start([exported, timedOut] {
      QDeadlineTimer deadline(60000);
      while (!exported->load() && !deadline.hasExpired()) QThread::msleep(5);
      if (!exported->load()) ++*timedOut;
    });
  }
  const ExportJobState state = exportThroughTheQueue(QStringLiteral("threads-busy.mp4"));
  exported->store(true);
  pool->waitForDone();
  EXPECT_EQ(state, ExportJobState::Done);
  EXPECT_EQ(timedOut->load(), 0);
}

}  // namespace
}  // namespace kd
