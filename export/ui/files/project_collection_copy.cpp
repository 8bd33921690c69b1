// The copy run of a collection. Everything it makes is recorded as it is made, so that a failure or a
// cancel removes exactly that and nothing else: a file or link someone puts into the destination while
// the run works is never followed, overwritten or deleted.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/ui/files/project_collection.h"
#include "model/io/project_file.h"
#include "model/project.h"

#include <cerrno>
#include <unistd.h>

namespace kd {
namespace {

constexpr qint64 kChunkBytes = 4 * 1024 * 1024;

// Copies up to `bytes` from the source's position to the target's in the kernel (a reflink or a
// server-side copy where the file system can), so a large file never passes through our memory.
// Answers the bytes copied, 0 at the end of the source, or -1 when the kernel cannot copy between
// these files (the caller then copies through a buffer).
qint64 kernelCopy(int from, int to, qint64 bytes) {
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(bytes), 0);
    if (copied >= 0) return qint64(copied);
    if (errno != EINTR) return -1;
  }
}

// Copies the next chunk through one buffer kept for the whole file.
qint64 bufferCopy(QFile& source, QFile& out, QByteArray& buffer) {
  if (buffer.size() != kChunkBytes) buffer.resize(kChunkBytes);
  const qint64 read = source.read(buffer.data(), kChunkBytes);
  if (read <= 0) return read;
  return out.write(buffer.constData(), read) == read ? read : -2;
}

QString dataSize(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// What one run created, in creation order, for discarding.
class CreatedFiles {
 public:
  explicit CreatedFiles(QString destination) : destination_(std::move(destination)) {}

  void setRoot() { rootCanonical_ = QFileInfo(destination_).canonicalFilePath(); }
  void addFolder(const QString& path) { folders_.push_back(path); }
  void addFile(const QString& path) { files_.push_back(path); }

  // Creates the missing folders between the destination and the folder of relativeTarget, one level at
  // a time. False when a level exists as anything but a real folder (a planted link, say).
  bool makeParents(const QString& relativeTarget) {
    const QStringList parts = relativeTarget.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = destination_;
    for (int i = 0; i + 1 < parts.size(); ++i) {
      path += QLatin1Char('/') + parts[i];
      const QFileInfo info(path);
      if (info.isSymLink()) return false;
      if (info.exists()) {
        if (!info.isDir()) return false;
        continue;
      }
      if (!QDir().mkdir(path)) return false;
      addFolder(path);
    }
    return true;
  }

  // Removes the recorded files, then the recorded folders deepest first, each only when it is no link
  // and its canonical path lies inside the destination. Folders are removed only once empty, so what
  // the run did not make keeps its folder.
  void discard() const {
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
      const QFileInfo info(*it);
      if (info.isSymLink() || !insideRoot(info.absolutePath())) continue;
      QFile::remove(*it);
    }
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      const QFileInfo info(*it);
      if (info.isSymLink() || !info.isDir()) continue;
      if (*it != destination_ && !insideRoot(info.canonicalFilePath())) continue;
      QDir().rmdir(*it);
    }
  }

 private:
  bool insideRoot(const QString& path) const {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (rootCanonical_.isEmpty() || canonical.isEmpty()) return false;
    return canonical == rootCanonical_ || canonical.startsWith(rootCanonical_ + QLatin1Char('/'));
  }

  QString destination_;
  QString rootCanonical_;
  std::vector<QString> folders_;
  std::vector<QString> files_;
};

struct CopyOutcome {
  bool ok = true;
  bool cancelled = false;
  QString message;
};

