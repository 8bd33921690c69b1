/*
 * Checks the pictures a cache makes for media items, posters and filmstrips, and the two functions
 * that render them. A first lookup returns a null image and starts a background job, whose result
 * arrives through the event loop; tests therefore look up, settle, then look up again. A poster is
 * keyed by the item's fingerprint and a filmstrip by a key derived from it, and these keys serve
 * for pending state, signals and file paths alike. Each cache works in a temporary folder, so
 * nothing carries over between tests.
 */
#include "media/thumbnail_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/cache_fixtures.h"
#include "media/media_fixtures.h"

namespace kd {
namespace {

using namespace kd::test::media;

// Waits for the cache's jobs and delivers their queued results.
void settle(ThumbnailCache& cache) {
  // Jobs must end first: events processed earlier would miss results queued afterwards, and the
  // next lookup or signal count would be too early.
  cache.waitForDone();
  QCoreApplication::processEvents();
}

// Returns a hit at once; otherwise waits for the job and asks a second time. The result is still
// null if the job failed or none was started.
QImage lookUpAndWait(ThumbnailCache& cache, const MediaItem& item, bool strip = false) {
  QImage picture = strip ? cache.filmstrip(item) : cache.thumbnail(item);
  if (!picture.isNull()) return picture;
  settle(cache);
  return strip ? cache.filmstrip(item) : cache.thumbnail(item);
}

// Compares channel by channel and ignores alpha. The limit is inclusive: with 40, a green of 215
// passes for 255 and 214 does not.
bool near(QRgb pixel, QColor expected, int tolerance = 40) {
  return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
         std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

TEST(ThumbnailCache, PostersComeFromATenthOfTheDurationAtMostFiveSeconds) {
  struct Case {
    QString path;
    QColor expected;  // the colour showing at min(duration / 10, 5 s)
    QColor otherwise;
  };
  const Case cases[] = {
      {colourSegments2s(), QColor(0, 255, 0), QColor(255, 0, 0)},    // 0.2 s, not the first frame
      {colourSegments2min(), QColor(0, 255, 0), QColor(255, 0, 0)},  // 5 s, not 12 s
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.path.isEmpty());
    const MediaItem item = importItem(c.path);
    QString error;
    const QImage poster = renderPosterThumbnail(item.path, int(item.info.type), item.info, &error);
    ASSERT_FALSE(poster.isNull()) << error.toStdString();
    EXPECT_EQ(poster.size(), QSize(192, 108));
    EXPECT_EQ(poster.format(), QImage::Format_RGB32);
    // The exact centre (192 / 2, 108 / 2), which letterbox bars at the edges cannot reach.
    const QRgb centre = poster.pixel(96, 54);
    EXPECT_TRUE(near(centre, c.expected)) << c.path.toStdString() << " " << std::hex << centre;
  }
}

TEST(ThumbnailCache, StillFillsEveryFilmstripSlotAndPostersAreLetterboxed) {
  const MediaItem still = importItem(stillPng());
  const QImage strip = renderFilmstrip(still.path, int(still.info.type), still.info);
  ASSERT_EQ(strip.size(), QSize(960, 54));
  // Ten slots of 96 pixels make up the 960. Each is sampled in its middle: slot 3 spans x 288 to
  // 383 and is read at 336.
  for (int slot = 0; slot < 10; ++slot)
    EXPECT_TRUE(near(strip.pixel(96 * slot + 48, 27), QColor(255, 128, 0), 12)) << slot;

  // A 4:3 picture sits centred on the dark background of the 16:9 poster.
  const MediaItem narrow = importItem(jpegRotated());
  const QImage poster = renderPosterThumbnail(narrow.path, int(narrow.info.type), narrow.info);
  ASSERT_FALSE(poster.isNull());
  // Columns 2 and 189 mirror each other in a width of 192, so a picture pushed to one side would
  // fail one of the two checks.
  EXPECT_EQ(poster.pixel(2, 54), qRgb(16, 17, 19));
  EXPECT_EQ(poster.pixel(189, 54), qRgb(16, 17, 19));
}

TEST(ThumbnailCache, LooksUpOnceStoresOnDiskAndLoadsAgainWithoutDecoding) {
  QTemporaryDir root;
  const MediaItem item = importItem(colourSegments2s());
  {
    ThumbnailCache cache(root.path());
    QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
    EXPECT_TRUE(cache.thumbnail(item).isNull());
    EXPECT_TRUE(cache.thumbnail(item).isNull());  // pending: no second job
    EXPECT_TRUE(cache.isPending(item.fingerprint));
    settle(cache);
    // Counted before the filmstrip is requested, so the two poster lookups alone account for the
    // single signal.
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), item.fingerprint);
    EXPECT_FALSE(cache.thumbnail(item).isNull());

