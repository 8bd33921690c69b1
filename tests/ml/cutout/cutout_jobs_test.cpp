// The cut-out job queue with scripted runs that block until the test lets them go and write through
// the real matte files.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>
#include <new>
#include <vector>

#include "ml/cutout/cutout_jobs.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// A scripted function takes the place of the real cut-out run, so each test decides when a run
// proceeds and how it ends. The test thread enqueues ranges, waits on one semaphore until a run
// has begun, hands out permits through another and calls waitUntilIdle to let the queue finish.
// What the runs were asked for is recorded behind a mutex, while the wished outcome sits in plain
// fields that the tests change only with no run under way. Results come back through the finished
// signal, whose second argument tells success and whose third is the message.
struct Call {
  QString mediaId;
  int first = 0;
  int last = 0;
};

// Each run waits for one release, writes the missing frames of its range and answers `answer`.
class ScriptedRuns {
 public:
  // The run function captures this object, so no run may begin or go on after it is gone. In most
  // tests it is destroyed before the queue, which is why they wait for idle before they end.
  explicit ScriptedRuns(CutoutJobs& jobs) {
    jobs.setRunForTests([this](const MediaItem& media, const CutoutSettings& settings, int first, int last,
                               const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({media.id, first, last});
      }
      // The call is recorded before this permit is given, so a test that has passed waitStarted
      // also finds the call in calls().
      started_.release();
      gate_.acquire();
      MatteStore* store = matteFilePath(media, settings);
      // Counted only after the gate opens, so frames stored by earlier runs are left out. With 0
      // to 99 stored, a run over 0 to 150 has a total of 51, and the loop's skip keeps done in
      // step with it.
      const int total = store->missingFrames(first, last);
      int done = 0;
      QImage matte(4, 4, QImage::Format_Grayscale8);
      matte.fill(255);
      for (int f = first; f <= last; ++f) {
        // A stopped run returns before it writes the next frame and leaves the error text alone.
        if (cancel && cancel->load()) return false;
        if (store->contains(f)) continue;
        store->write(f, matte, nullptr);
        if (progress) progress(++done, total);
      }
      // Thrown after the frames are written, so the range is stored although the run fails, and
      // this takes precedence over the scripted answer.
      if (throws_) throw std::bad_alloc();
      if (!answer_ && error) *error = text_;
      return answer_;
    });
  }
  // Permits add up, so they may be given before the runs that use them have started.
  void release(int n = 1) { gate_.release(n); }
  // Uses up one start and gives up after five seconds, so a queue that never starts fails the test
  // instead of hanging it.
  bool waitStarted() { return started_.tryAcquire(1, 5000); }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Stays in force for every later run. An empty text makes the queue supply its own message.
  void fail(const QString& text) {
    answer_ = false;
    text_ = text;
  }
  void throwOutOfMemory() { throws_ = true; }

 private:
  QSemaphore gate_;
  QSemaphore started_;
  std::mutex mutex_;
  std::vector<Call> calls_;
  bool answer_ = true;
  bool throws_ = false;
  QString text_;
};

// The path need not exist, because the scripted runs never open the media; the name shows up in
// the messages.
MediaItem mediaNamed(const QString& id) {
  MediaItem media;
  media.id = id;
  media.name = id + QStringLiteral(".mkv");
  media.path = QStringLiteral("/nowhere/") + media.name;
  return media;
}

// Softness tells two jobs apart in the queue although it is no part of the matte key, so both
// write to the same store.
CutoutSettings removal(double softness = 2.0) {
  CutoutSettings settings;
  settings.enabled = true;
  settings.edgeSoftness = softness;
  return settings;
}

TEST(CutoutJobs, EqualJobsMergeAndTheRunningJobCoversItsRange) {
  CutoutJobs jobs;
  ScriptedRuns runs(jobs);
  QSignalSpy finished(&jobs, &CutoutJobs::finished);
  const MediaItem a = mediaNamed(QStringLiteral("merge"));
  jobs.enqueue(a, removal(), 0, 99);
  ASSERT_TRUE(runs.waitStarted());
  // Softness 5 differs from the running job's 2, so this waits as a job of its own. The next
  // request overlaps it with equal settings and widens it from 10..20 to 10..30.
  jobs.enqueue(a, removal(5), 10, 20);
  jobs.enqueue(a, removal(5), 15, 30);
  jobs.enqueue(a, removal(), 10, 20);   // inside the running job: nothing
  jobs.enqueue(a, removal(), 0, 150);   // beyond it: a second job
  EXPECT_TRUE(jobs.isBusyWith(a));
  EXPECT_FALSE(jobs.isBusyWith(mediaNamed(QStringLiteral("other"))));
  // One permit for each expected run: 0..99, 10..30 and 0..150.
  runs.release(3);
  ASSERT_TRUE(jobs.waitUntilIdle(10000));
  const std::vector<Call> calls = runs.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].first, 10);
  EXPECT_EQ(calls[1].last, 30);
  EXPECT_EQ(calls[2].first, 0);
  EXPECT_EQ(calls[2].last, 150);
  ASSERT_EQ(finished.size(), 3);
  EXPECT_EQ(finished[0][2].toString(), QStringLiteral("The background of merge.mkv is removed."));
  EXPECT_FALSE(jobs.isBusyWith(a));
  // Everything stored: asking again queues nothing.
  jobs.enqueue(a, removal(), 0, 150);
  // A zero timeout can only succeed if the request was dropped at once.
  EXPECT_TRUE(jobs.waitUntilIdle(0));
  EXPECT_EQ(runs.calls().size(), 3u);
}

