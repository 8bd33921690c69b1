/*
 * Checks a folder-based cache of .mp4 files: what it picks up and deletes at the start, what it
 * trims, what deleteAll leaves alone, and the preview size used with it. The cache tests lay out
 * real files in fresh scratch folders before they construct RenderCache, since construction is
 * when existing files are indexed. They then compare its answers with what is still on disk.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "model/sequence.h"
#include "playback/render_cache.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// Empties the folder first, so files from an earlier run cannot change the byte totals.
QString freshFolder(const QString& name) {
  const QString path = scratchDir() + QStringLiteral("/cache-") + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

void writeFile(const QString& path, int bytes, qint64 ageSeconds = 0) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(bytes, 'x'));
  file.close();
  // Opened again after the write is complete, so that the write cannot replace the time set here.
  // ReadWrite keeps the contents, where WriteOnly would truncate them.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

TEST(RenderCache, StartDeletesLeftoversAndIndexesFinishedFilesInAnyCase) {
  const QString folder = freshFolder(QStringLiteral("start"));
  writeFile(folder + QStringLiteral("/X.part.mp4"), 10);
  writeFile(folder + QStringLiteral("/Y.mp4.part"), 10);
  writeFile(folder + QStringLiteral("/X.MP4"), 10);
  writeFile(folder + QStringLiteral("/a.b.mp4"), 10);
  RenderCache cache(folder, 1000);
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/X.part.mp4")));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Y.mp4.part")));
  // The key is the file name without its final .mp4 in either case, so a.b.mp4 keeps its inner
  // dot. The two files left make the total of 20.
  EXPECT_TRUE(cache.contains("X"));
  EXPECT_TRUE(cache.contains("a.b"));
  EXPECT_FALSE(cache.contains("X.part"));
  EXPECT_EQ(cache.totalBytes(), 20);
}

TEST(RenderCache, TrimsOldestFirstAndNeverTheFileBeingWritten) {
  const QString folder = freshFolder(QStringLiteral("trim"));
  writeFile(folder + QStringLiteral("/old.mp4"), 100, 300);
  writeFile(folder + QStringLiteral("/mid.mp4"), 100, 200);
  writeFile(folder + QStringLiteral("/new.mp4"), 100, 100);
  RenderCache cache(folder, 300);
  // A segment being written meanwhile: neither counted nor trimmed.
  writeFile(cache.temporaryPath("job"), 5000);
  // 300 bytes at a limit of 300 is not over it, so nothing goes.
  cache.trimToLimit();
  EXPECT_TRUE(cache.contains("old"));
  EXPECT_EQ(cache.totalBytes(), 300);
  // One byte too many removes one whole file, the one with the earliest modification time, and the
  // remaining 200 bytes fit.
  cache.setLimit(299);
  EXPECT_FALSE(cache.contains("old"));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/old.mp4")));
  EXPECT_TRUE(cache.contains("mid"));
  EXPECT_TRUE(QFile::exists(cache.temporaryPath("job")));
  cache.setLimit(-5);  // counts as 0
  EXPECT_EQ(cache.limit(), 0);
  EXPECT_FALSE(cache.contains("new"));
  EXPECT_TRUE(QFile::exists(cache.temporaryPath("job")));
}

TEST(RenderCache, DeleteAllRemovesOnlyFilesInsideTheFolder) {
  const QString folder = freshFolder(QStringLiteral("delete"));
  const QString outside = freshFolder(QStringLiteral("outside"));
  writeFile(outside + QStringLiteral("/precious.mp4"), 50);
  writeFile(folder + QStringLiteral("/a.mp4"), 100);
  writeFile(folder + QStringLiteral("/notes.txt"), 7);
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.mp4"), folder + QStringLiteral("/link.mp4")));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
  writeFile(folder + QStringLiteral("/sub/inner.mp4"), 30);
  RenderCache cache(folder, 1 << 20);
  // 107 is a.mp4 with 100 and notes.txt with 7, so other file types go too. Neither the 50 bytes
  // behind the link nor the 30 in the subfolder count.
  EXPECT_EQ(cache.deleteAll(), 107);
  EXPECT_FALSE(cache.contains("a"));
  EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious.mp4")));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/sub/inner.mp4")));

  // A cache folder that is itself a link is not emptied through it.
  const QString linkedFolder = scratchDir() + QStringLiteral("/cache-linked");
  // Clears a link left by an earlier run; removing a link does not touch its target.
  QFile::remove(linkedFolder);
  ASSERT_TRUE(QFile::link(outside, linkedFolder));
  RenderCache linked(linkedFolder, 1 << 20);
  EXPECT_EQ(linked.deleteAll(), 0);
  EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious.mp4")));
}

TEST(RenderCache, WithoutACacheLocationItIsOff) {
  const QString before = QDir::currentPath();
  const QString work = freshFolder(QStringLiteral("cwd"));
  // The working directory gets a render folder with a file in it, which would be found and deleted
  // if the cache fell back to a relative path.
  QDir::setCurrent(work);
  ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/render")));
  writeFile(work + QStringLiteral("/render/keep.mp4"), 0);
  RenderCache cache(QString(), 100);
  EXPECT_FALSE(cache.enabled());
  EXPECT_EQ(cache.deleteAll(), 0);
  cache.add("abc");
  EXPECT_FALSE(cache.contains("abc"));
  EXPECT_TRUE(QFile::exists(work + QStringLiteral("/render/keep.mp4")));
  // The current directory belongs to the whole process, so later tests need it restored.
  QDir::setCurrent(before);
}

// Larger sizes shrink to fit 1920 x 1080, smaller ones are not enlarged, and odd sides round down
// to even with a minimum of 2. For 1080 x 1920 the height sets the scale: 1080 x 1080 / 1920 =
// 607.5, which becomes 606.
TEST(RenderCache, PreviewSizeFitsFullHdWithEvenSides) {
  struct Case {
    int w, h;
    QSize expected;
  };
  const Case cases[] = {{3840, 2160, {1920, 1080}}, {1080, 1920, {606, 1080}}, {1281, 721, {1280, 720}},
                        {1, 1, {2, 2}},             {320, 181, {320, 180}}};
  for (const Case& c : cases) {
    Sequence sequence;
    sequence.width = c.w;
    sequence.height = c.h;
    EXPECT_EQ(renderPreviewSize(sequence), c.expected) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace kd::test