    const QImage strip = lookUpAndWait(cache, item, true);
    EXPECT_EQ(strip.size(), QSize(960, 54));
    EXPECT_TRUE(QFile::exists(cache.cacheFilePath(ThumbnailCache::filmstripKey(item.fingerprint))));
    EXPECT_GT(cache.diskUsage(), 0);
    EXPECT_EQ(cache.folder(), QDir(root.path()).filePath(QStringLiteral("thumbnails")));
  }
  // A later run finds the file: the picture comes at once and no job starts.
  ThumbnailCache again(root.path());
  // A new cache on the same root has no pictures in memory from the first one, and without
  // settling here only the stored file can supply the poster.
  const QImage poster = again.thumbnail(item);
  EXPECT_FALSE(poster.isNull());
  EXPECT_FALSE(again.isPending(item.fingerprint));
  EXPECT_EQ(poster.size(), QSize(192, 108));
}

TEST(ThumbnailCache, CorruptFileIsReplaced) {
  // Declared before the cache so that it is destroyed after it, and the folder outlives its user.
  QTemporaryDir root;
  const MediaItem item = importItem(colourSegments2s());
  ThumbnailCache cache(root.path());
  const QString file = cache.cacheFilePath(item.fingerprint);
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Begins with the JPEG marker, so the file looks like a picture until it is decoded. The space
    // ends the hex escape. Closing the scope flushes the bytes before the lookup.
    out.write("\xff\xd8 not really a picture");
  }
  EXPECT_TRUE(cache.thumbnail(item).isNull());
  EXPECT_TRUE(cache.isPending(item.fingerprint));
  settle(cache);
  EXPECT_FALSE(cache.thumbnail(item).isNull());
  // Reads the file directly, since the lookup above could be answered from memory.
  EXPECT_FALSE(QImage(file).isNull());
}

TEST(ThumbnailCache, NothingStartsForSoundUnknownOrMissingMedia) {
  QTemporaryDir root;
  ThumbnailCache cache(root.path());
  MediaItem sound = importItem(wav1sStereo48k());
  MediaItem unknown = importItem(colourSegments2s());
  unknown.fingerprint.clear();
  MediaItem missing = importItem(stillPng());
  missing.missing = true;
  for (const MediaItem& item : {sound, unknown, missing}) {
    EXPECT_TRUE(cache.thumbnail(item).isNull());
    EXPECT_TRUE(cache.filmstrip(item).isNull());
    EXPECT_FALSE(cache.isPending(item.fingerprint));
    // Posters and filmstrips are pending separately, so both keys are checked.
    EXPECT_FALSE(cache.isPending(ThumbnailCache::filmstripKey(item.fingerprint)));
  }
  EXPECT_TRUE(QDir(cache.folder()).isEmpty());
}

TEST(ThumbnailCache, FailureIsReportedOnceAndRememberedUntilCleared) {
  QTemporaryDir root;
  ThumbnailCache cache(root.path());
  QSignalSpy failed(&cache, &ThumbnailCache::thumbnailFailed);
  MediaItem broken = importItem(colourSegments2s());
  // The fingerprint stays valid, so a job does start and fails only on the path.
  broken.path = freshPath(QStringLiteral("gone.mp4"));  // the job cannot open it
  EXPECT_TRUE(cache.filmstrip(broken).isNull());
  settle(cache);
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), ThumbnailCache::filmstripKey(broken.fingerprint));
  EXPECT_FALSE(failed.at(0).at(1).toString().isEmpty());
  EXPECT_TRUE(cache.filmstrip(broken).isNull());
  EXPECT_FALSE(cache.isPending(ThumbnailCache::filmstripKey(broken.fingerprint)));

  cache.clear();
  EXPECT_TRUE(cache.filmstrip(broken).isNull());
  // Clearing also forgets the failure, so the same lookup starts a job again.
  EXPECT_TRUE(cache.isPending(ThumbnailCache::filmstripKey(broken.fingerprint)));
  settle(cache);
}

TEST(ThumbnailCache, ClearEmptiesTheFolderButRefusesALinkedOne) {
  QTemporaryDir root;
  const MediaItem item = importItem(stillPng());
  {
    ThumbnailCache cache(root.path());
    lookUpAndWait(cache, item);
    // Without a stored file, the emptiness check after clearing would prove nothing.
    ASSERT_FALSE(QDir(cache.folder()).isEmpty());
    cache.clear();
    // Checked separately because a folder that is gone would also count as empty.
    EXPECT_TRUE(QDir(cache.folder()).exists());
    EXPECT_TRUE(QDir(cache.folder()).isEmpty());
  }
  // A thumbnails folder that is a link to somewhere else is never emptied.
  QTemporaryDir elsewhere, linkedRoot;
  QFile keep(QDir(elsewhere.path()).filePath(QStringLiteral("keep.txt")));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.write("precious");
  keep.close();
  // Made before the cache is constructed, so the cache finds the link already standing where its
  // folder belongs.
  ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(linkedRoot.path()).filePath(QStringLiteral("thumbnails"))));
  ThumbnailCache linked(linkedRoot.path());
  linked.clear();
  EXPECT_TRUE(QFile::exists(keep.fileName()));
}

}  // namespace
}  // namespace kd
