/*
 * Sizes a cache's thread pool, adds up the files in a folder and empties a folder. The functions
 * share no state, and the two that walk folders take care not to count or delete through symbolic
 * links.
 */
#include "media/cache_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

namespace kd {

int cachePoolThreadCount() {
  const int processors = QThread::idealThreadCount();
  return processors < 4 ? 1 : processors / 2;
}

qint64 folderFileBytes(const QString& folder) {
  qint64 total = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    // size() of a link is that of its target, which lies elsewhere.
    if (!info.isSymLink()) total += info.size();
  }
  return total;
}

bool emptyCacheFolder(const QString& folder) {
  const QFileInfo info(folder);
  // Tested before exists(), which follows links and would take a dangling one for a missing
  // folder.
  if (info.isSymLink()) return false;
  if (!info.exists()) return QDir().mkpath(folder);
  if (!info.isDir()) return false;
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) return false;
  // The slash keeps a sibling out: "/a/cache2" does not start with "/a/cache/".
  const QString prefix = canonical + QLatin1Char('/');

  bool ok = true;
  QDir dir(canonical);
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    const QString path = entry.absoluteFilePath();
    // Entries are listed from the canonical folder, so each lies directly inside it; a link is removed
    // as a link, never followed.
    if (!path.startsWith(prefix)) {
      ok = false;
      continue;
    }
    // isDir() follows links, so the link test comes first. Each deletion stands left of &&, so it
    // runs even after an earlier failure.
    if (entry.isSymLink() || !entry.isDir())
      ok = QFile::remove(path) && ok;
    else
      ok = QDir(path).removeRecursively() && ok;
  }
  return ok;
}

}  // namespace kd
