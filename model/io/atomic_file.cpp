#include "model/io/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "app/core/translation.h"

namespace kd {

namespace {

std::function<void()>& beforeCommitHook() {
  static std::function<void()> hook;
  return hook;
}

void fail(QString* error, const QString& text) {
  if (error) *error = text;
}

// The rename itself lives in the folder's entry list; without this a power cut can undo it.
void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace detail {
void setBeforeCommitHookForTesting(std::function<void()> hook) {
  beforeCommitHook() = std::move(hook);
}
}  // namespace detail

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  const QString native = QDir::toNativeSeparators(path);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    fail(error, tr("Kadrelino could not write the project file %1: %2").arg(native, file.errorString()));
    return false;
  }
  const qint64 written = file.write(bytes);
  if (written != bytes.size() || !file.flush()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    fail(error, tr("Writing %1 failed: %2. The previous version was kept.").arg(native, reason));
    return false;
  }
  // The new bytes must be on the disk before the rename makes them the file.
  if (::fsync(file.handle()) != 0) {
    const QString reason = QString::fromLocal8Bit(strerror(errno));
    file.cancelWriting();
    fail(error, tr("Writing %1 failed: %2. The previous version was kept.").arg(native, reason));
    return false;
  }
  if (beforeCommitHook()) beforeCommitHook()();
  if (!file.commit()) {
    fail(error,
         tr("Saving %1 failed while replacing the previous version: %2. The previous version was kept.")
             .arg(native, file.errorString()));
    return false;
  }
  syncFolder(QFileInfo(path).absolutePath());
  return true;
}

}  // namespace kd
