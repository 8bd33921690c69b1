#pragma once

// "Export" from the export dialog while the user watches: the preflight once more (errors refuse with
// one box), then the export on a pool thread with the run window open on the GUI thread until the user
// closes it. The run works on a snapshot of the project, so later edits never reach it.
//
// Thread: GUI thread; returns only after the window has closed and the run has ended.

#include <functional>

#include "model/export_settings.h"

class QWidget;

namespace kd {

class ProjectDocument;

// Called after the window closed when the user chose "Upload to YouTube..." on the result page.
using ExportUploadCallback = std::function<void(const ExportSettings&)>;

// True when the export succeeded. An empty upload callback never offers the upload button.
bool startExport(ProjectDocument& document, const ExportSettings& settings, QWidget* parent,
                 const ExportUploadCallback& upload = {});

}  // namespace kd
