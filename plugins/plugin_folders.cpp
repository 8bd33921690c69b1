/*
 * Builds the two plugin folder paths afresh on each call, without creating them; userPluginFolder
 * relies on the per-user one being last.
 */
#include "plugins/plugin_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace kd {

QStringList pluginFolders() {
  const QString name = QStringLiteral("kadrelino-plugins");
  return {QDir(QCoreApplication::applicationDirPath()).filePath(name),
          QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(name)};
}

QString userPluginFolder() {
  return pluginFolders().constLast();
}

}  // namespace kd
