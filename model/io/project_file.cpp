/*
 * Builds the paths inside a project folder and moves a project between memory and its JSON file.
 * Saving makes the folder, turns the whole project into text and hands that to the atomic writer.
 * Loading checks the file on disk first, reads a bounded number of bytes and passes them to the
 * in-memory reader, which parses the text and lets the JSON layer build the result. A failed step
 * in loading returns early with an error text and ok still false.
 */
#include "model/io/project_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>

#include "app/core/translation.h"
#include "model/io/atomic_file.h"
#include "model/io/io_pool.h"
#include "model/io/project_json.h"
#include "model/io/project_text_parse.h"

namespace kd {

namespace {

QString joined(const QString& folder, const char* name) {
  return folder + QLatin1Char('/') + QLatin1String(name);
}

QString tooLarge(const QString& nativePath, qint64 bytes) {
  const qint64 mb = 1024 * 1024;
  // The arguments go in with one arg() call, so a %2 inside the path is not taken for a
  // placeholder. The sizes are whole megabytes, rounded down: 629,145,600 bytes shows as 600.
  return tr("The project file %1 is too large to open (%2 MB; at most %3 MB).")
      .arg(nativePath, QString::number(bytes / mb), QString::number(kMaxProjectFileBytes / mb));
}

}  // namespace

QString projectFolderOf(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return QDir::cleanPath(info.absoluteFilePath());
  return QDir::cleanPath(info.absolutePath());
}

QString projectFilePath(const QString& folder) {
  return joined(folder, "project.json");
}
QString autosaveDir(const QString& folder) {
  return joined(folder, "autosave");
}
QString exportsDir(const QString& folder) {
  return joined(folder, "exports");
}
QString sessionLockPath(const QString& folder) {
  return joined(folder, ".kadrelino-session.lock");
}

bool saveProjectFile(const Project& project, const QString& filePath, QString* error) {
  const QString folder = QFileInfo(filePath).absolutePath();
  if (!QDir().mkpath(folder)) {
    if (error)
      *error = tr("Kadrelino could not create the project folder: %1").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  // The folder goes along because relative media paths depend on it: the same project saved to
  // another folder gives other text.
  const QByteArray text = QJsonDocument(writeProjectJson(project, folder)).toJson(QJsonDocument::Indented);
  return writeFileAtomically(filePath, text, error);
}

ProjectLoadResult readProjectBytes(const QByteArray& bytes, const QString& filePath) {
  const QString native = QDir::toNativeSeparators(filePath);
  QJsonParseError parseError;
  QJsonDocument document = parseProjectText(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    ProjectLoadResult result;
    result.error = tr("The project file %1 is damaged (JSON error at byte %2: %3).")
                       .arg(native, QString::number(parseError.offset), parseError.errorString());
    return result;
  }
  if (!document.isObject()) {
    // Valid JSON of another shape (an array, a number) has no "format" member: it is no project.
    ProjectLoadResult result;
    result.error = tr("This file is not a Kadrelino project (missing \"format\": \"KadrelinoProject\").");
    return result;
  }
  // With no file name the folder stays empty, and resolveMediaPath then keeps the stored paths.
  const QString folder = filePath.isEmpty() ? QString() : QFileInfo(filePath).absolutePath();
  ProjectLoadResult result = readProjectJson(document.object(), folder);
  // Freeing a large parsed tree takes a good part of a parse: it is done on the pool, by the last owner.
  releaseOnPool([parsed = std::move(document)]() mutable { parsed = QJsonDocument(); });
  return result;
}

ProjectLoadResult loadProjectFile(const QString& filePath) {
  ProjectLoadResult result;
  const QString native = QDir::toNativeSeparators(filePath);
  const QFileInfo info(filePath);
  if (!info.exists()) {
    result.error = tr("Project file not found: %1").arg(native);
    return result;
  }
  // Only a regular file is read: a FIFO or a device would block or never end.
  if (!info.isFile()) {
    const QString reason = info.isDir() ? tr("It is a folder.") : tr("It is not a regular file.");
    result.error = tr("Kadrelino could not open %1: %2").arg(native, reason);
    return result;
  }
  // A file already over the limit is refused here, before it is opened or any of it is held in
  // memory.
  if (info.size() > kMaxProjectFileBytes) {
    result.error = tooLarge(native, info.size());
    return result;
  }
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = tr("Kadrelino could not open %1: %2").arg(native, file.errorString());
    return result;
  }
  // A bounded read, not readAll(): the file may have grown since it was measured.
  const QByteArray bytes = file.read(std::min(info.size(), kMaxProjectFileBytes) + 1);
  // The extra byte asked for above shows growth past the limit: a file measured at 536,870,912
  // bytes that has grown yields 536,870,913 and is refused.
  if (bytes.size() > kMaxProjectFileBytes) {
    result.error = tooLarge(native, bytes.size());
    return result;
  }
  return readProjectBytes(bytes, filePath);
}

}  // namespace kd
