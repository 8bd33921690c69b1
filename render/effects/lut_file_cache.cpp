#include "render/effects/lut_file_cache.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <new>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "render/effect_problems.h"
#include "render/effect_values.h"

namespace kd {

namespace {

// A version of a file on disk: a changed, replaced or new file has another key.
struct FileKey {
  qint64 modifiedNs = 0;
  qint64 size = -1;
  bool operator==(const FileKey&) const = default;
};

struct LoadResult {
  std::shared_ptr<const Lut3d> table;
  QString message;  // why there is no table
};

struct Entry {
  FileKey key;
  std::uint64_t generation = 0;
  std::shared_future<LoadResult> result;
  bool ready = false;
  std::int64_t bytes = 0;
  std::uint64_t lastUse = 0;
};

// Paths named by projects are few; past this many entries the least recently used go, so a tool
// that names endless bad paths cannot grow the table.
constexpr int kMaxEntries = 256;
constexpr int kMaxLoggedMessages = 1024;

struct Cache {
  std::mutex mutex;
  // Guarded by mutex:
  QHash<QString, Entry> entries;
  QSet<QString> logged;  // path + message pairs already written to the log
  std::uint64_t clock = 0;
  std::uint64_t generation = 0;
  std::int64_t heldBytes = 0;
  std::int64_t budgetBytes = std::int64_t(512) << 20;
  std::int64_t fileReads = 0;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

QString cannotOpen(const QString& path, const QString& reason) {
  return tr("Kadrelino could not open the LUT %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString tooLarge(const QString& path) {
  return tr("%1 is too large for a 3D .cube LUT (more than %2 MB).")
      .arg(QDir::toNativeSeparators(path))
      .arg(kMaxCubeFileBytes / (1024 * 1024));
}

QString systemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

qint64 modifiedNs(const struct stat& st) {
  return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The checks made before any open: absolute, named .cube, a regular file (by stat, which never
// blocks) within the size cap. Fills the key of the file's current version.
bool checkPath(const QString& path, FileKey& key, QString& message) {
  if (path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
    message = cannotOpen(path, tr("only absolute paths are read."));
    return false;
  }
  if (!path.endsWith(QLatin1String(".cube"), Qt::CaseInsensitive)) {
    message = cannotOpen(path, tr("it is not a .cube file."));
    return false;
  }
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    message = cannotOpen(path, systemError(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    message = cannotOpen(path, tr("it is not a regular file."));
    return false;
  }
  if (st.st_size > kMaxCubeFileBytes) {
    message = tooLarge(path);
    return false;
  }
  key = {modifiedNs(st), qint64(st.st_size)};
  return true;
}

// Opens without blocking (a pipe swapped in after the check would otherwise wait for a writer),
// checks the open descriptor again and parses. Runs outside the cache lock.
LoadResult readFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {nullptr, cannotOpen(path, systemError(errno))};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {nullptr, cannotOpen(path, tr("it is not a regular file."))};
  }
  if (st.st_size > kMaxCubeFileBytes) {
    ::close(fd);
    return {nullptr, tooLarge(path)};
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {nullptr, cannotOpen(path, file.errorString())};
  }
  try {
    auto lut = std::make_shared<Lut3d>();
    QString error;
    if (!readCubeLut(file, path, *lut, &error)) return {nullptr, error};
    return {std::move(lut), QString()};
  } catch (const std::bad_alloc&) {
    return {nullptr, cannotOpen(path, tr("there is not enough memory for it."))};
  }
}

// Drops the least recently used finished entries, other than keep, while the tables exceed the
// budget or there are too many entries. Caller holds the mutex.
void evict(Cache& c, const QString& keep) {
  while (c.heldBytes > c.budgetBytes || c.entries.size() > kMaxEntries) {
    auto oldest = c.entries.end();
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
      if (!it->ready || it.key() == keep) continue;
      if (oldest == c.entries.end() || it->lastUse < oldest->lastUse) oldest = it;
    }
    if (oldest == c.entries.end()) return;
    c.heldBytes -= oldest->bytes;
    c.entries.erase(oldest);
  }
}

void logOnce(Cache& c, const QString& path, const QString& message) {
  const QString key = path + QLatin1Char('\n') + message;
  {
    const std::lock_guard lock(c.mutex);
    if (c.logged.contains(key) || c.logged.size() >= kMaxLoggedMessages) return;
    c.logged.insert(key);
  }
  Log::dev(nullptr, 0, message);
}

}  // namespace

std::shared_ptr<const Lut3d> cachedCubeLut(const QString& path, QString* problem) {
  if (path.isEmpty()) return nullptr;
  Cache& c = cache();
  FileKey key;
  QString message;
  if (!checkPath(path, key, message)) {
    logOnce(c, path, message);
    if (problem) *problem = message;
    return nullptr;
  }

  std::shared_future<LoadResult> result;
  std::promise<LoadResult> promise;
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(c.mutex);
    auto it = c.entries.find(path);
    if (it != c.entries.end() && it->key == key) {
      it->lastUse = ++c.clock;
      result = it->result;
    } else {
      if (it != c.entries.end()) {
        // Another version of the file: its table goes once its last user lets go.
        c.heldBytes -= it->bytes;
        c.entries.erase(it);
      }
      Entry entry;
      entry.key = key;
      entry.generation = generation = ++c.generation;
      entry.result = result = promise.get_future().share();
      entry.lastUse = ++c.clock;
      c.entries.insert(path, entry);
      ++c.fileReads;
    }
  }

