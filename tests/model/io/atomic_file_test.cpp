// Saving onto a nearly full disk: a real tmpfs, mounted in a mount namespace of the test thread's own
// (so nothing outside the test sees it), filled to several levels before a save that does not fit.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFile>

#include "app/core/log.h"
#include "io_fixture.h"
#include "model/io/atomic_file.h"

namespace kd {
namespace {

// A tmpfs of `bytes` at a fresh folder, for the calling thread; empty when the system refuses it.
QString mountSmallDisk(const QString& name, qint64 bytes) {
  const QString folder = test::freshDir(name);
  if (::unshare(CLONE_NEWNS) != 0) return QString();
  // Private first, so the mount below never reaches the mount namespace it was copied from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return QString();
  const QByteArray options = "size=" + QByteArray::number(bytes);
  if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) return QString();
  return folder;
}

qint64 freeBytes(const QString& folder) {
  struct statvfs info {};
  if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return -1;
  return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// Fills the disk with a file until `left` bytes stay free.
void fillUntil(const QString& folder, qint64 left) {
  QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
  const QByteArray block(4096, 'f');
  while (freeBytes(folder) > left) {
    const qint64 chunk = std::min<qint64>(block.size(), freeBytes(folder) - left);
    ASSERT_EQ(filler.write(block.constData(), chunk), chunk);
    ASSERT_TRUE(filler.flush());
  }
}

TEST(WriteFileAtomically, ANearlyFullDiskGivesTheSystemsReasonAndKeepsTheOldFile) {
  const QString disk = mountSmallDisk(QStringLiteral("small disk"), 2 * 1024 * 1024);
  if (disk.isEmpty()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString path = QDir(disk).filePath(QStringLiteral("project.json"));
  const QByteArray old(300 * 1024, 'o');
  QString error;
  ASSERT_TRUE(writeFileAtomically(path, old, &error)) << error.toStdString();
  const QByteArray large(430 * 1024, 'n');

  QStringList logged;
  const QMetaObject::Connection spy =
      QObject::connect(Log::instance(), &Log::userMessage, [&](const QString& text) { logged << text; });
  for (const qint64 left : {qint64(0), qint64(4096), qint64(100 * 1024), qint64(299 * 1024)}) {
    SCOPED_TRACE(left);
    QFile::remove(QDir(disk).filePath(QStringLiteral("filler")));
    fillUntil(disk, left);
    error.clear();
    logged.clear();
    EXPECT_FALSE(writeFileAtomically(path, large, &error));
    EXPECT_EQ(error, QStringLiteral("Writing %1 failed: No space left on device. The previous version was kept.")
                         .arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(logged, QStringList{error});
    EXPECT_EQ(test::readBytes(path), old);
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "project.json"}));
  }
  QObject::disconnect(spy);
  QFile::remove(QDir(disk).filePath(QStringLiteral("filler")));
  EXPECT_TRUE(writeFileAtomically(path, large, &error)) << error.toStdString();
  EXPECT_EQ(test::readBytes(path), large);
  ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

}  // namespace
}  // namespace kd
