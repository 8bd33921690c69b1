/*
 * Starts a downloaded AppImage as a detached process with a stripped copy of the current
 * environment, and deletes an earlier AppImage once its path has been checked against the running
 * one.
 */
#include "update/updated_appimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/core/translation.h"

namespace kd::update {

bool startUpdatedAppImage(const QString& newPath, const QString& oldPath, QString* error) {
  Q_UNUSED(oldPath);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString mountFolder = environment.value(QStringLiteral("APPDIR"));
  if (!mountFolder.isEmpty()) {
    // keys() returns its own list, so removing entries does not disturb the loop. A match drops
    // the whole variable: with APPDIR=/tmp/m, PATH=/tmp/m/bin:/usr/bin goes entirely.
    for (const QString& name : environment.keys())
      if (environment.value(name).contains(mountFolder, Qt::CaseSensitive)) environment.remove(name);
  }
  for (const char* name : {"APPDIR", "APPIMAGE", "ARGV0", "OWD"}) environment.remove(QLatin1String(name));

  const QFileInfo info(newPath);
  QProcess process;
  process.setProgram(info.absoluteFilePath());
  process.setArguments({});
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(info.absolutePath());
  if (!process.startDetached()) {
    if (error) *error = kd::tr("The new Kadrelino could not be started: %1").arg(process.errorString());
    return false;
  }
  qInfo("update: started %s", qUtf8Printable(newPath));
  return true;
}

bool removePreviousAppImage(const QString& path, const QString& running) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  // isFile() follows links, so without the isSymLink() test a link to a regular file would pass.
  if (info.isSymLink() || !info.isFile() || !info.fileName().endsWith(QLatin1String(".AppImage"))) return false;
  if (!running.isEmpty()) {
    const QFileInfo runningInfo(running);
    if (info.absoluteFilePath() == runningInfo.absoluteFilePath()) return false;
    // Catches the running file reached through a linked folder, where the absolute paths differ.
    // canonicalFilePath() is empty for a missing file, hence the emptiness test.
    if (!info.canonicalFilePath().isEmpty() && info.canonicalFilePath() == runningInfo.canonicalFilePath())
      return false;
  }
  return QFile::remove(info.absoluteFilePath());
}

}  // namespace kd::update
