/*
 * Decides whether an export may write to a path by resolving both sides to canonical form and
 * comparing them. exportOutputConflict tests the project file first, then the autosave folder,
 * then each media file, and returns the text of the first match or an empty string. resolvedPath
 * does the work that makes different spellings and links comparable. No state is kept, so links
 * and files are looked up afresh on each call.
 */
#include "export/export_output_check.h"

#include <QDir>
#include <QFileInfo>

#include "app/core/translation.h"
#include "model/io/autosave.h"
#include "model/io/project_file.h"
#include "model/project.h"

namespace kd {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// The added slash keeps /a/autosave2 from counting as inside /a/autosave.
bool isInside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

}  // namespace

// Climbs until a folder exists, collecting the missing names. With /link pointing to /data and no
// folder "new", /link/new/out.mp4 becomes /data/new/out.mp4.
QString resolvedPath(const QString& path) {
  if (path.isEmpty()) return QString();
  QString pending = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList rest;
  int linksLeft = 40;  // as the system's own limit, so a loop of links ends
  while (!pending.isEmpty()) {
    const QFileInfo info(pending);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
      rest.prepend(canonical);
      return QDir::cleanPath(rest.join(QLatin1Char('/')));
    }
    // A link whose target is missing still names that target.
    if (info.isSymLink() && linksLeft-- > 0) {
      pending = QDir::cleanPath(QFileInfo(info.symLinkTarget()).absoluteFilePath());
      continue;
    }
    const QString parent = info.absolutePath();
    // At the root with nothing resolved, the plain absolute path below is the answer.
    if (parent == pending) break;
    rest.prepend(info.fileName());
    pending = parent;
  }
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString exportOutputConflict(const Project& project, const QString& projectFolder, const QString& outputPath) {
  // A blank path is no conflict.
  if (outputPath.trimmed().isEmpty()) return QString();
  const QString output = resolvedPath(outputPath);
  if (!projectFolder.isEmpty()) {
    const QString projectFile = projectFilePath(projectFolder);
    if (output == resolvedPath(projectFile))
      return tr("The output file is this project's own project file (%1). Choose another name.").arg(native(projectFile));
  }
  const QString autosaves = autosaveDirFor(projectFolder);
  if (isInside(output, resolvedPath(autosaves)))
    return tr("The output file is inside this project's autosave folder (%1). Choose another folder.").arg(native(autosaves));
  for (const MediaItem& media : project.media) {
    if (media.path.isEmpty()) continue;
    if (output == resolvedPath(media.path))
      return tr("The output file is one of the project's source media (%1). Kadrelino never overwrites source media.")
          .arg(native(media.path));
  }
  return QString();
}

}  // namespace kd
