/*
 * Sets up an export run, readies its cut-out mattes and names its subtitle side file.
 */
#include "export/export_run.h"

#include <QDir>
#include <QFileInfo>

#include "app/core/translation.h"
#include "ml/cutout/cutout_runs.h"
#include "model/project.h"

namespace kd {

ExportRun::ExportRun(std::shared_ptr<const Project> snapshot, ExportSettings exportSettings)
    : project(std::move(snapshot)), settings(std::move(exportSettings)) {}

bool ExportRun::prepareMattes(const Project& snapshot, std::pair<qint64, qint64> range, ExportResult& result) {
  QString error;
  if (workOutMattesInRange(snapshot, range.first, range.second, &cancelled, &error)) return true;
  // The flag is read after the failure to tell a cancellation from an error; only a real error
  // passes its own text on.
  result.cancelled = cancelled.load();
  result.message = result.cancelled ? tr("Export cancelled. No file was written.") : error;
  return false;
}

QString subtitleSidecarPath(const ExportSettings& settings) {
  const QString& kind = settings.subtitleSidecar;
  if (kind != QLatin1String("srt") && kind != QLatin1String("vtt")) return QString();
  const QFileInfo info(settings.outputPath);
  // Only the last extension is replaced: "trip.v2.mp4" with "srt" gives "trip.v2.srt".
  return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + kind);
}

}  // namespace kd
