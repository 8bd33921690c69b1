#pragma once

// Small file-system helpers shared by the media caches (thumbnails, waveforms, proxies). Plain
// functions; any thread, though the caches call them on the GUI thread.

#include <QString>

namespace kd {

// The thread count of a cache's own pool: 1 below 4 logical processors, half of them otherwise.
int cachePoolThreadCount();

// Bytes of the plain files directly in folder, hidden ones included, subfolders not entered; 0 when
// the folder does not exist.
qint64 folderFileBytes(const QString& folder);

// Deletes everything inside folder and leaves it there empty (made when missing). Refuses, touching
// nothing, when folder is a symbolic link; deletes only what lies inside its canonical path and never
// follows links found inside it. False when refused or something could not be deleted.
bool emptyCacheFolder(const QString& folder);

}  // namespace kd
