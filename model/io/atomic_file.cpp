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

// The new bytes before they become the file: a file of the folder without a name (O_TMPFILE), so a
// kill while writing leaves nothing behind, or a hidden named one where the file system lacks that.
// Names are relative to the folder (open as dirFd), so the file can be removed even when the folder
// was moved meanwhile.
struct Temporary {
  int fd = -1;
  QByteArray name;  // empty while unnamed
};

QByteArray temporaryName(const QString& targetName) {
  const QString unique = QString::number(QRandomGenerator::global()->generate64(), 36);
  return QFile::encodeName(QStringLiteral(".%1.%2.saving").arg(targetName, unique));
}

// -1 in fd with errno set on failure. The usual permissions apply (umask).
Temporary createTemporary(int dirFd, const QString& targetName) {
  Temporary temporary;
  temporary.fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (temporary.fd >= 0) return temporary;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary.name = temporaryName(targetName);
    temporary.fd = ::openat(dirFd, temporary.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temporary.fd >= 0 || errno != EEXIST) return temporary;
  }
  errno = EEXIST;
  return temporary;
}

// Gives an unnamed temporary file a hidden name beside the target, just before the rename: 0 or errno.
int nameTemporary(int dirFd, const QString& targetName, Temporary& temporary) {
  if (!temporary.name.isEmpty()) return 0;
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(temporary.fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QByteArray name = temporaryName(targetName);
    if (::linkat(AT_FDCWD, self.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
      temporary.name = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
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
  Temporary temporary = createTemporary(dirFd, target.fileName());
  if (temporary.fd < 0) {
    const int code = errno;
    ::close(dirFd);
    return fail(error, cannotWrite.arg(native, systemReason(code)));
  }
  auto abandon = [&](int code, const QString& text) {
    if (temporary.fd >= 0) ::close(temporary.fd);
    if (!temporary.name.isEmpty()) ::unlinkat(dirFd, temporary.name.constData(), 0);
    ::close(dirFd);
    return fail(error, text.arg(native, systemReason(code)));
  };
  const QString writingFailed = tr("Writing %1 failed: %2. The previous version was kept.");
  const QString replacingFailed =
      tr("Saving %1 failed while replacing the previous version: %2. The previous version was kept.");
  // The file keeps the permissions it had.
  struct stat old {};
  if (::stat(targetPath.constData(), &old) == 0) (void)::fchmod(temporary.fd, old.st_mode & 07777);
  if (const int code = writeAll(temporary.fd, bytes)) return abandon(code, writingFailed);
  // The new bytes must be on the disk before the rename makes them the file.
  if (::fsync(temporary.fd) != 0) return abandon(errno, writingFailed);
  if (beforeCommitHook()) beforeCommitHook()();
  if (const int code = nameTemporary(dirFd, target.fileName(), temporary)) return abandon(code, replacingFailed);
  const int closed = ::close(temporary.fd);
  temporary.fd = -1;
  if (closed != 0) return abandon(errno, writingFailed);
  // By full paths, so a folder moved meanwhile makes the save fail rather than land elsewhere.
  const QByteArray temporaryPath = QFile::encodeName(target.absolutePath()) + '/' + temporary.name;
  if (std::rename(temporaryPath.constData(), targetPath.constData()) != 0) return abandon(errno, replacingFailed);
  // The rename itself lives in the folder's entry list; without this a power cut can undo it.
  ::fsync(dirFd);
  ::close(dirFd);
  return true;
}

}  // namespace kd
