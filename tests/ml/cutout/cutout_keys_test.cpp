// Cut-out keys, source frames and ranges.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ml/cutout/cutout_keys.h"
#include "model/clip_parts.h"
#include "model/media_item.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Expected keys are rebuilt by hand as the SHA-1 of a readable text and compared with what the key
// functions return for a real file of known size and time. Frame numbers and ranges are then
// checked by plain arithmetic on media items that have no file at all.
QString sha1(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Opened for reading and writing because write-only would empty the file, and its size is part of
// the key.
bool setModified(const QString& path, const QDateTime& when) {
  QFile file(path);
  return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

TEST(CutoutKeys, TheKeyNamesTheFileTheSubjectAndTheClicksOnly) {
  QTemporaryDir dir;
  MediaItem media;
  media.path = QDir(dir.path()).filePath(QStringLiteral("clip.mp4"));
  QFile file(media.path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1000, 'c'));
  // Closed before the time is set, so that no buffered write can change the modification time
  // afterwards.
  file.close();
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000);
  ASSERT_TRUE(setModified(media.path, when));
  // Absolute path, size in bytes and modification time in milliseconds, joined by bars.
  const QString base = QFileInfo(media.path).absoluteFilePath() + QStringLiteral("|1000|1700000000000");

  CutoutSettings people;
  EXPECT_EQ(cutoutCacheKey(media, people), sha1(base + QStringLiteral("|people2")));
  CutoutSettings object;
  object.subject = CutoutSubject::Object;
  object.objectAt = 50;  // the clicked source frame
  object.points.push_back({0.25, 0.5, true});
  EXPECT_EQ(cutoutCacheKey(media, object), sha1(base + QStringLiteral("|object3|50|0.25,0.5,1")));

  // The look does not enter the key; ten significant digits of a point do.
  CutoutSettings look = object;
  look.edgeSoftness = 9;
  look.background = CutoutBackground::Blurred;
  look.steadiness = 2;
  EXPECT_EQ(matteFilePath(media, look), matteFilePath(media, object));
  CutoutSettings nudged = object;
  // This needs eleven significant digits and so rounds back to 0.25, while 0.250000001 needs nine
  // and stays distinct.
  nudged.points[0].x = 0.25000000001;
  EXPECT_EQ(cutoutCacheKey(media, nudged), cutoutCacheKey(media, object));
  nudged.points[0].x = 0.250000001;
  EXPECT_NE(cutoutCacheKey(media, nudged), cutoutCacheKey(media, object));
  EXPECT_TRUE(matteFilePath(media, object)->path().endsWith(cutoutCacheKey(media, object) + QStringLiteral(".matte")));

  // Same path and size, one second later: the time alone must give another key.
  ASSERT_TRUE(setModified(media.path, when.addSecs(1)));
  EXPECT_NE(cutoutCacheKey(media, people), sha1(base + QStringLiteral("|people2")));
}

TEST(CutoutKeys, SourceFramesAndTheClickedFrameInTheRange) {
  MediaItem video;
  video.info.type = MediaType::Video;
  video.info.frameRate = {30000, 1001};
  struct Case {
    qint64 us;
    int frame;
  };
  // At 30000/1001 frames a second, frame 1 begins at 33366.67 microseconds. 33366 still counts as
  // frame 1 although it is just short of that, whereas 33000 does not; 1001000 is exactly frame
  // 30.
  for (const Case& c : {Case{0, 0}, Case{-5, 0}, Case{33000, 0}, Case{33366, 1}, Case{1001000, 30}})
    EXPECT_EQ(video.sourceFrameAt(c.us), c.frame) << c.us;
  EXPECT_EQ(video.sourceFrameTime(30), 1001000);
  EXPECT_EQ(video.sourceFrameTime(1), 33367);
  MediaItem still;
  still.info.type = MediaType::Image;
  EXPECT_EQ(still.sourceFrameAt(5000000), 0);
  EXPECT_EQ(still.sourceFrameTime(7), 0);

  CutoutSettings settings;
  settings.subject = CutoutSubject::Object;
  settings.objectAt = 40;
  // The clicked frame 40 lies before the range, so the start moves back to it. For people the same
  // number is ignored.
  EXPECT_EQ(includeObjectFrame(video, settings, {100, 200}), std::make_pair(40, 200));
  settings.subject = CutoutSubject::People;
  EXPECT_EQ(includeObjectFrame(video, settings, {100, 200}), std::make_pair(100, 200));
}

}  // namespace
}  // namespace kd
