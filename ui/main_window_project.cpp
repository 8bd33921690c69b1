// The project flows: asking before the project is replaced, new, open with its recovery prompt and
// automatic copy, save, Save As with its project-folder rule, and what happens at start.

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include "app/core/log.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "export/export_paths.h"
#include "export/export_queue.h"
#include "media/proxy_manager.h"
#include "model/document/project_document.h"
#include "model/document/project_opening.h"
#include "model/io/autosave.h"
#include "model/io/media_paths.h"
#include "model/io/project_file.h"
#include "model/io/recovery.h"
#include "model/io/session_lock.h"
#include "playback/playback_controller.h"
#include "ui/library/missing_media_dialog.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"
#include "ui/kit/message_box.h"
#include "ui/kit/file_dialogs.h"
#include "ui/recovery_dialog.h"

namespace kd {

using window::kAutosavesKept;

namespace {

// As many as the timer's autosaves keep.
// A session shutdown gives a program a few seconds; a running export must see its cancel by then.
constexpr int kTerminationExportWaitMs = 3000;

// Hidden and system entries count as well, so a folder holding nothing but a dot file is still
// occupied.
bool folderHasEntries(const QString& folder) {
  return !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The absolute, canonical form of a folder that may not exist yet: its nearest existing ancestor made
// canonical, the rest appended as given.
QString canonicalFolder(const QString& path) {
  // Made absolute and cleaned first, so the walk up to the parents works on a full path. With
  // /a/link pointing to /b and no folder "new" in it, /a/link/new/x splits into the existing
  // /a/link and the rest "new", "x", and comes back as /b/new/x.
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString existing = absolute;
  QStringList rest;
  while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
    const QFileInfo info(existing);
    // Prepended because the walk goes from the last name upwards; the rest then reads in path
    // order when it is joined.
    rest.prepend(info.fileName());
    const QString parent = info.absolutePath();
    // A root is its own parent, so a path whose root does not exist, such as an absent drive, ends
    // the loop here.
    if (parent == existing) break;
    existing = parent;
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  // Qt gives an empty canonical path for something that does not exist; the cleaned absolute path
  // is then the best answer left.
  if (canonical.isEmpty()) return absolute;
  return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

}  // namespace

// True means the caller may replace the project: nothing was modified, the save succeeded, or the
// user discarded the changes. Cancel gives false, and so does a save that fails or a Save As that
// is dismissed, so the changes are not lost by either.
bool MainWindow::maybeSave() {
  if (!document_->isModified()) return true;
  QMessageBox* box = createMessageBox(this, MessageKind::Warning, kd::tr("Save the changes?"),
                                      kd::tr("\"%1\" has changes that are not saved yet.").arg(document_->displayName()));
  box->setObjectName(QStringLiteral("saveChanges"));
  box->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  box->button(QMessageBox::Save)->setText(kd::tr("Save"));
  box->button(QMessageBox::Discard)->setText(kd::tr("Discard Changes"));
  box->button(QMessageBox::Cancel)->setText(kd::tr("Cancel"));
  box->setDefaultButton(QMessageBox::Save);
  // Escape counts as Cancel, so dismissing the question never discards anything.
  box->setEscapeButton(QMessageBox::Cancel);
  const QAbstractButton* clicked = execMessageBox(*box);
  // Compared while the box still exists, because its buttons are deleted with it. The save runs
  // after that, as it may open windows of its own.
  const bool save = clicked == box->button(QMessageBox::Save);
  const bool discard = clicked == box->button(QMessageBox::Discard);
  delete box;
  if (save) return saveProject();
  return discard;
}

void MainWindow::newProject() {
  if (!maybeSave()) return;
  // Released by the remembered path and before the document changes, as the document's folder is
  // about to be that of the new project. Clearing the flag keeps takeSessionLock() from releasing
  // the same lock again.
  if (holdsSessionLock_) {
    releaseSessionLock(lockedProjectPath_);
    holdsSessionLock_ = false;
  }
  document_->newProject();
  // Must follow the replacement: the lock is taken for the folder the document has at this moment.
  takeSessionLock();
}

// The question comes before the file chooser, and openProject() itself asks nothing about unsaved
// changes, so a caller has to do that first. Dismissing the chooser leaves the current document as
// it is.
void MainWindow::openProjectDialog() {
  if (!maybeSave()) return;
  const QString chosen =
      askOpenFileName(this, kd::tr("Open Kadrelino Project"), QString(), kd::tr("Kadrelino Project (project.json)"));
  if (!chosen.isEmpty()) openProject(chosen);
}

// Untitled work is offered back first, then the named project is opened, or else the most recent
// one if it has something to recover. By the end the window holds a session lock, whichever of
// these paths was taken.
void MainWindow::openProjectAtStart(const QString& path) {
  projectPathAtStart_ = path;
  offerUntitledRecovery();
  if (!path.isEmpty()) {
    if (!QFileInfo::exists(path)) {
      qWarning("project: %s named at start does not exist", qUtf8Printable(path));
      showProblem(MessageKind::Error, kd::tr("The project could not be opened"),
                  kd::tr("There is no file or folder %1.").arg(path), QStringLiteral("projectOpenError"));
    } else {
      openProject(path);
    }
  } else if (!document_->isModified()) {
    // The most recent project is reopened only when it has unsaved work to offer back.
    const QStringList recent = QSettings().value(QStringLiteral("recentProjects")).toStringList();
    if (!recent.isEmpty() && findRecovery(projectFolderOf(recent.first())).available) openProject(recent.first());
  }
  // Reached without a lock when nothing was opened, or when the path named at start was missing or
  // held no project. The lock is written before the autosave, since an autosave older than the
  // lock is not offered back.
  if (!holdsSessionLock_) {
    takeSessionLock();
    autosaveNow();
  }
}

void MainWindow::offerUntitledRecovery() {
  // The callback only puts the question: it runs the dialog modally and hands back choice(), not
  // the result of exec(). The recovery itself happens inside recoverUntitledProject(), and the
  // report tells how it went.
  const ProjectOpenReport report = recoverUntitledProject(*document_, [this](const RecoveryCandidate& candidate) {
    RecoveryDialog dialog(candidate, this);
    dialog.exec();
    return dialog.choice();
  });
  if (report.outcome == OpenOutcome::Recovered) Log::user(kd::tr("Recovered unsaved untitled project."));
  if (!report.recoveryError.isEmpty())
    showProblem(MessageKind::Warning, kd::tr("The recovered project could not be opened"), report.recoveryError,
                QStringLiteral("recoveryError"));
}

// Returns true only when the document now holds the project. The three callbacks supply the
// window's part, releasing the lock and asking the user, while openProjectWithRecovery() does the
// opening; what follows turns its report into messages, lock, recent list and autosave.
bool MainWindow::openProject(const QString& path) {
  OpenQuestions questions;
  // Gives up the lock of the project being left. The flag is cleared with it, so the later
  // takeSessionLock() does not release that path a second time.
  questions.leaving = [this]() {
    if (!holdsSessionLock_) return;
    releaseSessionLock(lockedProjectPath_);
    holdsSessionLock_ = false;
  };
  questions.askRecovery = [this](const RecoveryCandidate& candidate) {
    RecoveryDialog dialog(candidate, this);
    dialog.exec();
    return dialog.choice();
  };
  questions.askOpenCopy = [this](const QString& error, const QDateTime& copyTime) {
    const QString time = QLocale().toString(copyTime, QLocale::ShortFormat);
    return askUser(this, MessageKind::Error, kd::tr("The project could not be opened"),
                       error + QStringLiteral("\n\n") +
                           kd::tr("Kadrelino has an automatic copy of this project from %1. Open it instead? It "
                                  "opens as unsaved changes; the damaged project file is replaced only when you "
                                  "save.")
                               .arg(time),
                       kd::tr("Open the Copy"), kd::tr("Cancel"));
  };
  const ProjectOpenReport report = openProjectWithRecovery(*document_, path, questions);

  if (report.outcome == OpenOutcome::NoProject) {
    showProblem(MessageKind::Warning, kd::tr("There is no project in this folder"),
                kd::tr("No Kadrelino project was found at %1").arg(QDir::toNativeSeparators(report.folder)),
                QStringLiteral("noProject"));
    return false;
  }
  if (!report.recoveryError.isEmpty())
    showProblem(MessageKind::Warning, kd::tr("The recovered project could not be opened"), report.recoveryError,
                QStringLiteral("recoveryError"));
  // Taken before the check for failure, so that after a failed open the window still holds a lock
  // for whatever the document contains.
  takeSessionLock();
  if (!report.opened()) {
    // If a copy was offered, the question already showed the error, so it is not shown again.
    // Declining the copy then ends quietly, and only a copy that failed to open gets a message of
    // its own.
    if (!report.copyOffered)
      showProblem(MessageKind::Error, kd::tr("The project could not be opened"), report.error,
                  QStringLiteral("projectOpenError"));
    else if (!report.copyError.isEmpty())
      showProblem(MessageKind::Error, kd::tr("The recovered project could not be opened"), report.copyError,
                  QStringLiteral("recoveryError"));
    return false;
  }
  addRecentProject(report.folder);
  // Hidden temporary files of exports that a crash or kill cut short.
  removeStalePartialFilesIn(exportsDir(report.folder));
  (void)checkHdrMedia();
  // Recovered changes exist only in memory at this point; writing them at once protects them
  // against another crash. It comes after takeSessionLock(), so the autosave is not older than the
  // lock.
  if (report.unsavedChanges()) autosaveNow();
  if (!report.notes.isEmpty())
    showProblem(MessageKind::Warning, kd::tr("The project opened with warnings"), report.notes.join(QLatin1Char('\n')),
                QStringLiteral("openWarnings"));
  if (!report.missingMedia.isEmpty()) {
    Log::user(kd::tr("Project media is missing: %1").arg(report.missingMedia.first()));
    // Once the open has finished, so the window shows the project behind the dialog.
    QTimer::singleShot(0, this, [this]() { (void)showMissingMediaDialog(document_, this); });
  }
  seek(0);
  return true;
}

// Locks the folder of the current document and may be called again at any time: a lock on another
// folder is released first, one on the same folder is simply rewritten.
void MainWindow::takeSessionLock() {
  const QString folder = document_->folderPath();
  if (holdsSessionLock_ && lockedProjectPath_ != folder) releaseSessionLock(lockedProjectPath_);
  writeSessionLock(folder);
  // Kept apart from the document's own folder, which can change before the lock is released, as in
  // Save As.
  lockedProjectPath_ = folder;
  holdsSessionLock_ = true;
}

// A project without a folder has never been saved, so it goes through Save As. False means that
// nothing was saved, by failure or by choice.
bool MainWindow::saveProject() {
  if (!document_->folderPath().isEmpty()) return writeProjectTo(document_->folderPath());
  return saveProjectAs();
}

bool MainWindow::saveProjectAs() {
  const QString start = QDir(folderSetting(FolderKind::Projects)).filePath(document_->displayName());
  QString answer = askSaveFileName(this, kd::tr("Save Kadrelino Project As (creates a project folder)"), start);
  if (answer.isEmpty()) return false;
  const QFileInfo info(answer);
  // Choosing an existing project.json means the folder around it: /p/Trip/project.json becomes
  // /p/Trip. Otherwise the answer itself is taken as the project folder.
  if (info.isFile() && info.fileName() == QLatin1String("project.json")) answer = info.absolutePath();
  const QFileInfo folderInfo(answer);
  // The question is put only when the folder exists, has entries and has no project file, that is,
  // when the project would land among unrelated files.
  if (folderInfo.isDir() && folderHasEntries(answer) && !QFileInfo::exists(projectFilePath(answer)) &&
      !askUser(this, MessageKind::Warning, kd::tr("This folder already has other files"),
                   kd::tr("%1 already contains other files. Save the project inside it anyway?\n\nKadrelino only "
                          "adds project.json and its own subfolders; other files are left untouched.")
                       .arg(QDir::toNativeSeparators(answer)),
                   kd::tr("Save Here"), kd::tr("Cancel")))
    return false;
  return writeProjectTo(answer);
}

// Saves to a given path without a file chooser, asking first if the folder is occupied. Both
// folders are compared in canonical form, so reaching the project's own folder through a link or a
// relative path is a plain save and raises no question.
bool MainWindow::saveProjectTo(const QString& path) {
  const QString folder = canonicalFolder(path);
  // Stays empty for an untitled project, so any occupied folder is asked about.
  const QString own = document_->folderPath().isEmpty() ? QString() : canonicalFolder(document_->folderPath());
  if (folder != own && QFileInfo(folder).isDir() && folderHasEntries(folder)) {
    const QString native = QDir::toNativeSeparators(folder);
    const bool holdsProject = QFileInfo::exists(projectFilePath(folder));
    const bool agreed =
        holdsProject
            ? askUser(this, MessageKind::Warning, kd::tr("This folder already holds another project"),
                          kd::tr("%1 holds another Kadrelino project. Replace it with this one?").arg(native),
                          kd::tr("Replace It"), kd::tr("Cancel"))
            : askUser(this, MessageKind::Warning, kd::tr("This folder already has other files"),
                          kd::tr("%1 already contains other files. Save the project inside it anyway?\n\nKadrelino "
                                 "only adds project.json and its own subfolders; other files are left untouched.")
                              .arg(native),
                          kd::tr("Save Here"), kd::tr("Cancel"));
    if (!agreed) return false;
  }
  return writeProjectTo(folder);
}

// Adds the error message to saveDocumentTo(), which reports a failure only through its error text.
bool MainWindow::writeProjectTo(const QString& folder) {
  QString error;
  if (!saveDocumentTo(folder, &error)) {
    informUser(this, MessageKind::Error, kd::tr("The project was not saved"), error);
    return false;
  }
  return true;
}

// The steps after the write run only once it has succeeded; a failed save leaves the lock, the
// recent list and the autosaves as they were.
bool MainWindow::saveDocumentTo(const QString& folder, QString* error) {
  const QString lockedBefore = lockedProjectPath_;
  if (!document_->save(folder, error)) return false;
  // The lock moves only when the save changed the project's folder, or when none was held. An
  // ordinary save keeps the existing one.
  if (document_->folderPath() != lockedBefore || !holdsSessionLock_) takeSessionLock();
  addRecentProject(document_->folderPath());
  // Waits for an autosave being written, so none is left newer than the saved file.
  removeAutosaves(document_->folderPath());
  saveStatusLabel_->clear();
  return true;
}

// Ends the program without asking about unsaved changes: they go into an autosave, and the project
// file is not touched. Playback, exports and proxy work are stopped first, and the window closes
// last.
void MainWindow::closeOnTermination() {
  terminating_ = true;
  playback_->pause();
  exportQueue_->cancelAll();
  // Bounded to three seconds, so an export that is slow to stop cannot use up the time needed for
  // the autosave below.
  exportQueue_->waitUntilIdle(kTerminationExportWaitMs);
  proxyManager_->cancelAll();
  if (document_->isModified()) {
    const QString folder = document_->folderPath();
    // The lock first: an autosave is offered back only when it is not older than the lock.
    if (holdsSessionLock_) leaveSessionLockUnowned(lockedProjectPath_);
    // Lets autosaves already under way finish first, so that the one written next is the latest.
    waitForBackgroundAutosaves();
    QString error;
    if (writeAutosave(*document_->wholeProjectShared(), autosaveDirFor(folder), kAutosavesKept, &error))
      qInfo("autosave: the unsaved changes were written before closing");
    else
      qWarning("autosave: the unsaved changes could not be written before closing: %s", qUtf8Printable(error));
  } else if (holdsSessionLock_) {
    // With nothing unsaved there is nothing to offer back, so the lock is released as in an
    // ordinary close.
    releaseSessionLock(lockedProjectPath_);
  }
  holdsSessionLock_ = false;
  saveWindowLayout();
  close();
}

}  // namespace kd
