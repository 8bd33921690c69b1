#include "model/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "app/core/log.h"
#include "app/core/translation.h"

namespace kd {

namespace {

std::function<void()>& beforeCommitHook() {
  static std::function<void()> hook;
  return hook;
}

QString systemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Every failed save is logged with the system's reason, whoever shows the text.
bool fail(QString* error, const QString& text) {
  Log::user(text);
  if (error) *error = text;
  return false;
}

// A new hidden file in the folder (open as dirFd), created exclusively with the usual permissions
// (umask applies); -1 with errno set on failure. Its name is relative to the folder, so it can be
// removed even when the folder was moved meanwhile.
int createTemporary(int dirFd, const QString& targetName, QByteArray* name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString unique = QString::number(QRandomGenerator::global()->generate64(), 36);
    *name = QFile::encodeName(QStringLiteral(".%1.%2.saving").arg(targetName, unique));
    const int fd = ::openat(dirFd, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes all bytes, going on after short writes: 0, or the errno of the write that failed (a full
// disk shows as a short write first and ENOSPC on the next one).
int writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(std::min<qint64>(left, qint64(1) << 30)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    data += written;
    left -= written;
  }
  return 0;
}

}  // namespace

namespace detail {
void setBeforeCommitHookForTesting(std::function<void()> hook) {
  beforeCommitHook() = std::move(hook);
}
}  // namespace detail

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  const QString native = QDir::toNativeSeparators(path);
  const QString cannotWrite = tr("Kadrelino could not write the project file %1: %2");
  // As a link to the file is saved through, its target is replaced, never the link.
  const QFileInfo given(path);
  const QFileInfo target(given.isSymLink() && given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
  if (target.isDir()) return fail(error, cannotWrite.arg(native, systemReason(EISDIR)));
  const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
  const int dirFd = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail(error, cannotWrite.arg(native, systemReason(errno)));
  QByteArray temporary;
  const int fd = createTemporary(dirFd, target.fileName(), &temporary);
  if (fd < 0) {
    const int code = errno;
    ::close(dirFd);
    return fail(error, cannotWrite.arg(native, systemReason(code)));
  }
  bool open = true;
  auto abandon = [&](int code, const QString& text) {
    if (open) ::close(fd);
    ::unlinkat(dirFd, temporary.constData(), 0);
    ::close(dirFd);
    return fail(error, text.arg(native, systemReason(code)));
  };
  const QString writingFailed = tr("Writing %1 failed: %2. The previous version was kept.");
  // The file keeps the permissions it had.
  struct stat old {};
  if (::stat(targetPath.constData(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
  if (const int code = writeAll(fd, bytes)) return abandon(code, writingFailed);
  // The new bytes must be on the disk before the rename makes them the file.
  if (::fsync(fd) != 0) return abandon(errno, writingFailed);
  open = false;
  if (::close(fd) != 0) return abandon(errno, writingFailed);
  if (beforeCommitHook()) beforeCommitHook()();
  // By full paths, so a folder moved meanwhile makes the save fail rather than land elsewhere.
  const QByteArray temporaryPath = QFile::encodeName(target.absolutePath()) + '/' + temporary;
  if (std::rename(temporaryPath.constData(), targetPath.constData()) != 0)
    return abandon(errno, tr("Saving %1 failed while replacing the previous version: %2. The previous version was kept."));
  // The rename itself lives in the folder's entry list; without this a power cut can undo it.
  ::fsync(dirFd);
  ::close(dirFd);
  return true;
}

}  // namespace kd
