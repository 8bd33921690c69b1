/*
 * Completes the output path of a set of export settings. A path that is already set keeps its file
 * name and at most changes folder. An empty one takes its folder from the first fallback that
 * yields one and its name from the document, and the picture format then comes from the main
 * sequence.
 */
#include "export/ui/files/default_export_path.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "model/io/project_file.h"

namespace kd {
namespace {

// Gives an empty string both when the platform names no such location and when the folder does not
// exist, so the caller's chain moves on.
QString existingStandardFolder(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

// The main timeline, even while a compound clip is open.
const Sequence& mainSequence(const ProjectDocument& document) {
  const auto& levels = document.compoundLevels();
  return levels.empty() ? document.sequence() : levels.front().parentSequence;
}

}  // namespace

ExportSettings defaultExportPath(const ProjectDocument& document, ExportSettings settings) {
  const bool custom = hasCustomFolder(FolderKind::Exports);
  const QString configured = folderSetting(FolderKind::Exports);
  const bool configuredExists = custom && QFileInfo(configured).isDir();

  if (!settings.outputPath.isEmpty()) {
    // The configured folder is not created here; if it is absent, the chosen path stays as it is.
    if (configuredExists)
      settings.outputPath = QDir(configured).filePath(QFileInfo(settings.outputPath).fileName());
    return settings;
  }

  const Sequence& sequence = mainSequence(document);
  settings.width = sequence.width;
  settings.height = sequence.height;
  settings.frameRate = sequence.frameRate;

  QString folder;
  // The configured folder is created only in the third choice, so a project folder wins over a
  // configured one that does not exist yet.
  if (configuredExists)
    folder = configured;
  else if (!document.folderPath().isEmpty())
    folder = exportsDir(document.folderPath());
  else if (!configured.isEmpty() && QDir().mkpath(configured))
    folder = configured;
  if (folder.isEmpty()) folder = existingStandardFolder(QStandardPaths::MoviesLocation);
  if (folder.isEmpty()) folder = existingStandardFolder(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = existingStandardFolder(QStandardPaths::HomeLocation);

  const QString name = document.displayName();
  auto inFolder = [&folder](const QString& file) { return folder.isEmpty() ? file : QDir(folder).filePath(file); };
  settings.outputPath = inFolder(name + QStringLiteral(".mp4"));
  if (document.folderPath().isEmpty()) {
    // With "Demo.mp4" and "Demo 2.mp4" present, the result is "Demo 3.mp4".
    for (int n = 2; QFileInfo::exists(settings.outputPath); ++n)
      settings.outputPath = inFolder(QStringLiteral("%1 %2.mp4").arg(name).arg(n));
  }
  return settings;
}

}  // namespace kd
