/*
 * Turns media paths into the form kept in a project and back into one that can be opened, asking
 * the disk whether a candidate exists.
 */
#include "model/io/media_paths.h"

#include <QDir>
#include <QFileInfo>

namespace kd {

bool existsOnDisk(const QString& path) {
  return !path.isEmpty() && !path.contains(QChar(0)) && QFileInfo::exists(path);
}

QString storedMediaPath(const QString& path) {
  return QDir::fromNativeSeparators(path);
}

QString relativeMediaPath(const QString& path, const QString& folder) {
  if (folder.isEmpty()) return QString();
  return QDir(folder).relativeFilePath(QDir::fromNativeSeparators(path));
}

QString resolveMediaPath(const QString& storedPath, const QString& relativePath, const QString& folder) {
  const QString path = QDir::cleanPath(storedPath);
  if (existsOnDisk(path) || relativePath.isEmpty() || folder.isEmpty()) return path;
  // With the project moved from /a/p to /b/p, a stored /a/p/clip.mp4 that is gone and a relative
  // clip.mp4 give /b/p/clip.mp4.
  const QString candidate = QDir::cleanPath(QDir(folder).absoluteFilePath(relativePath));
  return existsOnDisk(candidate) ? candidate : path;
}

QStringList markMissingMedia(Project& project) {
  QStringList missing;
  for (MediaItem& item : project.media) {
    // The existence test comes first, so an empty path never reaches QFileInfo.
    item.missing = !existsOnDisk(item.path) || !QFileInfo(item.path).isFile();
    if (item.missing) missing.append(QDir::toNativeSeparators(item.path));
  }
  return missing;
}

}  // namespace kd
