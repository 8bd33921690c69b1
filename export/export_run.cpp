#include "export/export_run.h"

#include <QDir>
#include <QFileInfo>

#include "model/project.h"

namespace kd {

ExportRun::ExportRun(std::shared_ptr<const Project> snapshot, ExportSettings exportSettings)
    : project(std::move(snapshot)), settings(std::move(exportSettings)) {}

QString subtitleSidecarPath(const ExportSettings& settings) {
  const QString& kind = settings.subtitleSidecar;
  if (kind != QLatin1String("srt") && kind != QLatin1String("vtt")) return QString();
  const QFileInfo info(settings.outputPath);
  return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + kind);
}

}  // namespace kd
