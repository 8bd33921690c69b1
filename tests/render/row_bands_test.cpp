/*
 * Checks how work on image rows is split into bands and run on the shared effects pool. The
 * planning step is tested as plain arithmetic with a given thread count, so those results do not
 * depend on the machine. The running step is tested through callbacks that record rows, threads
 * and the per-thread mark that insideImageKernel() reads. That mark ties the two levels together:
 * it is set while a band runs, makes nested operations stay inline, and must be gone once the band
 * ends.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "render/blur.h"
#include "render/row_bands.h"

namespace kd {
namespace {

struct BandCase {
  int count;
  int rowsPerBand;
  int threads;
  std::vector<RowBand> bands;
};

// The expected bands fit one rule: the band count is the smaller of threads and count /
// rowsPerBand, and band i starts at i x count / bands, rounded down. For 100 rows on 3 threads
// that gives 3 bands with borders at 33 and 66, and the last band takes the odd row.
TEST(RowBands, BandRule) {
  const BandCase cases[] = {
      {63, 32, 8, {{0, 63}}},  // under two bands of rows: inline
      {64, 32, 4, {{0, 32}, {32, 64}}},
      {1000,
       32,
       8,
       {{0, 125}, {125, 250}, {250, 375}, {375, 500}, {500, 625}, {625, 750}, {750, 875}, {875, 1000}}},
      {100, 32, 3, {{0, 33}, {33, 66}, {66, 100}}},
      {5000, 32, 1, {{0, 5000}}},  // a single core always runs inline
      {5000, 32, 0, {{0, 5000}}},
      {65, 32, 8, {{0, 32}, {32, 65}}},  // bands never fall below rowsPerBand
      {15, 8, 8, {{0, 15}}},             // samplers: under 16 rows inline
      {16, 8, 8, {{0, 8}, {8, 16}}},
      {0, 32, 8, {}},
      {-5, 32, 8, {}},
  };
  for (const BandCase& c : cases) {
    EXPECT_EQ(planRowBands(c.count, c.rowsPerBand, c.threads), c.bands)
        << c.count << " rows, " << c.rowsPerBand << " per band, " << c.threads << " threads";
  }
}

// Example: 97 rows on 4 threads allow only 97 / 32 = 3 bands, of 32, 32 and 33 rows.
TEST(RowBands, BandsCoverTheRangeEvenly) {
  for (int threads : {2, 3, 4, 7, 8, 16, 64}) {
    for (int count : {64, 97, 1080, 2160, 4321}) {
      const std::vector<RowBand> bands = planRowBands(count, 32, threads);
      ASSERT_FALSE(bands.empty());
      EXPECT_LE(int(bands.size()), threads);
      EXPECT_EQ(bands.front().begin, 0);
      EXPECT_EQ(bands.back().end, count);
      int smallest = count, largest = 0;
      for (size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
          EXPECT_EQ(bands[i].begin, bands[i - 1].end);
        }
        smallest = std::min(smallest, bands[i].end - bands[i].begin);
        largest = std::max(largest, bands[i].end - bands[i].begin);
      }
      EXPECT_LE(largest - smallest, 1) << count << " rows on " << threads;
      if (bands.size() > 1) {
        EXPECT_GE(smallest, 32);
      }
    }
  }
}

TEST(RowBands, RunCoversEveryRowOnceAndMarksBands) {
  const int rows = 1000;
  // Bands run at the same time, so the counters are atomic; a row handled twice or skipped shows
  // as a count other than 1.
  std::vector<std::atomic<int>> hits(rows);
  std::atomic<bool> flagOutsideBand{false};
  std::mutex mutex;
  std::set<Qt::HANDLE> threads;
  runInRowBands(rows, kRowsPerBand, [&](int begin, int end) {
    // On a single core the run is inline and leaves the mark unset, so the check applies only with
    // more than one thread.
    if (!insideImageKernel() && QThread::idealThreadCount() > 1) flagOutsideBand = true;
    {
      std::lock_guard lock(mutex);
      threads.insert(QThread::currentThreadId());
    }
    for (int r = begin; r < end; ++r) hits[r]++;
  });
  for (int r = 0; r < rows; ++r) ASSERT_EQ(hits[r].load(), 1) << "row " << r;
  EXPECT_FALSE(flagOutsideBand.load());
  EXPECT_FALSE(insideImageKernel());
}

TEST(RowBands, SmallAndEmptyRunsStayOnTheCallingThread) {
  const Qt::HANDLE caller = QThread::currentThreadId();
  // Both flags start at the opposite of what is expected, so the test also fails if the callback
  // never runs.
  bool sameThread = false;
  bool flag = true;
  runInRowBands(63, kRowsPerBand, [&](int begin, int end) {
    sameThread = QThread::currentThreadId() == caller && begin == 0 && end == 63;
    flag = insideImageKernel();
  });
  EXPECT_TRUE(sameThread);
  EXPECT_FALSE(flag);  // the inline path never sets the band flag

  int calls = 0;
  runInRowBands(0, kRowsPerBand, [&](int, int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(RowBands, NestedOperationRunsInlineInsideItsBand) {
  if (QThread::idealThreadCount() < 2) GTEST_SKIP() << "needs a pool of two threads";
  std::atomic<int> nestedElsewhere{0};
  std::atomic<int> nestedCalls{0};
  std::atomic<int> flagLost{0};
  runInRowBands(256, kRowsPerBand, [&](int, int) {
    const Qt::HANDLE band = QThread::currentThreadId();
    runInRowBands(1000, kRowsPerBand, [&](int begin, int end) {
      ++nestedCalls;
      if (QThread::currentThreadId() != band || begin != 0 || end != 1000) ++nestedElsewhere;
    });
    // A real operation nested the same way: a blur of a frame-sized picture.
    QImage picture(200, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(0xFF808080u);
    blurImage(picture, 3.0);
    if (!insideImageKernel()) ++flagLost;
  });
  EXPECT_EQ(nestedElsewhere.load(), 0);
  // Each outer band calls the inner callback exactly once, with the full range, so the calls equal
  // the number of outer bands.
  EXPECT_EQ(nestedCalls.load(), int(planRowBands(256, kRowsPerBand, QThread::idealThreadCount()).size()));
  EXPECT_EQ(flagLost.load(), 0);
  // Once a band has ended, the pool thread that ran it is no longer marked.
  for (int i = 0; i < 8; ++i) {
    // Each result() waits for its task before the next is queued. Several tries are made because
    // the pool chooses which thread runs a task.
    EXPECT_FALSE(QtConcurrent::run(effectsThreadPool(), [] { return insideImageKernel(); }).result());
  }
}

TEST(RowBands, PoolIsSharedAndSizedToTheMachine) {
  QThreadPool* pool = effectsThreadPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool, effectsThreadPool());
  EXPECT_NE(pool, QThreadPool::globalInstance());
  EXPECT_EQ(pool->maxThreadCount(), QThread::idealThreadCount());
}

}  // namespace
}  // namespace kd
