// The lut row and its cache of .cube files: what it renders, which paths it refuses and how fast,
// files that change or appear later, the memory bound, and loading beside other renders.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <thread>

#include "effect_fixtures.h"
#include "image_fixtures.h"
#include "render/effect_problems.h"
#include "render/effects/lut_file_cache.h"
#include "render/pixel_math.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::pixelAt;
using test::uniformImage;

// Writes an n^3 .cube whose entry at (r, g, b) is fn of the grid position 0..1.
QString writeCube(const QString& name, int n, const std::function<std::array<double, 3>(double, double, double)>& fn) {
  // The file goes into the scratch directory, and a name used before is overwritten. Some tests
  // rely on this to change a table under the same path.
  const QString path = QDir(test::scratchDir()).filePath(name);
  QByteArray text = "# test table\nLUT_3D_SIZE " + QByteArray::number(n) + "\n";
  text.reserve(text.size() + qsizetype(n) * n * n * 28);
  // A .cube file lists red fastest and blue slowest, so this nesting must stay as it is. The grid
  // position divides by n - 1, so n has to be at least 2.
  for (int b = 0; b < n; ++b) {
    for (int g = 0; g < n; ++g) {
      for (int r = 0; r < n; ++r) {
        const auto v = fn(r / double(n - 1), g / double(n - 1), b / double(n - 1));
        text += QByteArray::number(v[0], 'f', 6) + ' ' + QByteArray::number(v[1], 'f', 6) + ' ' +
                QByteArray::number(v[2], 'f', 6) + '\n';
      }
    }
  }
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The file is closed by its destructor on return, which flushes the text before the caller has
  // the path to read from.
  file.write(text);
  return path;
}

QString invertingCube(const QString& name) {
  // Two grid points per axis are enough, because inversion is linear and interpolating between the
  // corners reproduces it.
  return writeCube(name, 2, [](double r, double g, double b) { return std::array<double, 3>{1 - r, 1 - g, 1 - b}; });
}

EffectValues lutValues(const QString& path, double mix = 1.0) {
  // The mix is an ordinary number, while the path travels in the separate string values.
  EffectValues values = test::valuesOf("lut", {{"mix", mix}});
  values.strings[QStringLiteral("file")] = path;
  return values;
}

// The row applied as a render applies it, with the problems it reports.
QImage render(const QImage& picture, const EffectValues& values, QStringList* problems) {
  // Has to live until the effect has run, since it directs the problems reported during that time
  // into the caller's list.
  const EffectProblemScope scope(problems);
  return test::applied("lut", picture, values);
}

// Pure red sits on a corner of the table, so the expected colours follow directly from one entry
// and need no interpolation.
const QImage kRed = uniformImage(4, 4, makePixel(255, 255, 0, 0));

TEST(LutFileEffect, AppliesTheTableAndLeavesEmptyPathsAlone) {
  const QString path = invertingCube("invert.cube");
  QStringList problems;
  EXPECT_EQ(pixelAt(render(kRed, lutValues(path), &problems), 1, 1), makePixel(255, 0, 255, 255));
  EXPECT_TRUE(problems.isEmpty());

  // Taken before the renders without a path, which must add neither a problem nor a cache entry.
  const LutFileCacheStats before = lutFileCacheStats();
  EXPECT_EQ(render(kRed, test::valuesOf("lut"), &problems), kRed);
  EXPECT_EQ(render(kRed, lutValues(QString()), &problems), kRed);
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_EQ(lutFileCacheStats().entries, before.entries);

  // Mix 0 changes nothing, yet the file is read and kept for the next frame.
  const QString other = invertingCube("invert-mix.cube");
  EXPECT_EQ(render(kRed, lutValues(other, 0.0), &problems), kRed);
  const LutFileCacheStats loaded = lutFileCacheStats();
  EXPECT_EQ(loaded.fileReads, before.fileReads + 1);
  // Two instances naming one path share the table.
  render(kRed, lutValues(other), &problems);
  // A different picture and mix with the same path must still find the table, so neither may be
  // part of what the cache looks it up by.
  render(uniformImage(8, 2, makePixel(255, 1, 2, 3)), lutValues(other, 0.5), &problems);
  EXPECT_EQ(lutFileCacheStats().fileReads, loaded.fileReads);
}

TEST(LutFileEffect, ReportsWhatItCannotUseAndPicksUpFixedAndChangedFiles) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("later.cube"));
  // Removes any file of that name first, as the test begins with a path that does not exist.
  QFile::remove(path);
  QStringList problems;
  EXPECT_EQ(render(kRed, lutValues(path), &problems), kRed);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("later.cube"))) << problems[0].toStdString();
  EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Kadrelino could not open the LUT")));

  // A file that appears is used on the next frame.
  invertingCube("later.cube");
  problems.clear();
  EXPECT_EQ(pixelAt(render(kRed, lutValues(path), &problems), 0, 0), makePixel(255, 0, 255, 255));
  EXPECT_TRUE(problems.isEmpty());

  // A file that changes on disk is read again.
  writeCube("later.cube", 3, [](double r, double g, double b) { return std::array<double, 3>{g, b, r}; });
  // The new table maps (r, g, b) to (g, b, r), so red turns blue. The old table would still give
  // cyan.
  EXPECT_EQ(pixelAt(render(kRed, lutValues(path), &problems), 0, 0), makePixel(255, 0, 0, 255));

  // A broken file is a problem with the loader's reason, fixed files load again.
  QFile broken(path);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Size 2 announces 2 * 2 * 2 = 8 entries but only one follows, and both counts must appear in
  // the message.
  broken.write("LUT_3D_SIZE 2\n0 0 0\n");
  broken.close();
  problems.clear();
  EXPECT_EQ(render(kRed, lutValues(path), &problems), kRed);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("expected 8 entries, found 1"))) << problems[0].toStdString();
  invertingCube("later.cube");
  problems.clear();
  EXPECT_EQ(pixelAt(render(kRed, lutValues(path), &problems), 0, 0), makePixel(255, 0, 255, 255));
}

