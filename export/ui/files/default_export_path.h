#pragma once

// Where an export goes when nobody has chosen a file yet, and the move of a chosen file name into the
// user's own export folder when one is set ("folders/exports"). Used by the export dialog each time it
// loads settings, and by the commands that export without asking.
//
// Thread: GUI thread (it reads the document). No failure: without any usable folder the result is the
// bare file name. It may create the configured export folder (or the built-in one) on disk.

#include "model/export_settings.h"

namespace kd {

class ProjectDocument;

// The settings with outputPath filled in or moved. An empty outputPath also takes the main sequence's
// picture size and frame rate; every other field passes through unchanged. The default file is the
// project's display name with ".mp4" (whatever the container); an unsaved project's name is numbered
// "%1 %2.mp4" past existing files, a saved project keeps its plain name.
ExportSettings defaultExportPath(const ProjectDocument& document, ExportSettings settings);

}  // namespace kd
