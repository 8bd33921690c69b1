#include "export/export_placement.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/export_hooks.h"
#include "export/export_paths.h"
#include "export/export_run.h"

namespace kd {

namespace {

// Far more than any folder holds; ends the search on a file system that reports EEXIST for everything.
constexpr int kMaxNumber = 100000;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// rename(2) replaces an existing file in one step, so the old file stays whole until the new one
// takes its name.
bool renameReplacing(const ExportRun& run, const QString& from, const QString& to) {
  if (run.hooks && run.hooks->rename) return run.hooks->rename(from, to);
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

int renameKeeping(const ExportRun& run, const QString& from, const QString& to) {
  if (run.hooks && run.hooks->renameWithoutReplacing) return run.hooks->renameWithoutReplacing(from, to);
  return renameWithoutReplacing(from, to);
}

// The first of target, "<base> 2.<ext>", ... that the file could take; empty when a rename failed
// for another reason than a taken name.
QString renameToFreeName(const ExportRun& run, const QString& from, const QString& target) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    const QString candidate = numberedPath(target, n);
    const int code = renameKeeping(run, from, candidate);
    if (code == 0) return candidate;
    if (code != EEXIST) return QString();
  }
  return QString();
}

}  // namespace

int renameWithoutReplacing(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
  const int code = errno;
  if (code != EINVAL && code != ENOSYS && code != ENOTSUP) return code;
  // A file system without the flag: link() never replaces either, and the unlink drops the old name.
  if (::link(source.constData(), target.constData()) != 0) return errno;
  ::unlink(source.constData());
  return 0;
}

QString numberedPath(const QString& path, int n) {
  if (n <= 1) return path;
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  const QString name = suffix.isEmpty() ? QStringLiteral("%1 %2").arg(info.completeBaseName()).arg(n)
                                        : QStringLiteral("%1 %2.%3").arg(info.completeBaseName()).arg(n).arg(suffix);
  return info.dir().filePath(name);
}

QString finishedKeepPath(const QString& outputPath) {
  const QFileInfo info(outputPath);
  const QString suffix = info.suffix();
  const QString base = info.completeBaseName() + QStringLiteral(" (finished)");
  return info.dir().filePath(suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix);
}

bool placeFinishedExport(const ExportRun& run, const QString& partialPath, ExportResult& result) {
  const QString wanted = run.settings.outputPath;
  if (run.place.keepExistingFiles) {
    const QString landed = renameToFreeName(run, partialPath, wanted);
    if (!landed.isEmpty()) {
      result.outputPath = landed;
      return true;
    }
  } else if (renameReplacing(run, partialPath, wanted)) {
    result.outputPath = wanted;
    return true;
  }
  // The user is told where the finished file is, so it gets a name the clean-ups never match; when even
  // that fails the temporary file itself is kept.
  QString kept = renameToFreeName(run, partialPath, finishedKeepPath(wanted));
  if (kept.isEmpty()) {
    keepPartialExportFile(partialPath);
    kept = partialPath;
  }
  result.keptPartialFile = kept;
  result.message = tr("Export finished but the file could not be moved to %1. The finished export is kept as %2, and "
                      "the file that was there is unchanged.")
                       .arg(native(wanted), native(kept));
  return false;
}

}  // namespace kd