TEST(LutFileEffect, RefusesOtherPathsAtOnce) {
  const QDir dir(test::scratchDir());
  const QString fifo = dir.filePath(QStringLiteral("pipe.cube"));
  // Opening a pipe for reading normally waits for a writer, and none exists here, so a loader that
  // simply opened it would hang.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString zero = dir.filePath(QStringLiteral("zero.cube"));
  // The link has the right suffix but leads to a device that never ends, so judging the path by
  // its name alone is not enough.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  const QString notCube = dir.filePath(QStringLiteral("table.txt"));
  // The content is a valid table, so only the suffix can be the reason for refusing it.
  QFile::copy(invertingCube("copy.cube"), notCube);

  const QString paths[] = {fifo, zero, QStringLiteral("/dev/zero"), QStringLiteral("relative/look.cube"), notCube,
                           dir.path() + QStringLiteral("/")};
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    QElapsedTimer timer;
    timer.start();
    QStringList problems;
    EXPECT_EQ(render(kRed, lutValues(path), &problems), kRed);
    // One second is generous for a refusal, yet it still shows a loader that waits on the path or
    // starts to read without end.
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Kadrelino could not open the LUT")))
        << problems[0].toStdString();
  }
}

TEST(LutFileEffect, CacheHoldsTablesWithinItsBudget) {
  clearLutFileCache();
  const auto identity = [](double r, double g, double b) { return std::array<double, 3>{r, g, b}; };
  const QString a = writeCube("budget-a.cube", 17, identity);
  const QString b = writeCube("budget-b.cube", 17, identity);
  // 17 * 17 * 17 entries of three 4-byte floats make 58956 bytes. The budget of one and a half
  // tables has room for one but not for two.
  const std::int64_t tableBytes = std::int64_t(17) * 17 * 17 * 3 * 4;
  setLutFileCacheBudget(tableBytes + tableBytes / 2);
  ASSERT_TRUE(cachedCubeLut(a));
  // Keeps its own reference to the table, so that evicting it from the cache cannot free it.
  const std::shared_ptr<const Lut3d> held = cachedCubeLut(a);
  ASSERT_TRUE(cachedCubeLut(b));
  EXPECT_LE(lutFileCacheStats().heldBytes, tableBytes + tableBytes / 2);
  // The evicted table stays valid for whoever holds it, and is read again when asked for.
  EXPECT_EQ(held->size, 17);
  const std::int64_t reads = lutFileCacheStats().fileReads;
  // Loading b pushed a out, so this request has to read the file again, which the counter shows.
  ASSERT_TRUE(cachedCubeLut(a));
  EXPECT_EQ(lutFileCacheStats().fileReads, reads + 1);
  // The budget is shared by the whole process, so it is widened again for the tests that follow.
  setLutFileCacheBudget(std::int64_t(512) << 20);
}

TEST(LutFileEffect, LoadsOutsideTheLockAndOncePerNewFile) {
  clearLutFileCache();
  const auto swap = [](double r, double g, double b) { return std::array<double, 3>{b, g, r}; };
  const QString small = writeCube("cached.cube", 5, swap);
  // 129 steps per axis are over two million entries, enough text to keep the loader busy while the
  // small table is rendered.
  const QString big = writeCube("big.cube", 129, swap);
  ASSERT_TRUE(cachedCubeLut(small));

  std::thread loader([&] { EXPECT_TRUE(cachedCubeLut(big)); });
  // Waits until the load has really begun, with a limit so that a load that never shows up fails
  // the test and does not hang it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!lutFileIsLoading(big) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(lutFileIsLoading(big));
  QElapsedTimer timer;
  timer.start();
  QStringList problems;
  const QImage out = render(kRed, lutValues(small), &problems);
  const qint64 elapsed = timer.elapsed();
  // Read before the join, since afterwards the load is over. If it had already finished, the short
  // render time would prove nothing about waiting.
  const bool stillLoading = lutFileIsLoading(big);
  loader.join();
  EXPECT_EQ(pixelAt(out, 0, 0), makePixel(255, 0, 0, 255));
  EXPECT_LT(elapsed, 200);
  EXPECT_TRUE(stillLoading) << "the big table loaded before the other render finished";

  // Two threads meeting one new file: one reads it, the other waits for that result.
  const QString shared = writeCube("shared.cube", 33, swap);
  const std::int64_t reads = lutFileCacheStats().fileReads;
  // Releases both threads together, so that their requests are likely to meet while the file is
  // still unread.
  std::latch start(2);
  std::shared_ptr<const Lut3d> seen[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();
      // Each thread writes only its own slot and the slots are read after the joins, so no lock is
      // needed.
      seen[i] = cachedCubeLut(shared);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(lutFileCacheStats().fileReads, reads + 1);
  ASSERT_TRUE(seen[0]);
  // Equal pointers show that both threads share one table and not two equal copies.
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
}  // namespace kd
