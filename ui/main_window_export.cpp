// Queueing an export of the timeline: where the file goes, the settings of the chosen target, the
// job in the export queue, and what the Export Queue dock shows of it.

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "export/export_queue.h"
#include "export/export_targets.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "ui/kit/file_dialogs.h"
#include "ui/main_window.h"

namespace kd {
namespace {

constexpr int kQueuedMessageMs = 5000;
const QString kDefaultTarget = QStringLiteral("youtube");

QString stateText(const ExportJob& job) {
  switch (job.state) {
    case ExportJobState::Queued:
      return kd::tr("Waiting");
    case ExportJobState::Exporting:
      return kd::tr("Exporting %1%").arg(qRound(job.progress * 100));
    case ExportJobState::Done:
      return kd::tr("Done");
    case ExportJobState::Failed:
      return kd::tr("Failed");
    case ExportJobState::Cancelled:
      return kd::tr("Cancelled");
  }
  return {};
}

}  // namespace

void MainWindow::queueExport() {
  playback_->pause();
  const Project& project = document_->project();
  const ExportTarget* target = findExportTarget(kDefaultTarget);
  ExportSettings settings = project.exportSettings;
  if (target) settings = settingsForTarget(settings, *target, document_->sequence());
  const QString suggested = QDir(folderSetting(FolderKind::Exports)).filePath(document_->displayName() + QStringLiteral(".mp4"));
  const QString output = askSaveFileName(this, kd::tr("Export Video"),
                                         settings.outputPath.isEmpty() ? suggested : settings.outputPath,
                                         kd::tr("MP4 video (*.mp4)"));
  if (output.isEmpty()) return;
  settings.outputPath = QFileInfo(output).suffix().isEmpty() ? output + QStringLiteral(".mp4") : output;
  document_->setExportSettings(settings);
  const QString name = document_->displayName() + QStringLiteral(" \u2192 ") + QFileInfo(settings.outputPath).fileName();
  exportQueue_->enqueue(document_->wholeProjectShared(), settings, name);
  if (exportsDock_) {
    exportsDock_->show();
    exportsDock_->raise();
  }
  statusBar()->showMessage(kd::tr("Export queued. You can keep editing."), kQueuedMessageMs);
}

QWidget* MainWindow::makeExportQueueList() {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("exportQueuePanel"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* list = new QListWidget(panel);
  list->setObjectName(QStringLiteral("exportJobs"));
  layout->addWidget(list, 1);
  auto* hint = new QLabel(kd::tr("Exports you start run here one after another. You can keep editing meanwhile."), panel);
  hint->setProperty("role", QStringLiteral("muted"));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto refresh = [this, list]() {
    list->clear();
    for (const ExportJob& job : exportQueue_->jobs()) {
      QString line = job.name + QStringLiteral("  \u00b7  ") + stateText(job);
      if (job.state == ExportJobState::Failed && !job.result.message.isEmpty())
        line += QStringLiteral(": ") + job.result.message;
      list->addItem(line);
    }
  };
  connect(exportQueue_, &ExportQueue::changed, list, refresh);
  connect(exportQueue_, &ExportQueue::progressChanged, list, refresh);
  return panel;
}

}  // namespace kd
