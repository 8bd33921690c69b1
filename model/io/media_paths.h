#pragma once

// How media paths are stored in a project file and found again after the project folder moved, and
// which media files are missing. Looks at the disk; any thread.

#include <QString>
#include <QStringList>

#include "model/project.h"

namespace kd {

// Something (file or folder) exists at the path. False for paths holding a NUL character, which no
// file can have (and which the file functions would complain about).
bool existsOnDisk(const QString& path);

// "path" as written: the absolute path with "/" separators.
QString storedMediaPath(const QString& path);
// "relativePath" as written: the path relative to the folder of the file being written; "" when the
// folder is empty.
QString relativeMediaPath(const QString& path, const QString& folder);
// The path a reader uses: the stored path cleaned while something exists there; otherwise the
// relative path taken against folder, when something exists at that; otherwise the cleaned stored path.
QString resolveMediaPath(const QString& storedPath, const QString& relativePath, const QString& folder);

// Sets `missing` on every media item whose path names no regular file (a folder counts as missing)
// and clears it on the others; returns the native paths of the missing ones in library order.
QStringList markMissingMedia(Project& project);

}  // namespace kd
