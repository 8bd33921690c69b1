/*
 * Runs a real ExportQueue with a fake runner and checks that the panel's rows and buttons follow
 * the state of the jobs. The runner reports almost complete progress and then blocks on a
 * semaphore, so a test decides when the job ends. The main test takes one job from running to done
 * and a second from waiting to cancelled to removed, and reads the panel after each step.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSemaphore>
#include <QToolButton>

#include <atomic>
#include <memory>

#include "export/export_queue.h"
#include "export/ui/export_queue_panel.h"
#include "model/project.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// A run that reports 999 of 1000 frames and then waits for the latch (or a cancel); it succeeds.
struct LatchRunner {
  // Shared with the runner, because the test declares the queue first and so destroys this struct
  // before it. A runner still held by the queue keeps a valid semaphore.
  std::shared_ptr<QSemaphore> latch = std::make_shared<QSemaphore>(0);
  ExportQueue::Runner runner() const {
    // The local copy lets the lambda hold the pointer itself and not this.
    auto latch = this->latch;
    return [latch](ExportRun& run, const ExportProgressCallback& progress) {
      if (progress) progress(ExportProgress{999, 1000, 0.0, -1.0});
      ExportResult result;
      // Waits in steps of 5 ms, so a cancel is noticed soon even if the latch is never released.
      while (!latch->tryAcquire(1, 5)) {
        if (run.cancelled.load()) {
          result.cancelled = true;
          return result;
        }
      }
      result.ok = true;
      return result;
    };
  }
};

ExportSettings settingsFor(const QString& path) {
  ExportSettings settings;
  settings.outputPath = path;
  return settings;
}

// Reads the enabled state of the toolbar buttons in one go, keyed by object name. The map is a
// snapshot and must be taken again after a selection or a job changes.
std::map<QString, bool> buttonStates(const ExportQueuePanel& panel) {
  std::map<QString, bool> states;
  for (const char* name : {"queueEarlier", "queueLater", "queueCancel", "queueCancelAll", "queueRetry", "queueRemove",
                           "queueClearFinished", "queuePause"}) {
    states[QLatin1String(name)] = panel.findChild<QToolButton*>(QLatin1String(name))->isEnabled();
  }
  return states;
}

// Looks the row up each time: the panel rebuilds its rows, so a widget pointer from before a
// change may no longer be valid.
QWidget* rowOf(ExportQueuePanel& panel, int index) {
  auto* list = panel.findChild<QListWidget*>(QStringLiteral("exportJobs"));
  return list->itemWidget(list->item(index));
}

TEST(ExportQueuePanel, EmptyQueueShowsTheNoteAndOnlyPause) {
  ExportQueue queue;
  ExportQueuePanel panel(&queue);
  const auto* note = panel.findChild<QLabel*>(QStringLiteral("exportQueueEmpty"));
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(note->text(), QStringLiteral("No exports queued. Use \"Add to Queue\" in the Export dialog to export in the background."));
  // Pausing makes sense with no jobs, the other buttons do not.
  for (const auto& [name, enabled] : buttonStates(panel)) EXPECT_EQ(enabled, name == QLatin1String("queuePause")) << name.toStdString();
}

TEST(ExportQueuePanel, FollowsTheRealQueue) {
  ExportQueue queue;
  LatchRunner latch;
  queue.setRunner(latch.runner());
  ExportQueuePanel panel(&queue);
  const QString folder = test::scratchDir() + QStringLiteral("/queue");
  QDir().mkpath(folder);

  // An empty project will do, since the fake runner never looks at it.
  const QString running = queue.enqueue(std::make_shared<const Project>(), settingsFor(folder + QStringLiteral("/first.mov")));
  ExportSettings second = settingsFor(folder + QStringLiteral("/second.mp4"));
  second.width = 1920;
  second.height = 1080;
  const QString waiting = queue.enqueue(std::make_shared<const Project>(), second);
  // 999 of 1000 is 0.999, which passes the limit. The detail must then read "99 %": the value is
  // rounded down, so 100 does not appear before the end.
  ASSERT_TRUE(test::waitFor([&]() { return queue.find(running)->progress > 0.99; }, 5000));

  const QString exportingDetail = rowOf(panel, 0)->findChild<QLabel*>(QStringLiteral("jobDetail"))->text();
  EXPECT_EQ(exportingDetail, QStringLiteral("99 %"));
  EXPECT_EQ(rowOf(panel, 0)->findChild<QLabel*>(QStringLiteral("jobState"))->text(), QStringLiteral("Exporting"));
  EXPECT_FALSE(rowOf(panel, 0)->findChild<QWidget*>(QStringLiteral("jobProgress"))->isHidden());
  EXPECT_EQ(rowOf(panel, 1)->findChild<QLabel*>(QStringLiteral("jobDetail"))->text(),
            QStringLiteral("1920 \u00d7 1080  \u00b7  ") + QDir::toNativeSeparators(folder));

  panel.selectJob(waiting);
  auto states = buttonStates(panel);
  // Both move buttons are on for a waiting job, even though it is the only one waiting.
  EXPECT_TRUE(states[QStringLiteral("queueEarlier")]);
  EXPECT_TRUE(states[QStringLiteral("queueLater")]);
  EXPECT_TRUE(states[QStringLiteral("queueCancel")]);
  EXPECT_TRUE(states[QStringLiteral("queueRemove")]);
  EXPECT_FALSE(states[QStringLiteral("queueRetry")]);
  EXPECT_TRUE(states[QStringLiteral("queueCancelAll")]);
  EXPECT_FALSE(states[QStringLiteral("queueClearFinished")]);

  panel.selectJob(running);
  states = buttonStates(panel);
  EXPECT_TRUE(states[QStringLiteral("queueCancel")]);
  // A running job can be cancelled but neither removed nor moved.
  EXPECT_FALSE(states[QStringLiteral("queueRemove")]);
  EXPECT_FALSE(states[QStringLiteral("queueEarlier")]);

  // Pause keeps the second waiting; the first finishes as a .mov: Show in Folder, no Play.
  panel.findChild<QToolButton*>(QStringLiteral("queuePause"))->click();
  EXPECT_TRUE(queue.isPaused());
  // The fake runner writes no file, so the output is created here, before the latch lets the job
  // finish. The temporary QFile closes at the end of the statement.
  QFile(folder + QStringLiteral("/first.mov")).open(QIODevice::WriteOnly);
  latch.latch->release();
  ASSERT_TRUE(test::waitFor([&]() { return queue.find(running)->state == ExportJobState::Done; }, 5000));
  QWidget* done = rowOf(panel, 0);
  EXPECT_EQ(done->findChild<QLabel*>(QStringLiteral("jobState"))->text(), QStringLiteral("Done"));
  EXPECT_NE(done->findChild<QToolButton*>(QStringLiteral("jobFolder")), nullptr);
  EXPECT_EQ(done->findChild<QToolButton*>(QStringLiteral("jobPlay")), nullptr);
  // The empty project has no length, hence 0:00.
  EXPECT_TRUE(done->findChild<QLabel*>(QStringLiteral("jobDetail"))->text().endsWith(QStringLiteral("  \u00b7  0:00 long")));
  EXPECT_EQ(panel.selectedJob(), running);  // the selection survives the rebuilds
  EXPECT_TRUE(buttonStates(panel)[QStringLiteral("queueClearFinished")]);
  EXPECT_FALSE(buttonStates(panel)[QStringLiteral("queueCancelAll")]);  // paused, nothing running

  panel.selectJob(waiting);
  // The pause still holds this job back; otherwise it would have started once the first one was
  // done. Cancelling a waiting job takes effect at once, so no waitFor is needed.
  panel.findChild<QToolButton*>(QStringLiteral("queueCancel"))->click();
  EXPECT_EQ(queue.find(waiting)->state, ExportJobState::Cancelled);
  EXPECT_EQ(rowOf(panel, 1)->findChild<QLabel*>(QStringLiteral("jobDetail"))->text(), QStringLiteral("Cancelled before it started."));
  EXPECT_TRUE(buttonStates(panel)[QStringLiteral("queueRetry")]);

  panel.findChild<QToolButton*>(QStringLiteral("queueRemove"))->click();
  EXPECT_EQ(queue.find(waiting), nullptr);
  // Removing the selected job clears the selection, and the buttons that need one go off.
  EXPECT_TRUE(panel.selectedJob().isEmpty());
  EXPECT_FALSE(buttonStates(panel)[QStringLiteral("queueRemove")]);
}

}  // namespace
}  // namespace kd