TEST(CutoutJobs, EndingsTellSuccessFailureAndWhatARunThrew) {
  CutoutJobs jobs;
  ScriptedRuns runs(jobs);
  QSignalSpy finished(&jobs, &CutoutJobs::finished);
  CutoutSettings object = removal();
  object.subject = CutoutSubject::Object;
  object.objectAt = 3;
  object.points.push_back({0.5, 0.5, true});
  jobs.enqueue(mediaNamed(QStringLiteral("obj")), object, 0, 5);
  runs.release();
  ASSERT_TRUE(jobs.waitUntilIdle(10000));
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][2].toString(), QStringLiteral("The object in obj.mkv is cut out."));

  runs.fail(QString());
  QString endedMedia;
  // The ended job is read inside the signal handler, to show that it is still available while
  // listeners are told.
  QObject::connect(&jobs, &CutoutJobs::finished, [&] { endedMedia = jobs.endedJob() ? jobs.endedJob()->media.id : QString(); });
  jobs.enqueue(mediaNamed(QStringLiteral("bad")), object, 0, 5);
  runs.release();
  ASSERT_TRUE(jobs.waitUntilIdle(10000));
  ASSERT_EQ(finished.size(), 2);
  EXPECT_FALSE(finished[1][1].toBool());
  EXPECT_EQ(finished[1][2].toString(), QStringLiteral("Background removal failed."));
  EXPECT_EQ(endedMedia, QStringLiteral("bad"));

  runs.throwOutOfMemory();
  jobs.enqueue(mediaNamed(QStringLiteral("big")), removal(), 0, 5);
  jobs.enqueue(mediaNamed(QStringLiteral("next")), removal(), 0, 5);
  // Both runs throw, since the flag stays set. The second one finishing shows that the first did
  // not end the queue.
  runs.release(2);
  ASSERT_TRUE(jobs.waitUntilIdle(10000));
  ASSERT_EQ(finished.size(), 4) << "the queue goes on after a throwing run";
  EXPECT_EQ(finished[2][2].toString(),
            QStringLiteral("There is not enough memory for this. Try a shorter clip or close other programs."));
}

TEST(CutoutJobs, CancelAllStopsSilentlyAndANewRequestStartsAfterIt) {
  CutoutJobs jobs;
  ScriptedRuns runs(jobs);
  QSignalSpy finished(&jobs, &CutoutJobs::finished);
  QSignalSpy progress(&jobs, &CutoutJobs::progressChanged);
  const MediaItem a = mediaNamed(QStringLiteral("stop"));
  jobs.enqueue(a, removal(), 0, 9);
  jobs.enqueue(mediaNamed(QStringLiteral("waiting")), removal(), 0, 9);
  ASSERT_TRUE(runs.waitStarted());
  // The running job is still held at the gate here, so it can see the stop only once a permit
  // arrives; the waiting job is dropped without ever running.
  jobs.cancelAll();
  EXPECT_FALSE(jobs.isBusyWith(mediaNamed(QStringLiteral("waiting"))));
  jobs.enqueue(a, removal(), 0, 9);  // the stopped job covers nothing
  progress.clear();
  // One permit lets the stopped run leave and the other serves the repeated request.
  runs.release(2);
  ASSERT_TRUE(jobs.waitUntilIdle(10000));
  EXPECT_GE(progress.size(), 2);
  ASSERT_EQ(runs.calls().size(), 2u);
  EXPECT_EQ(runs.calls()[1].mediaId, QStringLiteral("stop"));
  ASSERT_EQ(finished.size(), 1) << "only the job asked again ends with a message";
}

TEST(CutoutJobs, ProgressIdleWaitsAndDestructionMidRun) {
  auto jobs = std::make_unique<CutoutJobs>();
  ScriptedRuns runs(*jobs);
  QSignalSpy progress(jobs.get(), &CutoutJobs::progressChanged);
  QSignalSpy finished(jobs.get(), &CutoutJobs::finished);
  bool posted = false;
  QTimer shot;  // dies with the test: a shot that never ran must not run later
  shot.setSingleShot(true);
  QObject::connect(&shot, &QTimer::timeout, [&] { posted = true; });
  // A zero timer fires as soon as events are processed, so it reveals whether waiting on an idle
  // queue spins the event loop.
  shot.start(0);
  EXPECT_TRUE(jobs->waitUntilIdle(1000));
  EXPECT_FALSE(posted) << "an idle queue processes no events";

  const MediaItem a = mediaNamed(QStringLiteral("slow"));
  jobs->enqueue(a, removal(), 0, 4);
  ASSERT_TRUE(runs.waitStarted());
  EXPECT_FALSE(jobs->waitUntilIdle(600));
  EXPECT_GE(progress.size(), 2) << "every 250 ms while the job runs";
  EXPECT_EQ(jobs->progressOf(mediaNamed(QStringLiteral("else"))), std::make_pair(0, 0));
  // The run is held before its first report, so even the busy media has no counts yet.
  EXPECT_EQ(jobs->progressOf(a), std::make_pair(0, 0));
  const int before = static_cast<int>(progress.size());
  // The destructor blocks this thread until the run returns, so another thread has to open the
  // gate.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    runs.release();
  });
  jobs.reset();  // waits for the stopped run
  letGo.join();
  EXPECT_EQ(progress.size(), before);
  EXPECT_EQ(finished.size(), 0);
}

}  // namespace
}  // namespace kd
