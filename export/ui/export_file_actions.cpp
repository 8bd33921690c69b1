#include "export/ui/export_file_actions.h"

#include <QFileInfo>
#include <QStringList>

#include "ui/kit/desktop_services.h"

namespace kd {

bool canPlayExport(const QString& path) {
  static const QStringList playable{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("gif"),
                                    QStringLiteral("mp3"), QStringLiteral("wav")};
  return playable.contains(QFileInfo(path).suffix().toLower());
}

void playExport(const QString& path) {
  const QFileInfo info(path);
  // A link could lead the desktop to open something other than the export.
  if (!canPlayExport(path) || info.isSymLink() || !info.isFile()) return;
  openLocalFile(info.absoluteFilePath());
}

void showExportFolder(const QString& path) {
  revealInFileManager(QFileInfo(path).absolutePath());
}

}  // namespace kd
