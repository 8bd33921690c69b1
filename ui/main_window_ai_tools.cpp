// The AI's host tools: what only the window can do for an outside AI program or the chat panel
// (importing a file the user named, saving, exporting in the background and following the export,
// titles in a style) and the library items the browsers and the add_sound tool place.
//
// Everything here runs on the GUI thread inside one tool call, so nothing may open a modal box: its
// nested event loop would let other requests run and keep the caller waiting for a click.

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QJsonArray>
#include <QStatusBar>
#include <cmath>

#include "ai/tools/edit_tools.h"
#include "ai/tools/host_tool_parts.h"
#include "ai/tools/tool_args.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "export/export_preflight.h"
#include "export/export_queue.h"
#include "export/export_targets.h"
#include "export/ffmpeg_info.h"
#include "export/ui/files/default_export_path.h"
#include "media/media_import_queue.h"
#include "media/media_probe.h"
#include "model/document/project_document.h"
#include "model/io/project_file.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "ui/main_window.h"

namespace kd {

namespace {

constexpr int kStatusMs = 8000;

}  // namespace

ai::ToolResult MainWindow::runAiTool(const QString& name, const QJsonObject& arguments) {
  if (name == QLatin1String("add_title") || name == QLatin1String("list_title_styles") ||
      name == QLatin1String("follow_format")) {
    return runAiTitleTool(name, arguments);
  }
  if (name == QLatin1String("add_sound")) return aiAddSound(arguments);
  if (name == QLatin1String("export_status")) return aiExportStatus(arguments);
  if (name == QLatin1String("save_project")) return aiSaveProject();
  if (name == QLatin1String("import_file")) return aiImportFile(arguments);
  return aiExportVideo(arguments);
}

ai::ToolResult MainWindow::aiImportFile(const QJsonObject& arguments) {
  const QString path = QDir::fromNativeSeparators(ai::textArg(arguments, "path"));
  if (path.isEmpty()) {
    return ai::ToolResult::error(
        QStringLiteral("path is missing: the full path of a video, sound or picture file on this computer."));
  }
  const QFileInfo given(path);
  // Only a local regular file the user named in full: links are followed to see what they name.
  const QFileInfo resolved(given.canonicalFilePath());
  if (given.isRelative() || resolved.filePath().isEmpty() || !resolved.isFile()) {
    return ai::ToolResult::error(QStringLiteral("There is no file at \"%1\". Give the full path, as the user named it.")
                                     .arg(QDir::toNativeSeparators(path)));
  }
  if (!mediaFileExtensions().contains(resolved.suffix().toLower())) {
    return ai::ToolResult::error(
        QStringLiteral("\"%1\" is no video, sound or picture file Kadrelino imports; their endings are: %2.")
            .arg(QDir::toNativeSeparators(path), mediaFileExtensions().join(QStringLiteral(", "))));
  }
  for (const MediaItem& item : document_->project().media) {
    if (QFileInfo(item.path) == given || QFileInfo(item.path) == resolved) {
      return ai::ToolResult::fromJson(QJsonObject{{QStringLiteral("done"), QStringLiteral("That file is already in the library.")},
                                                  {QStringLiteral("name"), item.name}});
    }
  }
  // Without a sequence rate, so no numbered-picture pattern widens the path to other files.
  const ImportOutcome outcome = checkImportFile(resolved.absoluteFilePath());
  if (!outcome.ok) return ai::ToolResult::error(outcome.error);
  document_->addMedia(outcome.item);
  return ai::ToolResult::fromJson(
      QJsonObject{{QStringLiteral("done"), QStringLiteral("The file is in the library now. add_media puts it on the timeline.")},
                  {QStringLiteral("name"), outcome.item.name}});
}

ai::ToolResult MainWindow::aiSaveProject() {
  const QString folder = document_->folderPath();
  if (folder.isEmpty()) {
    return ai::ToolResult::error(QStringLiteral(
        "This project has never been saved, so it has no place yet. The user chooses one: File > Save As."));
  }
  // No box: the reason goes to the status bar and to the caller.
  QString error;
  if (!saveDocumentTo(folder, &error)) {
    statusBar()->showMessage(kd::tr("The project was not saved: %1").arg(error), kStatusMs);
    return ai::ToolResult::error(QStringLiteral("The project could not be saved: %1").arg(error));
  }
  return ai::ToolResult::fromJson(QJsonObject{{QStringLiteral("done"), QStringLiteral("Saved.")},
                                              {QStringLiteral("folder"), QDir::toNativeSeparators(document_->folderPath())}});
}

ai::ToolResult MainWindow::aiExportVideo(const QJsonObject& arguments) {
  const std::shared_ptr<const Project> snapshot = document_->wholeProjectShared();
  if (snapshot->sequence.duration() <= 0) {
    return ai::ToolResult::error(QStringLiteral("The timeline is empty: there is nothing to export."));
  }
  ExportSettings settings = snapshot->exportSettings;
  // The file the Export window would offer: the stored one, else the project's name in the export folder.
  settings = defaultExportPath(*document_, settings);
  const QString madeFor = ai::textArg(arguments, "made_for");
  if (!madeFor.isEmpty()) {
    const ExportTarget* chosen = nullptr;
    QStringList ids;
    for (const ExportTarget& target : exportTargets()) {
      ids << target.id;
      if (target.id.compare(madeFor, Qt::CaseInsensitive) == 0 || target.name.compare(madeFor, Qt::CaseInsensitive) == 0) {
        chosen = &target;
      }
    }
    if (!chosen) {
      return ai::ToolResult::error(QStringLiteral("made_for is one of: %1. list_export_targets says what each is.")
                                       .arg(ids.join(QStringLiteral(", "))));
    }
    settings = settingsForTarget(settings, *chosen, snapshot->sequence);
  }
  QFileInfo output(settings.outputPath);
  if (arguments.contains(QStringLiteral("file_name"))) {
    const QJsonValue value = arguments.value(QStringLiteral("file_name"));
    QString error;
    const QString name = ai::exportFileName(value.isString() ? value.toString() : QString(), output.suffix(), &error);
    if (name.isEmpty()) return ai::ToolResult::error(error);
    output = QFileInfo(output.dir().filePath(name + QStringLiteral(".") + output.suffix()));
  }
  // Files that are there, and the files queued and running exports will write, are never replaced.
  const ExportQueue* queue = exportQueue_;
  settings.outputPath = freeFilePath(output.absoluteFilePath(), [queue](const QString& candidate) {
    // By path: the file does not exist yet, and QFileInfo compares only existing files reliably.
    const QString wanted = QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    for (const ExportJob& job : queue->jobs()) {
      const bool pending = job.state == ExportJobState::Queued || job.state == ExportJobState::Exporting;
      if (pending && QDir::cleanPath(QFileInfo(job.settings.outputPath).absoluteFilePath()) == wanted) return true;
    }
    return false;
  });
  // As in the Export window: the project's own exports folder is made when the file goes there.
  if (!document_->folderPath().isEmpty() &&
      QFileInfo(settings.outputPath).absolutePath() == exportsDir(document_->folderPath())) {
    QDir().mkpath(exportsDir(document_->folderPath()));
  }
  const QList<ExportIssue> issues = checkExportSettings(*snapshot, settings, queryFfmpegInfo());
  if (hasExportErrors(issues)) {
    QStringList texts;
    for (const ExportIssue& issue : issues) texts << issue.text;
    return ai::ToolResult::error(
        QStringLiteral("Kadrelino cannot export this as it is: %1").arg(texts.join(QLatin1Char(' '))));
  }
  document_->setExportSettings(settings);
  const QString jobName =
      document_->displayName() + QStringLiteral(" \u2192 ") + QFileInfo(settings.outputPath).fileName();
  const QString id = exportQueue_->enqueue(snapshot, settings, jobName);
  if (exportsDock_) {
    exportsDock_->show();
    exportsDock_->raise();
  }
  return ai::ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"), QStringLiteral("The export runs in the background now; the Export Queue tab shows it. "
                                              "export_status says how far it is.")},
      {QStringLiteral("export"), id},
      {QStringLiteral("file"), QDir::toNativeSeparators(settings.outputPath)},
      {QStringLiteral("picture"), QStringLiteral("%1x%2").arg(settings.width).arg(settings.height)}});
}

