#include "export/gif_export.h"

#include "app/core/translation.h"

namespace kd {

ExportResult exportGif(ExportRun& run, const ExportProgressCallback&) {
  ExportResult result;
  result.outputPath = run.settings.outputPath;
  result.encoderName = QStringLiteral("GIF");
  result.message = tr("GIF export is not available in this version of Kadrelino.");
  return result;
}

}  // namespace kd
