#include "export/export_run.h"

#include <QDir>
#include <QFileInfo>

#include "app/core/translation.h"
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

ExportResult runExportPass(ExportRun& run, const ExportProgressCallback&) {
  ExportResult result;
  result.outputPath = run.settings.outputPath;
  result.message = tr("Export failed because the export range is empty.");
  return result;
}

ExportResult runExport(ExportRun& run, const ExportProgressCallback& progress) {
  return runExportPass(run, progress);
}

}  // namespace kd