ai::ToolResult MainWindow::aiExportStatus(const QJsonObject& arguments) {
  const std::vector<ExportJob>& jobs = exportQueue_->jobs();
  if (jobs.empty()) return ai::ToolResult::error(QStringLiteral("No export has been started."));
  const QJsonValue value = arguments.value(QStringLiteral("export"));
  const QString id = value.isString() ? value.toString() : QString();
  const ExportJob* job = id.isEmpty() ? &jobs.back() : exportQueue_->find(id);
  if (!job) return ai::ToolResult::error(QStringLiteral("There is no export \"%1\".").arg(id));
  return ai::ToolResult::fromJson(ai::exportStatusJson(*job));
}

ai::ToolResult MainWindow::runAiTitleTool(const QString& name, const QJsonObject& arguments) {
  if (name == QLatin1String("follow_format")) {
    const int oldWidth = arguments.value(QStringLiteral("old_width")).toInt(0);
    const int oldHeight = arguments.value(QStringLiteral("old_height")).toInt(0);
    ExportSettings settings = document_->project().exportSettings;
    if (settings.outputPath.isEmpty() || (settings.width == oldWidth && settings.height == oldHeight)) {
      const Sequence& main = document_->wholeProjectShared()->sequence;
      settings.width = main.width;
      settings.height = main.height;
      document_->setExportSettings(settings);
    }
    return ai::ToolResult::fromJson(QJsonObject());
  }
  // No title styles are built in yet, and the user's saved ones are not listed: every style asked for
  // is unknown.
  if (name == QLatin1String("list_title_styles")) {
    return ai::ToolResult::error(QStringLiteral("No title style fits \"%1\". Without a search word all are listed.")
                                     .arg(ai::textArg(arguments, "search")));
  }
  return ai::ToolResult::error(QStringLiteral("There is no title style \"%1\". list_title_styles names them.")
                                   .arg(ai::textArg(arguments, "style")));
}

