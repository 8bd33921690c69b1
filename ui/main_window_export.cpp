// The window's export commands: the Export window with its run or the background queue, the Export
// Queue dock's panel, and Collect Project.

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QStatusBar>

#include "app/core/translation.h"
#include "export/export_queue.h"
#include "export/ui/collect_dialog.h"
#include "export/ui/export_dialog.h"
#include "export/ui/export_queue_panel.h"
#include "export/ui/start_export.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"

namespace kd {
namespace {

constexpr int kQueuedMessageMs = 5000;
constexpr int kCollectMessageMs = 5000;

}  // namespace

// An empty target id leaves the dialog's settings as they are, with no target applied.
void MainWindow::queueExport() { exportForTarget(QString()); }

// One dialog leads to two routes: a queued export returns early after showing the queue dock, any
// other goes on to startExport. Cancelling stores no settings.
void MainWindow::exportForTarget(const QString& targetId) {
  playback_->pause();
  // The export covers the main timeline, so opened compound clips are closed first, one level at a
  // time, each putting back the playhead it kept.
  while (!document_->compoundLevels().empty()) closeCompound();
  ExportDialog dialog(*document_, this);
  if (viewerPanel_ && viewerPanel_->canvas()) dialog.setPreviewImage(viewerPanel_->canvas()->image());
  // Applied before the dialog opens, so the user can still change what the target filled in.
  if (!targetId.isEmpty()) dialog.applyTarget(targetId);
  if (dialog.exec() != QDialog::Accepted) return;
  const ExportSettings settings = dialog.settings();
  // Stored for both routes, before either one starts.
  document_->setExportSettings(settings);
  if (dialog.queueRequested) {
    // A project shown as Holiday and written to /out/film.mp4 is listed as "Holiday → film.mp4".
    const QString name = document_->displayName() + QStringLiteral(" \u2192 ") + QFileInfo(settings.outputPath).fileName();
    ExportPlace place;
    place.projectFolder = document_->folderPath();
    exportQueue_->enqueue(document_->wholeProjectShared(), settings, name, place);
    if (exportsDock_) {
      exportsDock_->show();
      exportsDock_->raise();
    }
    statusBar()->showMessage(kd::tr("Export queued. You can keep editing."), kQueuedMessageMs);
    return;
  }
  ExportUploadCallback upload;
  // Without a file.upload action the callback stays empty, and startExport receives it that way.
  if (action(QStringLiteral("file.upload"))) {
    upload = [this](const ExportSettings& exported) { showUploadDialog({exported.outputPath}); };
  }
  startExport(*document_, settings, this, upload);
}

// Needs exportQueue_ to exist already; createDocks makes the queue before it asks for this panel.
QWidget* MainWindow::makeExportQueueList() {
  return new ExportQueuePanel(exportQueue_, this);
}

// Cancelling the dialog ends here silently, while cancelling the run still shows its message in
// the status bar. That case is tested first, so it isn't reported as a failure.
void MainWindow::collectProjectInteractive() {
  playback_->pause();
  CollectDialog dialog(document_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const CollectResult result = runCollectProject(dialog);
  if (result.cancelled) {
    statusBar()->showMessage(result.message, kCollectMessageMs);
  } else if (result.ok) {
    // A true answer means Show Folder, which opens the folder holding the collected project file.
    if (askUser(this, MessageKind::Information, kd::tr("Project collected"), result.message, kd::tr("Show Folder"),
                kd::tr("Close")))
      revealInFileManager(QFileInfo(result.projectPath).absolutePath());
  } else {
    informUser(this, MessageKind::Error, kd::tr("The project could not be collected"), result.message);
  }
}

}  // namespace kd