  if (generation != 0) {
    LoadResult loaded = readFile(path);
    const std::int64_t bytes =
        loaded.table ? std::int64_t(loaded.table->values.size() * sizeof(float)) : std::int64_t(0);
    promise.set_value(std::move(loaded));
    const std::lock_guard lock(c.mutex);
    auto it = c.entries.find(path);
    if (it != c.entries.end() && it->generation == generation) {
      it->ready = true;
      it->bytes = bytes;
      c.heldBytes += bytes;
      evict(c, path);
    }
  }

  const LoadResult& loaded = result.get();
  if (!loaded.table) {
    logOnce(c, path, loaded.message);
    if (problem) *problem = loaded.message;
  }
  return loaded.table;
}

void applyLutFileEffect(QImage& picture, const EffectValues& values, const EffectContext&) {
  const QString path = values.string(QStringLiteral("file"));
  if (path.isEmpty()) return;
  QString problem;
  const std::shared_ptr<const Lut3d> table = cachedCubeLut(path, &problem);
  if (!table) {
    reportEffectProblem(problem);
    return;
  }
  applyLut3d(picture, *table, values.number(QStringLiteral("mix")));
}

LutFileCacheStats lutFileCacheStats() {
  Cache& c = cache();
  const std::lock_guard lock(c.mutex);
  return {c.fileReads, c.heldBytes, int(c.entries.size())};
}

void setLutFileCacheBudget(std::int64_t bytes) {
  Cache& c = cache();
  const std::lock_guard lock(c.mutex);
  c.budgetBytes = std::max<std::int64_t>(0, bytes);
}

void clearLutFileCache() {
  Cache& c = cache();
  const std::lock_guard lock(c.mutex);
  // Loading entries stay: their loaders still look for them.
  for (auto it = c.entries.begin(); it != c.entries.end();) {
    if (it->ready) {
      c.heldBytes -= it->bytes;
      it = c.entries.erase(it);
    } else {
      ++it;
    }
  }
  c.logged.clear();
}

bool lutFileIsLoading(const QString& path) {
  Cache& c = cache();
  const std::lock_guard lock(c.mutex);
  const auto it = c.entries.find(path);
  return it != c.entries.end() && !it->ready;
}

}  // namespace kd
