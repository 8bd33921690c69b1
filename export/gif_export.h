#pragma once

// The GIF export run: the export handed over by the pass when the container is "gif".

#include "export/export_run.h"

namespace kd {

// Renders the range and writes it as an animated GIF beside the target, moved into place when
// complete. Called by runExportPass after its range check, on the export's worker thread.
ExportResult exportGif(ExportRun& run, const ExportProgressCallback& progress);

}  // namespace kd
