/*
 * Inspects, installs and removes plugin files on disk. installPlugin takes the source through a
 * temporary copy: the copy is inspected, the target folder made, an older plugin cleared away, and
 * then the copy and its signature are put in place. Installing and removing both try to delete the
 * old file first and rename it to its ".replaced" name if that fails. Errors go back as text
 * through an optional pointer.
 */
#include "plugins/plugin_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

#include "app/core/translation.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_library.h"
#include "plugins/plugin_signature.h"

namespace kd {
namespace {

QString replacedPath(const QString& path) {
  return path + QStringLiteral(".replaced");
}

// exists() follows a link and is false when its target is gone, so the link itself is asked for
// too.
bool present(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

// A regular file, or a link itself; never a folder or what a link points to.
bool deleteFileOrLink(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink() && !info.isFile()) return false;
  return QFile::remove(path);
}

// Renames within the folder, never over something already there.
bool moveAside(const QString& path, const QString& target) {
  // rename would silently overwrite an existing target, so that case is refused first.
  if (present(target)) return false;
  return std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0;
}

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

PluginEntry inspectPluginFile(const QString& path) {
  PluginEntry entry;
  OpenedPlugin opened;
  // A null disabled list makes openPlugin skip the stored descriptions and really open the file,
  // which leaves just Opened or Failed.
  if (openPlugin(path, nullptr, entry, opened) != PluginOpening::Opened) return entry;
  closePlugin(opened);
  entry.status = PluginEntry::Disabled;
  entry.statusText.clear();
  return entry;
}

QString installPlugin(const QString& source, QString* error, const QString& folder, PluginEntry* inspected) {
  const QFileInfo sourceInfo(source);
  const QString unreadable = kd::tr("%1 is not a file that can be read.");
  if (!sourceInfo.isFile() || sourceInfo.size() == 0) {
    setError(error, unreadable.arg(QDir::toNativeSeparators(source)));
    return {};
  }
  const QString fileName = sourceInfo.fileName();
  if (!fileName.endsWith(QStringLiteral(".so"), Qt::CaseInsensitive)) {
    setError(error, kd::tr("%1 is not a plugin: plugins are %2 files. A download that is a zip has to be unpacked first.")
                        .arg(fileName, QStringLiteral(".so")));
    return {};
  }
  // Deleted with its contents when the function returns, on the failing paths too.
  QTemporaryDir temporary;
  const QString copy = temporary.isValid() ? temporary.filePath(fileName) : QString();
  if (copy.isEmpty() || !QFile::copy(source, copy)) {
    setError(error, unreadable.arg(QDir::toNativeSeparators(source)));
    return {};
  }
  const QString sourceSignature = pluginSignaturePath(source);
  // A missing signature is no error here; whether the plugin may go without one is left to the
  // inspection below.
  const bool signedSource = present(sourceSignature);
  if (signedSource && !QFile::copy(sourceSignature, pluginSignaturePath(copy))) {
    setError(error, unreadable.arg(QDir::toNativeSeparators(sourceSignature)));
    return {};
  }
  PluginEntry entry = inspectPluginFile(copy);
  if (entry.status == PluginEntry::Failed) {
    setError(error, kd::tr("%1 cannot be used: %2").arg(fileName, entry.statusText));
    return {};
  }
  const QString targetFolder = folder.isEmpty() ? userPluginFolder() : folder;
  if (!QDir().mkpath(targetFolder) || !QFileInfo(targetFolder).isDir()) {
    setError(error, kd::tr("The plugin folder %1 could not be made.").arg(QDir::toNativeSeparators(targetFolder)));
    return {};
  }
  const QString target = QDir(targetFolder).filePath(fileName);
  entry.filePath = target;
  // The source is the installed file itself: it has passed inspection, so nothing is deleted or
  // copied.
  if (QFileInfo(target) == sourceInfo) {
    if (inspected) *inspected = entry;
    return target;
  }
  if (present(target)) {
    // moveAside refuses an occupied name, so a leftover from an earlier replacement has to go
    // first.
    if (present(replacedPath(target))) deleteFileOrLink(replacedPath(target));
    if (!deleteFileOrLink(target) && !moveAside(target, replacedPath(target))) {
      setError(error, kd::tr("The plugin that is installed already could not be replaced. Close Kadrelino and try again."));
      return {};
    }
  }
  // QFile::copy never overwrites, and an old signature must not stay beside a new plugin that has
  // none.
  const QString targetSignature = pluginSignaturePath(target);
  if (present(targetSignature)) deleteFileOrLink(targetSignature);
  const QString copyFailed = kd::tr("The plugin could not be copied to %1.").arg(QDir::toNativeSeparators(targetFolder));
  if (!QFile::copy(copy, target)) {
    setError(error, copyFailed);
    return {};
  }
  if (signedSource && !QFile::copy(pluginSignaturePath(copy), targetSignature)) {
    setError(error, copyFailed);
    return {};
  }
  if (inspected) *inspected = entry;
  return target;
}

bool removePlugin(const QString& path, QString* error) {
  if (!present(path)) return true;
  if (present(replacedPath(path))) deleteFileOrLink(replacedPath(path));
  if (!deleteFileOrLink(path) && !moveAside(path, replacedPath(path))) {
    setError(error, kd::tr("The plugin could not be removed. Close Kadrelino and delete %1.")
                        .arg(QDir::toNativeSeparators(path)));
    return false;
  }
  // Reached only once the plugin is out of the way, so a failed removal keeps its signature.
  const QString signature = pluginSignaturePath(path);
  if (present(signature)) deleteFileOrLink(signature);
  return true;
}

}  // namespace kd