ai::ToolResult MainWindow::aiAddSound(const QJsonObject& arguments) {
  const QJsonValue given = arguments.value(QStringLiteral("sound"));
  const QString wanted = given.isString() ? given.toString().trimmed() : QString();
  if (wanted.isEmpty()) {
    return ai::ToolResult::error(QStringLiteral("sound is missing: a name from list_sounds, for example Whoosh."));
  }
  // By name or id in any case; of rows that share a name the last one wins.
  const SoundInfo* sound = nullptr;
  for (const SoundInfo& row : soundCatalogue()) {
    if (row.name.compare(wanted, Qt::CaseInsensitive) == 0 || row.id.compare(wanted, Qt::CaseInsensitive) == 0)
      sound = &row;
  }
  if (!sound) {
    return ai::ToolResult::error(
        QStringLiteral("There is no sound \"%1\". Call list_sounds for the names; a search word narrows the list.")
            .arg(wanted));
  }
  const QJsonValue at = arguments.value(QStringLiteral("at_seconds"));
  const double seconds = at.isDouble() ? at.toDouble() : -1.0;
  if (!at.isDouble() || !std::isfinite(seconds) || seconds < 0.0 || seconds > 1000000.0) {
    return ai::ToolResult::error(QStringLiteral("at_seconds is needed: when the sound begins."));
  }
  const qint64 frame = ai::secondsToFrames(seconds, document_->sequence().frameRate);
  // One step of its own under the AI's name, like every change the AI makes.
  document_->breakMergeChain();
  const QString clipId = placeSound(sound->id, frame, -1, ai::undoName(kd::tr("Add Sound")));
  document_->breakMergeChain();
  if (clipId.isEmpty()) return ai::ToolResult::error(QStringLiteral("The sound could not be put on the timeline."));
  QJsonObject answer = ai::clipRefJsonById(document_->sequence(), clipId);
  answer.insert(QStringLiteral("done"), QStringLiteral("Put the sound %1 on a free track under the film.").arg(sound->name));
  return ai::ToolResult::fromJson(answer);
}

}  // namespace kd
