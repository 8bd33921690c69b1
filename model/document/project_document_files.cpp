// The document's side of the project file: opening a folder, saving into one, and marking missing
// media again.

#include <QDir>
#include <QFileInfo>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/io/project_file.h"

namespace kd {

ProjectLoadResult ProjectDocument::open(const QString& path) {
  const QString folder = projectFolderOf(path);
  ProjectLoadResult result = loadProjectFile(projectFilePath(folder));
  if (!result.ok) return result;

  Project project;
  project.media = result.project.media;
  project.sequence = result.project.sequence;
  project.exportSettings = result.project.exportSettings;
  // The folder names the project; whatever name the file holds is not used.
  project.name = QFileInfo(folder).fileName();
  Log::user(kd::tr("Opened %1").arg(QDir::toNativeSeparators(folder)));
  putProjectInPlace(std::move(project), folder, false);
  return result;
}

bool ProjectDocument::save(const QString& folder, QString* error) {
  const QString abs = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (abs.isEmpty()) {
    if (error) *error = kd::tr("No project folder was specified.");
    return false;
  }
  const QString file = projectFilePath(abs);
  if (!saveProjectFile(wholeProject(), file, error)) return false;
  Log::user(kd::tr("Saved %1").arg(QDir::toNativeSeparators(file)));
  markSaved(abs);
  Q_EMIT saved(file);
  return true;
}

void ProjectDocument::refreshMissingMedia() {
  markMissingMedia(project_);
  carrySpare();
  ++revision_;
  Q_EMIT mediaChanged();
}

}  // namespace kd