CopyOutcome copyOne(const CollectEntry& entry, const QString& target, qint64& bytesDone, qint64 total,
                    const CollectProgress& progress, CreatedFiles& created) {
  QFile source(entry.source);
  QFile out(target);
  if (!source.open(QIODevice::ReadOnly)) {
    return {false, false, kd::tr("Could not copy %1: %2").arg(native(entry.source), source.errorString())};
  }
  // NewOnly: a file or link that appeared at the target since the check is never written through.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return {false, false, kd::tr("Could not copy %1: %2").arg(native(entry.source), out.errorString())};
  }
  created.addFile(target);
  bool inKernel = true;
  QByteArray buffer;
  for (;;) {
    qint64 chunk = inKernel ? kernelCopy(source.handle(), out.handle(), kChunkBytes) : -1;
    if (chunk < 0 && inKernel) {
      // Nothing was copied by the failed call, so the buffer copy goes on from the same place.
      inKernel = false;
      if (!source.seek(QFileInfo(target).size()) || !out.seek(QFileInfo(target).size())) chunk = -2;
    }
    if (!inKernel && chunk != -2) chunk = bufferCopy(source, out, buffer);
    if (chunk == 0) break;
    if (chunk < 0) {
      const QString reason = chunk == -1 ? source.errorString() : out.errorString();
      out.close();
      return {false, false, kd::tr("Writing %1 failed: %2").arg(native(target), reason)};
    }
    bytesDone += chunk;
    if (progress && !progress(bytesDone, total)) {
      out.close();
      return {false, true, kd::tr("Collect cancelled. Nothing was kept in the destination.")};
    }
  }
  out.close();
  if (QFileInfo(target).size() != entry.size) {
    return {false, false,
            kd::tr("The copy of %1 is incomplete (size mismatch). Check the destination drive.").arg(native(entry.source))};
  }
  return {};
}

}  // namespace

CollectResult collectProject(const Project& project, const CollectPlan& plan, const QString& destination,
                             const CollectProgress& progress) {
  CollectResult result;
  const QString checked = checkCollectDestination(plan, destination);
  if (!checked.isEmpty()) {
    result.message = checked;
    return result;
  }
  const QString root = QDir::cleanPath(QFileInfo(destination.trimmed()).absoluteFilePath());
  CreatedFiles created(root);
  const bool existed = QFileInfo(root).isDir();
  if (!existed) {
    if (!QDir().mkpath(root)) {
      result.message = kd::tr("Kadrelino could not create %1.").arg(native(root));
      return result;
    }
    created.addFolder(root);
  }
  created.setRoot();

  auto fail = [&](const QString& message, bool cancelled = false) {
    created.discard();
    result.ok = false;
    result.cancelled = cancelled;
    result.message = message;
    result.projectPath.clear();
    return result;
  };

  QHash<QString, QString> copied;
  qint64 bytesDone = 0;
  for (const CollectEntry& entry : plan.entries) {
    if (entry.missing) continue;
    const QString target = root + QLatin1Char('/') + entry.target;
    if (!created.makeParents(entry.target)) {
      return fail(kd::tr("Could not copy %1: %2").arg(native(entry.source), kd::tr("The folder for it cannot be made.")));
    }
    const CopyOutcome outcome = copyOne(entry, target, bytesDone, plan.totalBytes, progress, created);
    if (!outcome.ok) return fail(outcome.message, outcome.cancelled);
    copied.insert(entry.source, target);
    ++result.copiedCount;
  }

  Project copy = project;
  for (MediaItem& item : copy.media) {
    const auto it = copied.constFind(QFileInfo(item.path).absoluteFilePath());
    if (it != copied.constEnd()) item.path = it.value();
    if (!item.proxyPath.isEmpty()) item.proxyPath = copied.value(QFileInfo(item.proxyPath).absoluteFilePath());
    if (item.proxyPath.isEmpty()) item.proxyHeight = 0;
  }
  relinkCollectedLuts(copy.sequence, copied);

  result.projectPath = projectFilePath(root);
  if (QFileInfo(result.projectPath).exists() || QFileInfo(result.projectPath).isSymLink())
    return fail(kd::tr("Saving the collected project failed: %1").arg(kd::tr("%1 already exists.").arg(native(result.projectPath))));
  QString error;
  if (!saveProjectFile(copy, result.projectPath, &error))
    return fail(kd::tr("Saving the collected project failed: %1").arg(error));
  created.addFile(result.projectPath);

  result.ok = true;
  result.message = kd::trN("Collected %1 file (%2) into %3.", "Collected %1 files (%2) into %3.", result.copiedCount)
                       .arg(result.copiedCount)
                       .arg(dataSize(plan.totalBytes), native(root));
  if (plan.missingCount > 0) {
    result.message += kd::trN(" %1 missing file could not be included; relink it in the collected project.",
                              " %1 missing files could not be included; relink them in the collected project.",
                              plan.missingCount)
                          .arg(plan.missingCount);
  }
  Log::user(result.message);
  return result;
}

}  // namespace kd
