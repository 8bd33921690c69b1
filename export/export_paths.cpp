/*
 * Creates hidden temporary files beside an export's target, each tied to an open, locked
 * descriptor, and sweeps away leftovers that nobody holds. createPartialExportFile puts the
 * descriptor in a registry and releasePartialExportFile closes it, which ends the lock. Both
 * sweeps pick candidates by name and hand them to removeIfStale, which consults the registry
 * before it tries the lock. Output reservations work apart from this, as a set of path keys with
 * nothing on disk. One mutex guards all three tables.
 */
#include "export/export_paths.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include "app/core/translation.h"

namespace kd {

namespace {

const QLatin1String kPartialSuffix(".kadrelino-partial");

QMutex registryMutex;
QHash<QString, int> heldPartials;  // path -> locked descriptor; guarded by registryMutex
QSet<QString> keptPartials;        // guarded by registryMutex
QSet<QString> reservedOutputs;     // guarded by registryMutex

// An existing file resolves through symbolic links, so two spellings of it give one key.
// canonicalFilePath is empty for a file that does not exist yet; then the cleaned absolute path
// serves, where "/a/b/../x.mp4" becomes "/a/x.mp4".
QString outputKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString cannotWrite(const QString& outputPath) {
  return tr("Kadrelino cannot write to %1. Choose a folder you have permission to write to.")
      .arg(QDir::toNativeSeparators(QFileInfo(outputPath).absolutePath()));
}

// A temporary file may go when it is a plain file that no export of this process holds or kept and
// that no export anywhere has locked. Call with registryMutex held.
void removeIfStale(const QString& path) {
  // The lock test below cannot protect a kept file once its descriptor is closed, so the set has
  // to.
  if (heldPartials.contains(path) || keptPartials.contains(path)) return;
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return;
  // O_NOFOLLOW refuses a link put there since the check above, and O_NONBLOCK keeps the open from
  // waiting on a pipe.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  // The name goes while the lock is still held; closing the descriptor then drops the lock.
  if (free) QFile::remove(path);
  ::close(fd);
}

}  // namespace

QString partialExportPath(const QString& outputPath, const QString& unique) {
  const QFileInfo info(outputPath);
  return info.dir().filePath(QStringLiteral(".%1.%2.kadrelino-partial").arg(info.fileName(), unique));
}

bool isPartialExportName(const QString& fileName) {
  return fileName.size() > 1 + kPartialSuffix.size() && fileName.startsWith(QLatin1Char('.')) &&
         fileName.endsWith(kPartialSuffix);
}

QString createPartialExportFile(const QString& outputPath, QString* error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString path = partialExportPath(outputPath, unique);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // The lock tells clean-ups in other processes that the file is being written.
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      QMutexLocker lock(&registryMutex);
      heldPartials.insert(path, fd);
      return path;
    }
    // Only a taken name is worth another unique part; any other error would meet the next attempt
    // too.
    if (errno == EEXIST) continue;
    if (error) *error = cannotWrite(outputPath);
    return QString();
  }
  if (error) *error = cannotWrite(outputPath);
  return QString();
}

void releasePartialExportFile(const QString& partialPath) {
  QMutexLocker lock(&registryMutex);
  const auto found = heldPartials.find(partialPath);
  // An unknown path, or one already released, is ignored.
  if (found == heldPartials.end()) return;
  ::close(found.value());
  heldPartials.erase(found);
}

void keepPartialExportFile(const QString& partialPath) {
  QMutexLocker lock(&registryMutex);
  keptPartials.insert(partialPath);
}

void removeStalePartialFiles(const QString& outputPath) {
  const QFileInfo output(outputPath);
  const QDir dir = output.dir();
  const QString prefix = QLatin1Char('.') + output.fileName() + QLatin1Char('.');
  const QStringList names =
      dir.entryList({prefix + QLatin1Char('*') + kPartialSuffix}, QDir::Files | QDir::Hidden | QDir::System);
  QMutexLocker lock(&registryMutex);
  for (const QString& name : names) removeIfStale(dir.filePath(name));
}

int removeStalePartialFilesIn(const QString& folder) {
  if (folder.isEmpty()) return 0;
  const QDir dir(folder);
  const QStringList names =
      dir.entryList({QLatin1Char('*') + kPartialSuffix}, QDir::Files | QDir::Hidden | QDir::System);
  int removed = 0;
  QMutexLocker lock(&registryMutex);
  for (const QString& name : names) {
    if (!isPartialExportName(name)) continue;
    const QString path = dir.filePath(name);
    removeIfStale(path);
    // removeIfStale reports nothing back, so success is read from the disk.
    if (!QFileInfo::exists(path)) ++removed;
  }
  return removed;
}

OutputReservation::~OutputReservation() {
  // The key stays empty when reserve was refused, so a refused object cannot free the path another
  // export holds.
  if (key_.isEmpty()) return;
  QMutexLocker lock(&registryMutex);
  reservedOutputs.remove(key_);
}

bool OutputReservation::reserve(const QString& outputPath) {
  const QString key = outputKey(outputPath);
  QMutexLocker lock(&registryMutex);
  if (reservedOutputs.contains(key)) return false;
  reservedOutputs.insert(key);
  // The stored key is what the destructor removes; computing it again could differ once the file
  // exists.
  key_ = key;
  return true;
}

}  // namespace kd
