/*
 * Checks the settings, then runs one export on a worker thread while a modal window keeps the GUI
 * thread's events flowing. Progress travels from the worker to the window as queued calls, and the
 * result arrives through a future watcher. Cancelling only sets a flag on the shared run, and the
 * function does not return until the worker has ended.
 */
#include "export/ui/start_export.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/export_preflight.h"
#include "export/export_rules.h"
#include "export/export_run.h"
#include "export/ui/export_encoders.h"
#include "export/ui/export_run_dialog.h"
#include "model/document/project_document.h"
#include "ui/kit/message_box.h"

namespace kd {

bool startExport(ProjectDocument& document, const ExportSettings& settings, QWidget* parent,
                 const ExportUploadCallback& upload) {
  const FfmpegInfo encoders = exportEncoders();
  const Project whole = document.wholeProject();
  const QString folder = document.folderPath();
  const QList<ExportIssue> issues = checkExportSettings(whole, settings, encoders, folder);
  if (hasExportErrors(issues)) {
    QStringList errors;
    for (const ExportIssue& issue : issues) {
      if (issue.kind == 0) errors << issue.text;
    }
    Log::user(kd::tr("Export refused: %1").arg(errors.join(QLatin1Char(' '))));
    informUser(parent, MessageKind::Warning, kd::tr("Kadrelino cannot export yet"), errors.join(QLatin1Char('\n')));
    return false;
  }

  auto run = std::make_shared<ExportRun>(document.wholeProjectShared(), settings);
  run->place.projectFolder = folder;
  ExportRunDialog window(settings.outputPath, exportDurationUs(whole, settings), parent);
  QObject::connect(&window, &ExportRunDialog::cancelRequested, &window, [run]() { run->cancelled.exchange(true); });
  if (upload) window.uploadAvailable = true;

  // Reports queued on the application object can be delivered after the window is gone; the guard,
  // tested on the GUI thread, drops them.
  QPointer<ExportRunDialog> guard(&window);
  // A thread of its own: the picture code the run waits for works on the global pool.
  QThreadPool exportThread;
  exportThread.setMaxThreadCount(1);
  QFuture<ExportResult> job = QtConcurrent::run(&exportThread, [run, guard]() {
    return runExport(*run, [guard](const ExportProgress& report) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [guard, report]() {
            if (guard) guard->showProgress(report);
          },
          Qt::QueuedConnection);
    });
  });
  QFutureWatcher<ExportResult> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &window, [&window, &watcher]() {
    const ExportResult result = watcher.result();
    if (result.ok)
      window.showResult(result);
    else if (result.cancelled)
      window.accept();
    else
      window.showFailure(result.message);
  });
  // Set only after connecting, so that a job that ends at once still has its finished signal
  // heard.
  watcher.setFuture(job);

  window.exec();

  // The window can close before the job ends. The job is then cancelled and waited for; its
  // progress reports are queued, so they never wait for this blocked thread.
  if (!job.isFinished()) {
    run->cancelled.store(true);
    job.waitForFinished();
  }
  if (window.uploadRequested && upload) upload(settings);
  return job.result().ok;
}

}  // namespace kd
