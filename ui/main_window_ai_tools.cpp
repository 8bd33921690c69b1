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
#include "app/core/log.h"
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
#include "model/new_clips.h"
#include "model/ops/animation_preset_keys.h"
#include "render/titles/title_catalogue.h"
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
  // Files that are there, and the files queued and running exports will write, are never replaced; a
  // file that appears at the name while the export runs is kept too (the export takes the next number).
  const QString wanted = output.absoluteFilePath();
  const ExportQueue* queue = exportQueue_;
  settings.outputPath = freeFilePath(wanted, [queue](const QString& candidate) {
    // By path: the file does not exist yet, and QFileInfo compares only existing files reliably.
    const QString path = QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    for (const ExportJob& job : queue->jobs()) {
      const bool pending = job.state == ExportJobState::Queued || job.state == ExportJobState::Exporting;
      if (pending && QDir::cleanPath(QFileInfo(job.settings.outputPath).absoluteFilePath()) == path) return true;
    }
    return false;
  });
  // As in the Export window: the project's own exports folder is made when the file goes there.
  if (!document_->folderPath().isEmpty() &&
      QFileInfo(settings.outputPath).absolutePath() == exportsDir(document_->folderPath())) {
    QDir().mkpath(exportsDir(document_->folderPath()));
  }
  const QList<ExportIssue> issues = checkExportSettings(*snapshot, settings, queryFfmpegInfo(), document_->folderPath());
  if (hasExportErrors(issues)) {
    QStringList texts;
    for (const ExportIssue& issue : issues) texts << issue.text;
    Log::user(kd::tr("Export refused: %1").arg(texts.join(QLatin1Char(' '))));
    return ai::ToolResult::error(
        QStringLiteral("Kadrelino cannot export this as it is: %1").arg(texts.join(QLatin1Char(' '))));
  }
  // The name asked for is kept, not the numbered one, so the next export numbers from it again.
  ExportSettings stored = settings;
  stored.outputPath = wanted;
  document_->setExportSettings(stored);
  const QString jobName =
      document_->displayName() + QStringLiteral(" \u2192 ") + QFileInfo(settings.outputPath).fileName();
  ExportPlace place;
  place.projectFolder = document_->folderPath();
  place.keepExistingFiles = true;
  const QString id = exportQueue_->enqueue(snapshot, settings, jobName, place);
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

namespace {

// list_title_styles: the built-in styles (not the user's saved ones) whose name, group or description
// holds the search word, in catalogue order.
ai::ToolResult listTitleStyles(const QJsonObject& arguments) {
  const QString search = ai::textArg(arguments, "search").trimmed();
  QJsonArray styles;
  for (const TitleTemplate& style : titleCatalogue()) {
    const bool fits = search.isEmpty() || style.name.contains(search, Qt::CaseInsensitive) ||
                      style.description.contains(search, Qt::CaseInsensitive) ||
                      style.category.contains(search, Qt::CaseInsensitive);
    if (!fits) continue;
    styles.append(QJsonObject{{QStringLiteral("group"), style.category},
                              {QStringLiteral("name"), style.name},
                              {QStringLiteral("style"), style.id},
                              {QStringLiteral("what_it_is"), style.description}});
  }
  if (styles.isEmpty()) {
    return ai::ToolResult::error(
        QStringLiteral("No title style fits \"%1\". Without a search word all are listed.").arg(search));
  }
  return ai::ToolResult::fromJson(QJsonObject{{QStringLiteral("styles"), styles}});
}

// A style by id (built-in first, then saved templates), else a built-in style by its name in any case.
const TitleTemplate* titleStyleNamed(const QString& wanted) {
  if (const TitleTemplate* style = findTitleStyle(wanted)) return style;
  for (const TitleTemplate& style : titleCatalogue())
    if (style.name.compare(wanted, Qt::CaseInsensitive) == 0) return &style;
  return nullptr;
}

// The style's entrances and exits as animation presets, in the order they are applied.
void applyTitleStyleAnimations(Clip& clip, const TitleTemplate& style, qint64 half, int pictureWidth) {
  const struct {
    bool on;
    int preset;
    qint64 length;
  } steps[] = {{style.fadeIn, 0, half}, {style.fadeOut, 1, half}, {style.typeOn, 6, 3 * half},
               {style.popIn, 7, half}, {style.slideIn, 2, half}};
  for (const auto& step : steps)
    if (step.on) (void)applyAnimationPreset(clip, step.preset, step.length, pictureWidth);
}

}  // namespace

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
    updateFormatChip();
    return ai::ToolResult::fromJson(QJsonObject());
  }
  if (name == QLatin1String("list_title_styles")) return listTitleStyles(arguments);

  // The styled add_title; ai::addTitle checked the arguments before handing it over.
  const QString wanted = ai::textArg(arguments, "style").trimmed();
  const TitleTemplate* found = titleStyleNamed(wanted);
  if (!found) {
    return ai::ToolResult::error(
        QStringLiteral("There is no title style \"%1\". list_title_styles names them.").arg(wanted));
  }
  const TitleTemplate style = *found;  // a saved template's row may go when its store reloads
  const FrameRate rate = document_->sequence().frameRate;
  const qint64 start = ai::secondsToFrames(arguments.value(QStringLiteral("from_seconds")).toDouble(0), rate);
  const qint64 end = std::max(start + 1, ai::secondsToFrames(arguments.value(QStringLiteral("to_seconds")).toDouble(0), rate));
  const qint64 half = std::max<qint64>(1, std::llround(double(rate.num) / double(std::max(1, rate.den)) * 0.5));
  const int position = ai::titlePositionIndex(ai::textArg(arguments, "position").toLower());
  const QString text = arguments.value(QStringLiteral("text")).toString();
  QString addError;
  QString made;
  const bool changed = document_->edit(ai::undoName(kd::tr("Add Title")), [&](Sequence& sequence) {
    TextStyle look = style.style;
    look.text = text;
    const int track = sequence.freeVideoTrackFor(1, start, end);
    addError.clear();
    made = ops::addTextClip(sequence, track, start, end - start, look, &addError);
    Clip* clip = made.isEmpty() ? nullptr : sequence.findClip(made);
    if (!clip) return false;
    clip->name = style.name;
    if (position >= 0) {
      clip->transform.positionY = ai::titlePositionY(position, sequence.height);
    } else {
      clip->transform.positionX = style.positionX * sequence.width;
      clip->transform.positionY = style.positionY * sequence.height;
    }
    applyTitleStyleAnimations(*clip, style, half, sequence.width);
    return true;
  });
  if (!changed) {
    return ai::ToolResult::error(addError.isEmpty() ? QStringLiteral("The title could not be added.") : addError);
  }
  QJsonObject answer = ai::clipRefJsonById(document_->sequence(), made);
  answer.insert(QStringLiteral("done"), QStringLiteral("Added the title in the style %1. It comes in and goes out as "
                                                       "that style does; look at it with get_frames.")
                                            .arg(style.name));
  return ai::ToolResult::fromJson(answer);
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
