/*
 * Decides whether a file on disk has an expected digest while hashing it as rarely as possible.
 * fileHasDigest asks the in-memory cache, then the settings, and reads the file only when neither
 * has an entry matching its current size and modification time. Fresh digests go to both places
 * through keep, which rememberVerifiedFile also uses. The cache is shared by all threads, so its
 * mutex is held around each access, but not while hashing.
 */
#include "ml/model_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace kd {
namespace {

// Holds the digest the file was found to have, not a yes or no, so one entry can answer for any
// expected digest.
struct Verdict {
  qint64 size = -1;
  qint64 modifiedMs = 0;
  QString sha256;
};

std::mutex& verdictMutex() {
  static std::mutex mutex;
  return mutex;
}
QHash<QString, Verdict>& verdicts() {
  static QHash<QString, Verdict> cache;
  return cache;
}
std::atomic<int>& hashedFiles() {
  static std::atomic<int> count{0};
  return count;
}

constexpr auto kVerdictGroup = "models/verdicts";

// A settings key may not hold every character of a path: the key is the path's own digest, and the
// value repeats the path so that a collision cannot pass for a verdict.
QString storedKey(const QString& path) {
  return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// May fill part of *verdict before returning false, so the caller must go by the return value.
bool storedVerdict(const QString& path, Verdict* verdict) {
  QSettings settings;
  settings.beginGroup(QLatin1String(kVerdictGroup));
  const QStringList fields = settings.value(storedKey(path)).toStringList();
  if (fields.size() != 4 || fields[0] != path) return false;
  bool sizeOk = false;
  bool timeOk = false;
  verdict->size = fields[1].toLongLong(&sizeOk);
  verdict->modifiedMs = fields[2].toLongLong(&timeOk);
  verdict->sha256 = fields[3];
  return sizeOk && timeOk;
}

void keep(const QString& path, const Verdict& verdict) {
  {
    // The lock ends before the settings are touched, so other threads do not wait for them.
    std::lock_guard<std::mutex> lock(verdictMutex());
    verdicts().insert(path, verdict);
  }
  QSettings settings;
  settings.beginGroup(QLatin1String(kVerdictGroup));
  settings.setValue(storedKey(path), QStringList{path, QString::number(verdict.size),
                                                 QString::number(verdict.modifiedMs), verdict.sha256});
}

}  // namespace

QString modelsFolder() {
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .filePath(QStringLiteral("models"));
  QDir().mkpath(folder);
  return folder;
}

QByteArray fileSha256Hex(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read that fails midway gives an empty result rather than the digest of a part.
  if (!hash.addData(&file)) return {};
  return hash.result().toHex();
}

bool fileHasDigest(const QString& path, qint64 size, const QString& sha256) {
  const QFileInfo info(path);
  // These cheap tests come first, so a file of the wrong size is refused without being read.
  if (size <= 0 || sha256.size() != 64 || !info.isFile() || info.isSymLink() || info.size() != size) return false;
  const QString absolute = info.absoluteFilePath();
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  Verdict verdict;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(verdictMutex());
    const auto it = verdicts().constFind(absolute);
    if (it != verdicts().constEnd()) {
      verdict = *it;
      known = true;
    }
  }
  if (!known) known = storedVerdict(absolute, &verdict);
  if (known && verdict.size == info.size() && verdict.modifiedMs == modified) {
    std::lock_guard<std::mutex> lock(verdictMutex());
    // Copies a verdict found in the settings into memory, so the next question skips the settings.
    // A mismatch is answered from here as well, without hashing again.
    verdicts().insert(absolute, verdict);
    return verdict.sha256 == sha256;
  }
  ++hashedFiles();
  const QString digest = QString::fromLatin1(fileSha256Hex(absolute));
  // An unreadable file leaves no verdict, so the next call tries it again.
  if (digest.isEmpty()) return false;
  // Size and time were taken before hashing, so a file written to meanwhile will normally no
  // longer match this entry.
  keep(absolute, Verdict{info.size(), modified, digest});
  return digest == sha256;
}

bool modelFilePresent(const QString& folder, const ModelFile& file) {
  return fileHasDigest(QDir(folder).filePath(file.name), file.size, file.sha256);
}

// Stores the caller's digest without reading the file. Call it once the file is complete and at
// its final path, since path, size and time are taken now.
void rememberVerifiedFile(const QString& path, const QString& sha256) {
  const QFileInfo info(path);
  if (!info.isFile()) return;
  keep(info.absoluteFilePath(), Verdict{info.size(), info.lastModified().toMSecsSinceEpoch(), sha256});
}

void forgetModelVerdictsForTesting(bool storedToo) {
  {
    std::lock_guard<std::mutex> lock(verdictMutex());
    verdicts().clear();
  }
  hashedFiles() = 0;
  if (storedToo) QSettings().remove(QLatin1String(kVerdictGroup));
}

int hashedFilesForTesting() { return hashedFiles(); }

}  // namespace kd
