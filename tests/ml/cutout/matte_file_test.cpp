// Matte files on disk: appending, indexing, damaged files, and two editors sharing one file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/matte_file.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

QImage greyMatte(QSize size, int level) {
  QImage image(size, QImage::Format_Grayscale8);
  image.fill(level);
  return image;
}

// A null matte gives -1, which no grey level from 0 to 255 can equal, so a failed read shows up as
// a mismatch instead of passing for black.
int firstLevel(const QImage& matte) { return matte.isNull() ? -1 : matte.constScanLine(0)[0]; }

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT inside returns from this helper only, which is why it must be void; the calling test
// carries on. The file closes as the helper ends, so the bytes are on disk before a store opens
// the path.
void overwrite(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray le32(qint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

// A record written by hand: header fields and the block as given.
QByteArray record(qint32 frame, qint32 width, qint32 height, const QByteArray& block) {
  // Four little-endian 32-bit fields make a 16-byte header, and the last one is the length of the
  // block that follows it.
  return le32(frame) + le32(width) + le32(height) + le32(static_cast<qint32>(block.size())) + block;
}

// Each test gets its own temporary folder. The subfolders in the path do not exist at first, so a
// test either lets the store create them by writing or calls mkpath before placing bytes by hand.
class MatteFile : public ::testing::Test {
 protected:
  QString path() const { return QDir(dir_.path()).filePath(QStringLiteral("deep/folder/a.matte")); }
  QTemporaryDir dir_;
};

TEST_F(MatteFile, AMissingFileIsEmptyUntilTheFirstWrite) {
  MatteStore store(path());
  EXPECT_FALSE(store.contains(0));
  EXPECT_TRUE(store.read(0).isNull());
  EXPECT_EQ(store.missingFrames(3, 7), 5);
  ASSERT_TRUE(store.write(3, greyMatte({6, 4}, 200), nullptr));
  EXPECT_TRUE(contents(path()).startsWith("KDMATTE1"));
  EXPECT_EQ(firstLevel(store.read(3)), 200);
  EXPECT_EQ(store.read(3).size(), QSize(6, 4));
  struct Range {
    int first, last, missing;
  };
  // Both ends count. 5..4 is an empty range and misses nothing, while 0..9 spans ten frames of
  // which only frame 3 is stored, leaving 9.
  for (const Range& r : {Range{5, 4, 0}, Range{3, 3, 0}, Range{4, 4, 1}, Range{0, 9, 9}})
    EXPECT_EQ(store.missingFrames(r.first, r.last), r.missing) << r.first << ".." << r.last;
}

TEST_F(MatteFile, ARewrittenFrameReadsTheNewMatteAlsoAfterReopening) {
  {
    MatteStore store(path());
    ASSERT_TRUE(store.write(1, greyMatte({4, 4}, 10), nullptr));
    // Reading between the two writes matters: a write that left the earlier matte in memory would
    // make the next read return 10 instead of 20.
    EXPECT_EQ(firstLevel(store.read(1)), 10);  // now cached
    ASSERT_TRUE(store.write(1, greyMatte({4, 4}, 20), nullptr));
    EXPECT_EQ(firstLevel(store.read(1)), 20);
  }
  MatteStore again(path());
  EXPECT_EQ(firstLevel(again.read(1)), 20);
  // A 4 x 4 matte is 16 bytes with no row padding, so the first record's block can be rebuilt here
  // byte for byte. Finding it once shows that a rewrite appends and leaves the old bytes alone.
  EXPECT_EQ(contents(path()).count(qCompress(QByteArray(16, char(10)), 6)), 1) << "the old record stays";
}

TEST_F(MatteFile, DamagedFilesAreIgnoredAndStartedAgainOrCutBack) {
  QDir().mkpath(QFileInfo(path()).absolutePath());
  // A foreign file: empty, and the first write starts it anew.
  overwrite(path(), "NOTMATTE and more");
  {
    MatteStore store(path());
    EXPECT_FALSE(store.contains(0));
    ASSERT_TRUE(store.write(0, greyMatte({2, 2}, 9), nullptr));
    EXPECT_FALSE(contents(path()).contains("NOTMATTE"));
  }
  // A torn tail: the index ends before it, and the next write appends in its place.
  const QByteArray good = contents(path());
  // left(20) applies to the record alone, not to the sum. It keeps the 16 header bytes and 4 bytes
  // of the block, so the header promises more data than the file has.
  overwrite(path(), good + record(5, 2, 2, qCompress(QByteArray(4, char(50)), 6)).left(20));
  {
    MatteStore store(path());
    EXPECT_TRUE(store.contains(0));
    EXPECT_FALSE(store.contains(5));
    ASSERT_TRUE(store.write(6, greyMatte({2, 2}, 60), nullptr));
  }
  MatteStore reopened(path());
  EXPECT_EQ(firstLevel(reopened.read(0)), 9);
  EXPECT_EQ(firstLevel(reopened.read(6)), 60);
  // A record of length 0 ends the index: what follows is ignored.
  overwrite(path(), good + le32(7) + le32(2) + le32(2) + le32(0) + record(8, 2, 2, qCompress(QByteArray(4, 'x'), 6)));
  MatteStore zero(path());
  EXPECT_FALSE(zero.contains(7));
  EXPECT_FALSE(zero.contains(8));
}

TEST_F(MatteFile, UnusableRecordsReadAsNullWithoutTrustingTheirSizes) {
  QDir().mkpath(QFileInfo(path()).absolutePath());
  // qCompress puts the unpacked length in front of its data as 4 big-endian bytes. Here that
  // prefix is swapped for the largest 32-bit value while the compressed data stays intact, so only
  // the claimed size is false.
  QByteArray huge(4, '\0');
  qToBigEndian<quint32>(0xFFFFFFFFu, huge.data());
  huge += qCompress(QByteArray(4, 'a'), 6).mid(4);
  // The faults in turn: a width of 0, a width above 4096 whose block does hold 5000 bytes, 8 bytes
  // where 3 x 3 needs 9, and the false length prefix. Record 4 is sound and can be reached only if
  // the index steps over the others by their block lengths.
  overwrite(path(), QByteArray("KDMATTE1") + record(0, 0, 4, qCompress(QByteArray(0, 'a'), 6)) +
                        record(1, 5000, 1, qCompress(QByteArray(5000, 'a'), 6)) +
                        record(2, 3, 3, qCompress(QByteArray(8, 'a'), 6)) + record(3, 2, 2, huge) +
                        record(4, 2, 2, qCompress(QByteArray(4, 'a'), 6)));
  MatteStore store(path());
  for (int frame = 0; frame < 4; ++frame) {
    // A frame is indexed even when its matte is unusable; the fault appears only on reading, as a
    // null image.
    EXPECT_TRUE(store.contains(frame)) << frame;
    EXPECT_TRUE(store.read(frame).isNull()) << frame;
  }
  EXPECT_EQ(firstLevel(store.read(4)), 'a');
}

TEST_F(MatteFile, MattesWiderThanAFileHoldsAreRefusedAndRunsWorkSmaller) {
  MatteStore store(path());
  QString error;
  EXPECT_FALSE(store.write(0, greyMatte({5760, 1080}, 1), &error));
  EXPECT_EQ(error, QStringLiteral("Cannot write %1: the matte is larger than 4096 pixels.").arg(path()));
  // The refusal comes before the file is created, so no empty file is left behind.
  EXPECT_FALSE(QFile::exists(path()));
  struct Case {
    QSize in, out;
  };
  // A shorter side above 1080 is brought down to 1080: 1442 x 1082 gives 1442 * 1080 / 1082, about
  // 1439. The longer side is also held to 4096, so 5760 x 1080 becomes 4096 x 768. Small sizes are
  // not enlarged, except that no side goes below 2.
  for (const Case& c : {Case{{3840, 2160}, {1920, 1080}}, Case{{4096, 2160}, {2048, 1080}}, Case{{1080, 1920}, {1080, 1920}},
                        Case{{1442, 1082}, {1439, 1080}}, Case{{1000, 3000}, {1000, 3000}}, Case{{5760, 1080}, {4096, 768}},
                        Case{{1, 1}, {2, 2}}, Case{{-1, -1}, {2, 2}}})
    EXPECT_EQ(cutoutWorkingSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

TEST_F(MatteFile, TwoEditorsAppendingToOneFileKeepEachOthersRecords) {
  MatteStore first(path());
  MatteStore second(path());
  for (int frame = 0; frame < 6; ++frame) {
    // Even frames go through one store and odd frames through the other, so from the second write
    // on, the file has grown since the writer last touched it. Appending at a remembered end would
    // overwrite the other store's record.
    MatteStore& writer = frame % 2 == 0 ? first : second;
    ASSERT_TRUE(writer.write(frame, greyMatte({3, 3}, 10 + frame), nullptr)) << frame;
  }
  MatteStore third(path());
  for (int frame = 0; frame < 6; ++frame) EXPECT_EQ(firstLevel(third.read(frame)), 10 + frame) << frame;
}

}  // namespace
}  // namespace kd
