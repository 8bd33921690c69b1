/*
 * Matches a media item to a file by exact text comparison of absolute paths, without resolving
 * symbolic links.
 */
#include "ml/cutout/media_paths.h"

#include <QFileInfo>

namespace kd {

bool mediaPathEquals(const MediaItem& item, const QString& absolutePath) {
  return QFileInfo(item.path).absoluteFilePath() == absolutePath;
}

}  // namespace kd
