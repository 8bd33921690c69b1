/*
 * Drives ExportQueue with a fake runner, so that no film is encoded and the test decides when a
 * job ends. A job goes from enqueue to the runner on another thread, and its progress and result
 * come back to the queue as signals and job states. Those reports arrive while the test waits in
 * waitFor or waitUntilIdle, so states that depend on them are checked after such a wait.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <memory>

#include "export/export_queue.h"
#include "model/project.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// A runner that blocks until released (or cancelled), then returns what the job's output path asks
// for: a path ending in "fail" fails, any other succeeds. It reports progress once with 0 frames total.
struct LatchRunner {
  // One permit ends one job, and permits released early stay for later jobs. Both members are
  // shared pointers because the runner works on another thread and must find them valid for as
  // long as it runs.
  std::shared_ptr<QSemaphore> latch = std::make_shared<QSemaphore>(0);
  std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);

  // The lambda captures copies of the two shared pointers and not this object, so the queue can
  // keep the runner independently of the LatchRunner.
  ExportQueue::Runner runner() const {
    auto latch = this->latch;
    auto started = this->started;
    return [latch, started](ExportRun& run, const ExportProgressCallback& progress) {
      ++*started;
      if (progress) progress(ExportProgress{3, 0, 12.5, 4.0});
      // Waits 5 ms at a time, so the cancel flag is looked at between tries. A plain acquire would
      // sleep through a cancel, and destroying a running queue would hang.
      while (!latch->tryAcquire(1, 5)) {
        if (run.cancelled.load()) {
          ExportResult result;
          result.cancelled = true;
          result.message = QStringLiteral("cancelled");
          return result;
        }
      }
      ExportResult result;
      result.ok = !run.settings.outputPath.endsWith(QLatin1String("fail"));
      result.message = result.ok ? QStringLiteral("fine") : QStringLiteral("broken");
      return result;
    };
  }
};

ExportSettings settingsFor(const QString& path) {
  ExportSettings settings;
  settings.outputPath = path;
  return settings;
}

// An empty project is enough, since the runner does not read it. It has no source media, so no
// output path is refused on that ground.
std::shared_ptr<const Project> snapshot() { return std::make_shared<const Project>(); }

TEST(ExportQueue, RunsJobsOneAtATimeInOrder) {
  ExportQueue queue;
  LatchRunner latch;
  queue.setRunner(latch.runner());
  QSignalSpy changed(&queue, &ExportQueue::changed);
  QSignalSpy progress(&queue, &ExportQueue::progressChanged);

  const QString a = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/a.mp4")));
  EXPECT_EQ(queue.find(a)->state, ExportJobState::Exporting);
  // The job is already Exporting when enqueue returns, and two changed signals have been sent by
  // then.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(queue.find(a)->name, QStringLiteral("a.mp4"));

  const QString b = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/b.fail")), QStringLiteral("Bee"));
  EXPECT_EQ(queue.find(b)->state, ExportJobState::Queued);
  EXPECT_EQ(queue.find(b)->name, QStringLiteral("Bee"));
  EXPECT_EQ(queue.queuedCount(), 1);
  EXPECT_TRUE(queue.hasPendingWork());
  EXPECT_FALSE(queue.remove(a));  // running

  // Progress with framesTotal 0 divides by 1.
  ASSERT_TRUE(test::waitFor([&] { return progress.count() > 0; }, 5000));
  // 3 frames done of 0 gives 3 / 1 = 3.0: the fraction is not held down to 1.
  EXPECT_DOUBLE_EQ(queue.find(a)->progress, 3.0);
  EXPECT_DOUBLE_EQ(queue.find(a)->fps, 12.5);
  EXPECT_DOUBLE_EQ(queue.find(a)->secondsLeft, 4.0);

  EXPECT_FALSE(queue.waitUntilIdle(200));

  // jobFinished comes after the changed of the same end.
  std::vector<QString> order;
  QObject::connect(&queue, &ExportQueue::changed, &queue, [&] { order.push_back(QStringLiteral("changed")); });
  QObject::connect(&queue, &ExportQueue::jobFinished, &queue, [&](const QString& id) { order.push_back(id); });
  // Two permits for two jobs: "a" ends with the first, and "b", which starts after it, takes the
  // second.
  latch.latch->release(2);
  ASSERT_TRUE(queue.waitUntilIdle(5000));
  EXPECT_EQ(queue.find(a)->state, ExportJobState::Done);
  // Set by the end of the job; the last report had left it at 3.0.
  EXPECT_DOUBLE_EQ(queue.find(a)->progress, 1.0);
  EXPECT_EQ(queue.find(a)->result.message, QStringLiteral("fine"));
  EXPECT_EQ(queue.find(b)->state, ExportJobState::Failed);
  EXPECT_EQ(queue.find(b)->result.message, QStringLiteral("broken"));
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], QStringLiteral("changed"));
  EXPECT_EQ(order[1], a);
  EXPECT_EQ(latch.started->load(), 2);
  EXPECT_FALSE(queue.hasPendingWork());

  // Retry of a Done job is refused; a Failed one goes to the end with its id and runs again.
  EXPECT_FALSE(queue.retry(a));
  // Paused so that the retried job stays Queued and can be looked at; a running queue would start
  // it at once.
  queue.setPaused(true);
  ASSERT_TRUE(queue.retry(b));
  EXPECT_EQ(queue.jobs().back().id, b);
  EXPECT_EQ(queue.find(b)->state, ExportJobState::Queued);
  EXPECT_TRUE(queue.find(b)->result.message.isEmpty());

  QSignalSpy changes(&queue, &ExportQueue::changed);
  queue.clearFinished();  // takes a out
  EXPECT_EQ(changes.count(), 1);
  queue.clearFinished();  // nothing finished left
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(queue.jobs().size(), 1u);
}

TEST(ExportQueue, PauseKeepsJobsFromStarting) {
  ExportQueue queue;
  LatchRunner latch;
  queue.setRunner(latch.runner());
  queue.setPaused(true);
  const QString a = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/a.mp4")));
  EXPECT_EQ(queue.find(a)->state, ExportJobState::Queued);
  // Jobs held back by a pause do not count as pending work, so waitUntilIdle returns true without
  // waiting although "a" is still queued.
  EXPECT_FALSE(queue.hasPendingWork());
  EXPECT_TRUE(queue.waitUntilIdle(0));

  QSignalSpy idle(&queue, &ExportQueue::idle);
  queue.setPaused(false);
  EXPECT_EQ(queue.find(a)->state, ExportJobState::Exporting);
  latch.latch->release();
  ASSERT_TRUE(queue.waitUntilIdle(5000));
  EXPECT_GE(idle.count(), 1);  // the start after the end found nothing queued
}

TEST(ExportQueue, CancelQueuedAndRunningJobs) {
  ExportQueue queue;
  LatchRunner latch;
  queue.setRunner(latch.runner());
  // No permit is released in this test, so the running job can end by the cancel flag alone.
  const QString a = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/a.mp4")));
  const QString b = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/b.mp4")));

  EXPECT_TRUE(queue.cancel(b));
  EXPECT_EQ(queue.find(b)->state, ExportJobState::Cancelled);
  EXPECT_EQ(queue.find(b)->result.message, QStringLiteral("Cancelled before it started."));
  EXPECT_FALSE(queue.cancel(b));
  EXPECT_FALSE(queue.cancel(QStringLiteral("no-such-id")));

  EXPECT_TRUE(queue.cancel(a));
  EXPECT_EQ(queue.find(a)->state, ExportJobState::Exporting);  // until the export returns
  ASSERT_TRUE(queue.waitUntilIdle(5000));
  EXPECT_EQ(queue.find(a)->state, ExportJobState::Cancelled);
  EXPECT_EQ(latch.started->load(), 1);  // b never ran
}

TEST(ExportQueue, MovePassesOverJobsThatAreNotQueued) {
  ExportQueue queue;
  LatchRunner latch;
  queue.setRunner(latch.runner());
  // Paused so that the three jobs stay where they are while their order is tested.
  queue.setPaused(true);
  const QString a = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/a.mp4")));
  const QString b = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/b.mp4")));
  const QString c = queue.enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/c.mp4")));
  queue.cancel(b);  // A Queued, B Cancelled, C Queued

  QSignalSpy changes(&queue, &ExportQueue::changed);
  EXPECT_FALSE(queue.move(c, 0));
  EXPECT_FALSE(queue.move(b, -1));
  EXPECT_FALSE(queue.move(a, -1));
  EXPECT_EQ(changes.count(), 0);

  // The cancelled "b" does not count as a step, so one move up takes "c" past it to the place of
  // "a": A B C becomes C B A, with "b" still in the middle.
  ASSERT_TRUE(queue.move(c, -1));
  ASSERT_EQ(queue.jobs().size(), 3u);
  EXPECT_EQ(queue.jobs()[0].id, c);
  EXPECT_EQ(queue.jobs()[1].id, b);
  EXPECT_EQ(queue.jobs()[2].id, a);
  EXPECT_TRUE(queue.move(c, 5));  // as far as it goes
  EXPECT_EQ(queue.jobs()[2].id, c);

  EXPECT_TRUE(queue.remove(b));
  EXPECT_EQ(queue.jobs().size(), 2u);
  queue.cancelAll();
  EXPECT_EQ(queue.queuedCount(), 0);
}

TEST(ExportQueue, RefusesToOverwriteSourceMedia) {
  ExportQueue queue;
  LatchRunner latch;
  queue.setRunner(latch.runner());
  auto project = std::make_shared<Project>();
  MediaItem media;
  media.id = QStringLiteral("m");
  media.path = QStringLiteral("/films/camera.mp4");
  project->media.push_back(media);
  // The refusal happens inside enqueue: the job is listed, but it is Failed straight away and the
  // runner is not called.
  const QString id = queue.enqueue(project, settingsFor(QStringLiteral("/films/camera.mp4")));
  ASSERT_TRUE(queue.find(id));
  EXPECT_EQ(queue.find(id)->state, ExportJobState::Failed);
  EXPECT_EQ(queue.find(id)->result.message, QStringLiteral("The output file is one of the project's source media "
                                                           "(/films/camera.mp4). Kadrelino never overwrites source media."));
  EXPECT_FALSE(queue.hasPendingWork());
  EXPECT_EQ(latch.started->load(), 0);
  latch.latch->release();
}

TEST(ExportQueue, DestroyingARunningQueueCancelsAndWaits) {
  LatchRunner latch;
  auto queue = std::make_unique<ExportQueue>();
  queue->setRunner(latch.runner());
  queue->enqueue(snapshot(), settingsFor(QStringLiteral("/tmp/a.mp4")));
  // Without this wait the queue could be destroyed before the runner has been entered, and the
  // test would not meet a running job.
  ASSERT_TRUE(test::waitFor([&] { return latch.started->load() == 1; }, 5000));
  queue.reset();  // must return: the runner sees the cancel flag
  // Reports posted by the task after the queue went are dropped without a crash.
  QCoreApplication::processEvents();
  SUCCEED();
}

}  // namespace
}  // namespace kd
