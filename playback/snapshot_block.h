#pragma once

// The project that playback renders and hears: one shared, immutable snapshot with its version,
// owned by the playback controller and read by its render worker and audio mixer.
//
// Threads: the mutex guards both fields. It is held only to swap or copy the pointer and version
// (and, on a swap, to drop the old snapshot); no other lock is taken while it is held.

#include <QMutex>
#include <QtGlobal>
#include <memory>

namespace kd {

struct Project;

struct SnapshotBlock {
  QMutex mutex;
  std::shared_ptr<const Project> project;  // guarded by mutex
  qint64 version = 0;                      // guarded by mutex

  // Copies pointer and version under the mutex.
  std::shared_ptr<const Project> read(qint64* versionOut = nullptr) {
    QMutexLocker lock(&mutex);
    if (versionOut) *versionOut = version;
    return project;
  }
};

}  // namespace kd
