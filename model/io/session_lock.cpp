#include "model/io/session_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstring>

#include "app/core/crash_guard.h"
#include "model/io/autosave.h"
#include "model/io/project_file.h"

namespace kd {

namespace {

qint64 ownPid() {
  return QCoreApplication::applicationPid();
}

// O_NOFOLLOW: a link planted in the lock's place (a project folder from someone else) must not make
// us truncate the file it points to.
int openLockForWriting(const QByteArray& path) {
  return ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

QString sessionLockFor(const QString& folder) {
  if (folder.isEmpty()) return untitledSessionDir() + QStringLiteral("/.session.lock");
  return sessionLockPath(folder);
}

bool otherProcessAlive(qint64 pid) {
  // 0 and negative ids would make kill() test process groups (-1: every process); ids that do not fit
  // pid_t would be cut to someone else's.
  if (pid <= 0 || pid > INT_MAX || pid == ownPid()) return false;
  return processAlive(static_cast<pid_t>(pid));
}

qint64 readLockFilePid(const QString& lockPath) {
  QFile file(lockPath);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = file.read(64).trimmed();
  if (text.isEmpty() || text.size() > 19) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;  // no sign, no other characters
  }
  bool ok = false;
  const qint64 pid = text.toLongLong(&ok);
  return ok ? pid : 0;
}

bool lockFileHeldElsewhere(const QString& lockPath) {
  return otherProcessAlive(readLockFilePid(lockPath));
}

void writeSessionLock(const QString& folder) {
  const QString path = sessionLockFor(folder);
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray encoded = QFile::encodeName(path);
  int fd = openLockForWriting(encoded);
  if (fd < 0 && errno == ELOOP && ::unlink(encoded.constData()) == 0) fd = openLockForWriting(encoded);
  if (fd < 0) {
    // Without a lock a crash leaves nothing that offers recovery: worth a line in the log.
    qWarning("session lock: %s could not be created: %s", encoded.constData(), std::strerror(errno));
    return;
  }
  const QByteArray digits = QByteArray::number(ownPid());
  const bool written = ::write(fd, digits.constData(), std::size_t(digits.size())) == digits.size();
  const int writeErrno = errno;
  ::close(fd);
  if (!written)
    qWarning("session lock: writing %s failed: %s", encoded.constData(), std::strerror(writeErrno));
}

qint64 sessionLockPid(const QString& folder) {
  return readLockFilePid(sessionLockFor(folder));
}

void leaveSessionLockUnowned(const QString& folder) {
  const QString path = sessionLockFor(folder);
  if (lockFileHeldElsewhere(path)) return;
  const QByteArray encoded = QFile::encodeName(path);
  const int fd = openLockForWriting(encoded);
  if (fd < 0) {
    qWarning("session lock: %s could not be written: %s", encoded.constData(), std::strerror(errno));
    return;
  }
  if (::write(fd, "0", 1) != 1) qWarning("session lock: writing %s failed: %s", encoded.constData(), std::strerror(errno));
  ::close(fd);
}

void releaseSessionLock(const QString& folder) {
  const QString path = sessionLockFor(folder);
  if (lockFileHeldElsewhere(path)) return;
  QFile::remove(path);
  if (folder.isEmpty()) {
    removeAutosaves(QString());
    QDir().rmdir(untitledSessionDir());  // only when nothing else is left in it
    detail::removeAdoptedSessions(true);
  }
}

}  // namespace kd
