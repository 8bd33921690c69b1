/*
 * Opens a project by trying sources in order: a recoverable autosave first, then the project file,
 * then an automatic copy if the file cannot be read. Both entry points fill one ProjectOpenReport
 * as they go and put the questions to the caller through callbacks. Work taken from an autosave
 * enters the document through one shared helper, while a readable project file goes through the
 * document's own open.
 */
#include "model/document/project_opening.h"

#include <QDir>
#include <QFileInfo>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/io/autosave.h"
#include "model/io/project_file.h"
#include "model/io/session_lock.h"

namespace kd {

namespace {

// Puts an autosave's project in place as unsaved changes of folder: the folder names it (an autosave
// holds whatever name the project had then) and its missing media are marked against the disk as it
// is now.
void adoptUnsaved(ProjectDocument& document, ProjectLoadResult loaded, const QString& folder,
                  OpenOutcome outcome, ProjectOpenReport& report) {
  Project project = std::move(loaded.project);
  // Untitled work has an empty folder and keeps the name stored in the autosave.
  if (!folder.isEmpty()) project.name = QFileInfo(folder).fileName();
  report.missingMedia = markMissingMedia(project);
  report.notes = std::move(loaded.notes);
  report.outcome = outcome;
  document.replaceProject(std::move(project), folder);
}

}  // namespace

ProjectOpenReport openProjectWithRecovery(ProjectDocument& document, const QString& path,
                                          const OpenQuestions& questions) {
  ProjectOpenReport report;
  const QString folder = projectFolderOf(path);
  report.folder = folder;
  // Tested before the leaving callback, so a path without a project does not make the caller let
  // go of the current one.
  if (!QFileInfo::exists(projectFilePath(folder))) {
    report.outcome = OpenOutcome::NoProject;
    return report;
  }
  if (questions.leaving) questions.leaving();

  const RecoveryCandidate candidate = findRecovery(folder);
  if (candidate.available) {
    report.recoveryOffered = true;
    report.recoveryChoice =
        questions.askRecovery ? questions.askRecovery(candidate) : RecoveryChoice::OpenSaved;
    if (report.recoveryChoice == RecoveryChoice::Recover) {
      ProjectLoadResult recovered = loadRecovery(candidate);
      if (recovered.ok) {
        Log::user(kd::tr("Recovered unsaved changes of %1").arg(QDir::toNativeSeparators(folder)));
        adoptUnsaved(document, std::move(recovered), folder, OpenOutcome::Recovered, report);
        return report;
      }
      // An unreadable autosave does not end the opening: control falls through to the project
      // file, so the report can carry this error and still end as Opened.
      report.recoveryError = recovered.error;
    } else if (report.recoveryChoice == RecoveryChoice::Discard) {
      removeAutosaves(folder);
    }
  }

  // On a load error open returns before it replaces anything, so the previous project is still in
  // the document below.
  ProjectLoadResult result = document.open(folder);
  if (result.ok) {
    report.outcome = OpenOutcome::Opened;
    report.notes = std::move(result.notes);
    report.missingMedia = std::move(result.missingMedia);
    return report;
  }
  report.error = result.error;
  // Set ahead of the copy offer, so each early return below reports Failed; only adoptUnsaved
  // changes it to OpenedCopy.
  report.outcome = OpenOutcome::Failed;

  const QStringList autosaves = listAutosaves(autosaveDirFor(folder));
  if (autosaves.isEmpty()) return report;
  report.copyOffered = true;
  const QDateTime copyTime = QFileInfo(autosaves.first()).lastModified();
  if (!questions.askOpenCopy || !questions.askOpenCopy(result.error, copyTime)) return report;
  ProjectLoadResult copy = loadProjectFile(autosaves.first());
  if (!copy.ok) {
    report.copyError = copy.error;
    return report;
  }
  Log::user(kd::tr("Opened the automatic copy of %1").arg(QDir::toNativeSeparators(folder)));
  adoptUnsaved(document, std::move(copy), folder, OpenOutcome::OpenedCopy, report);
  return report;
}

ProjectOpenReport recoverUntitledProject(
    ProjectDocument& document, const std::function<RecoveryChoice(const RecoveryCandidate&)>& askRecovery) {
  ProjectOpenReport report;
  const RecoveryCandidate candidate = findRecovery(QString());
  if (candidate.available) {
    report.recoveryOffered = true;
    report.recoveryChoice = askRecovery ? askRecovery(candidate) : RecoveryChoice::OpenSaved;
    if (report.recoveryChoice == RecoveryChoice::Recover) {
      ProjectLoadResult recovered = loadRecovery(candidate);
      if (recovered.ok) {
        Log::user(kd::tr("Recovered unsaved untitled project."));
        adoptUnsaved(document, std::move(recovered), QString(), OpenOutcome::Recovered, report);
      } else {
        // The outcome stays NoProject and removeAutosaves is not called on this path.
        report.recoveryError = recovered.error;
      }
    } else {
      // Reached for OpenSaved as well as Discard, and so also when askRecovery is empty;
      // openProjectWithRecovery removes autosaves on Discard alone.
      removeAutosaves(QString());
    }
  }
  // The dead session's untitled lock (and the autosaves it guarded, now recovered or declined).
  releaseSessionLock(QString());
  return report;
}

}  // namespace kd
