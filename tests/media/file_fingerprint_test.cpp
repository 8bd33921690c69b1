// Fingerprints and cache file names.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "media/file_fingerprint.h"
#include "media/media_fixtures.h"

namespace kd {
namespace {

namespace fx = kd::test::media;

// The path comes from freshPath, so two calls with the same name give two separate files. The file
// is closed when the function returns, so the bytes are on disk before a fingerprint reads them.
QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = fx::freshPath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// A pattern in which every position differs from its neighbours.
QByteArray pattern(qint64 size) {
  // Neighbours differ by 131 or 132 modulo 256, never by 0: position 250 holds 238 and position
  // 251 holds 114. The i / 251 term keeps the bytes from repeating every 256 positions.
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 251) & 0xff);
  return bytes;
}

TEST(FileFingerprint, KnownValues) {
  EXPECT_EQ(fileFingerprint(writeFile(QStringLiteral("abc"), "abc")),
            QStringLiteral("fp1:7b0393befdc28ff2a7c5e08fa8a38a4c845da5c6"));
  // An empty file hashes the digit zero alone.
  EXPECT_EQ(fileFingerprint(writeFile(QStringLiteral("empty"), QByteArray())),
            QStringLiteral("fp1:5feceb66ffc86f38d952786c6d696c79c2dbc239"));
  // freshPath only builds a name and creates nothing, so no file exists here.
  EXPECT_EQ(fileFingerprint(fx::freshPath(QStringLiteral("absent"))), QString());
  const QString video = fx::h264Aac();
  EXPECT_EQ(fileFingerprint(video), fileFingerprint(video));
  EXPECT_TRUE(fileFingerprint(video).startsWith(QStringLiteral("fp1:")));
  // The prefix takes 4 characters and the hexadecimal digest 40.
  EXPECT_EQ(fileFingerprint(video).size(), 44);
}

// The kind of file has to be known before reading: opening a pipe that has no writer blocks, and
// /dev/zero never ends. A symbolic link counts as the file it points to.
TEST(FileFingerprint, OnlyRegularFilesAreRead) {
  const QString fifo = fx::freshPath(QStringLiteral("pipe.mp4"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(fileFingerprint(fifo), QString());
  const QString folder = fx::freshPath(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(fileFingerprint(folder), QString());
  EXPECT_EQ(fileFingerprint(QStringLiteral("/dev/zero")), QString());
  const QString target = writeFile(QStringLiteral("abc"), "abc");
  const QString link = fx::freshPath(QStringLiteral("link"));
  ASSERT_TRUE(QFile::link(target, link));
  EXPECT_EQ(fileFingerprint(link), fileFingerprint(target));
}

TEST(FileFingerprint, LargeFilesAreSampled) {
  // Of 3 MiB + 1 bytes the three 1 MiB samples cover everything except the byte at 2 MiB; 3 MiB files are
  // hashed whole.
  constexpr qint64 kMiB = 1024 * 1024;
  struct Case {
    qint64 size;
    qint64 changedByte;
    bool same;
  };
  // In the 8 MiB rows the byte at 4 MiB lies in the middle sample, while the one at 5 MiB falls
  // between the middle and the last sample and goes unnoticed.
  const Case cases[] = {{3 * kMiB + 1, 2 * kMiB, true},  {3 * kMiB + 1, 2 * kMiB + 1, false},
                        {3 * kMiB + 1, kMiB - 1, false}, {3 * kMiB, 2 * kMiB, false},
                        {8 * kMiB, 5 * kMiB, true},      {8 * kMiB, 4 * kMiB, false}};
  for (const Case& c : cases) {
    QByteArray bytes = pattern(c.size);
    const QString original = fileFingerprint(writeFile(QStringLiteral("large"), bytes));
    // XOR with a non-zero value always changes the byte, so equal fingerprints can only mean that
    // it was not read.
    bytes[c.changedByte] = char(bytes[c.changedByte] ^ 0x5a);
    const QString changed = fileFingerprint(writeFile(QStringLiteral("large"), bytes));
    EXPECT_EQ(original == changed, c.same) << c.size << " " << c.changedByte;
  }
}

// Each UTF-16 unit that is replaced gives one underscore, so the emoji, a surrogate pair, gives
// two. Dots are replaced as well, hyphens stay, and the result is cut at 80 characters.
TEST(SanitizeFileName, KeepsOnlySafeCharacters) {
  EXPECT_EQ(sanitizeFileName(QStringLiteral("My clip (1).mp4")), QStringLiteral("My_clip__1__mp4"));
  EXPECT_EQ(sanitizeFileName(QString::fromUtf8("ÄÖ-é")), QStringLiteral("__-_"));
  EXPECT_EQ(sanitizeFileName(QStringLiteral("../../etc/passwd")), QStringLiteral("______etc_passwd"));
  EXPECT_EQ(sanitizeFileName(QString(100, QLatin1Char('a'))), QString(80, QLatin1Char('a')));
  EXPECT_EQ(sanitizeFileName(QString::fromUtf8("a😀b")), QStringLiteral("a__b"));
}

}  // namespace
}  // namespace kd
