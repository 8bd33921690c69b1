#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/io/autosave.h"
#include "model/io/media_paths.h"
#include "model/io/project_file.h"
#include "model/io/recovery.h"
#include "model/io/session_lock.h"
#include "ui/history_dialog.h"
#include "ui/kit/message_box.h"
#include "ui/recovery_dialog.h"
#include "ui/kit/startup_phases.h"

namespace kd {
namespace {

constexpr int kProblemReportDelayMs = 1000;
constexpr int kFirstVideoTourDelayMs = 1500;
constexpr int kUserMessageMs = 6000;
constexpr int kAutosavesKept = 5;

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Kadrelino"));
  resize(1280, 800);
  document_ = new ProjectDocument(this);

  auto* placeholder = new QLabel(kd::tr("No project is open."), this);
  placeholder->setObjectName(QStringLiteral("emptyWorkspace"));
  placeholder->setProperty("role", QStringLiteral("muted"));
  placeholder->setAlignment(Qt::AlignCenter);
  setCentralWidget(placeholder);
  markStartupPhase(QStringLiteral("workspace"));

  buildMenus();
  markStartupPhase(QStringLiteral("menus"));

  connect(Log::instance(), &Log::userMessage, this,
          [this](const QString& text) { statusBar()->showMessage(text, kUserMessageMs); });
  statusBar()->showMessage(kd::tr("Ready"));
}

MainWindow::~MainWindow() {
  if (holdsSessionLock_) releaseSessionLock(lockedProjectPath_);
}

QAction* MainWindow::addAction(const QString& id, const QString& text, const QKeySequence& shortcut) {
  if (QAction* existing = actions_.value(id)) return existing;
  auto* action = new QAction(text, this);
  action->setObjectName(id);
  action->setShortcut(shortcut);
  actions_.insert(id, action);
  QWidget::addAction(action);
  return action;
}

QAction* MainWindow::action(const QString& id) const {
  return actions_.value(id);
}

void MainWindow::buildMenus() {
  QMenu* fileMenu = menuBar()->addMenu(kd::tr("&File"));
  QAction* quit = addAction(QStringLiteral("file.quit"), kd::tr("&Quit"), QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &QWidget::close);
  fileMenu->addAction(quit);

  QMenu* editMenu = menuBar()->addMenu(kd::tr("&Edit"));
  QAction* history = addAction(QStringLiteral("edit.history"), kd::tr("&History..."),
                               QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
  connect(history, &QAction::triggered, this, &MainWindow::showHistoryDialog);
  editMenu->addAction(history);

  QMenu* helpMenu = menuBar()->addMenu(kd::tr("&Help"));
  QAction* check = addAction(QStringLiteral("help.checkForUpdates"), kd::tr("Check for &Updates..."));
  connect(check, &QAction::triggered, this, &MainWindow::checkForUpdatesRequested);
  helpMenu->addAction(check);
}

void MainWindow::showHistoryDialog() {
  if (historyDialog_) {
    historyDialog_->raise();
    historyDialog_->activateWindow();
    return;
  }
  const QAction* undo = action(QStringLiteral("edit.undo"));
  const QAction* redo = action(QStringLiteral("edit.redo"));
  historyDialog_ =
      showNewHistoryDialog(this, document_, undo ? undo->icon() : QIcon(), redo ? redo->icon() : QIcon());
}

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
  }
  if (!holdsSessionLock_) {
    updateSessionLock();
    autosaveNow();
  }
}

void MainWindow::offerUntitledRecovery() {
  const RecoveryCandidate candidate = findRecovery(QString());
  if (candidate.available) {
    RecoveryDialog dialog(candidate, this);
    dialog.exec();
    if (dialog.choice() == RecoveryChoice::Recover) {
      ProjectLoadResult result = loadRecovery(candidate);
      if (result.ok) {
        document_->replaceProject(std::move(result.project), QString());
        Log::user(kd::tr("Recovered unsaved untitled project."));
      } else {
        showProblem(MessageKind::Warning, kd::tr("The recovered project could not be opened"), result.error,
                    QStringLiteral("recoveryError"));
      }
    } else {
      removeAutosaves(QString());
    }
  }
  // The dead session's untitled lock (and the autosaves it guarded, now recovered or declined).
  releaseSessionLock(QString());
}

bool MainWindow::openProject(const QString& path) {
  const QString folder = projectFolderOf(path);
  const QString nativeFolder = QDir::toNativeSeparators(folder);
  if (!QFileInfo::exists(projectFilePath(folder))) {
    showProblem(MessageKind::Warning, kd::tr("There is no project in this folder"),
                kd::tr("No Kadrelino project was found at %1").arg(nativeFolder),
                QStringLiteral("noProject"));
    return false;
  }
  if (holdsSessionLock_) {
    releaseSessionLock(lockedProjectPath_);
    holdsSessionLock_ = false;
  }

  const RecoveryCandidate candidate = findRecovery(folder);
  if (candidate.available) {
    RecoveryDialog dialog(candidate, this);
    dialog.exec();
    if (dialog.choice() == RecoveryChoice::Recover) {
      ProjectLoadResult recovered = loadRecovery(candidate);
      if (recovered.ok) {
        document_->open(folder);  // the saved state first, so that undo history and path are the folder's
        adoptRecoveredProject(std::move(recovered.project), folder);
        return true;
      }
      showProblem(MessageKind::Warning, kd::tr("The recovered project could not be opened"), recovered.error,
                  QStringLiteral("recoveryError"));
    } else if (dialog.choice() == RecoveryChoice::Discard) {
      removeAutosaves(folder);
    }
  }

  const ProjectLoadResult result = document_->open(folder);
  if (result.ok) {
    updateSessionLock();
    if (!result.notes.isEmpty())
      showProblem(MessageKind::Warning, kd::tr("The project opened with warnings"),
                  result.notes.join(QLatin1Char('\n')), QStringLiteral("openWarnings"));
    if (!result.missingMedia.isEmpty())
      Log::user(kd::tr("Project media is missing: %1").arg(result.missingMedia.first()));
    return true;
  }

  const QStringList autosaves = listAutosaves(autosaveDirFor(folder));
  if (autosaves.isEmpty()) {
    showProblem(MessageKind::Error, kd::tr("The project could not be opened"), result.error,
                QStringLiteral("projectOpenError"));
    updateSessionLock();
    return false;
  }
  const QString time = QLocale().toString(QFileInfo(autosaves.first()).lastModified(), QLocale::ShortFormat);
  QMessageBox* question = createMessageBox(
      this, MessageKind::Error, kd::tr("The project could not be opened"),
      result.error + QStringLiteral("\n\n") +
          kd::tr("Kadrelino has an automatic copy of this project from %1. Open it instead? It opens as "
                 "unsaved changes; the damaged project file is replaced only when you save.")
              .arg(time));
  question->setObjectName(QStringLiteral("openCopyQuestion"));
  QPushButton* openCopy = question->addButton(kd::tr("Open the Copy"), QMessageBox::AcceptRole);
  QPushButton* cancel = question->addButton(kd::tr("Cancel"), QMessageBox::RejectRole);
  question->setDefaultButton(openCopy);
  question->setEscapeButton(cancel);
  question->exec();
  const bool wantsCopy = question->clickedButton() == openCopy;
  delete question;
  if (wantsCopy) {
    ProjectLoadResult copy = loadProjectFile(autosaves.first());
    if (copy.ok) {
      adoptRecoveredProject(std::move(copy.project), folder);
      return true;
    }
    showProblem(MessageKind::Error, kd::tr("The recovered project could not be opened"), copy.error,
                QStringLiteral("recoveryError"));
  }
  updateSessionLock();
  return false;
}

void MainWindow::adoptRecoveredProject(Project project, const QString& folder) {
  project.name = QFileInfo(folder).fileName();
  markMissingMedia(project);
  document_->replaceProject(std::move(project), folder);
  updateSessionLock();
  autosaveNow();
}

void MainWindow::updateSessionLock() {
  const QString folder = document_->folderPath();
  if (holdsSessionLock_ && lockedProjectPath_ != folder) releaseSessionLock(lockedProjectPath_);
  writeSessionLock(folder);
  lockedProjectPath_ = folder;
  holdsSessionLock_ = true;
}

void MainWindow::autosaveNow() {
  if (!document_->isModified()) return;
  QString error;
  if (!writeAutosave(document_->wholeProject(), autosaveDirFor(document_->folderPath()), kAutosavesKept,
                     &error))
    qWarning("autosave: %s", qUtf8Printable(error));
}

void MainWindow::showProblem(MessageKind kind, const QString& headline, const QString& detail,
                             const QString& name) {
  QMessageBox* box = createMessageBox(this, kind, headline, detail);
  box->setObjectName(name);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setStandardButtons(QMessageBox::Ok);
  box->open();
}

void MainWindow::offerProblemReport(const QString& logPath) {
  QTimer::singleShot(kProblemReportDelayMs, this, [this, logPath]() { showCrashQuestion(logPath); });
}

void MainWindow::showCrashQuestion(const QString& logPath) {
  if (crashQuestion_) return;
  if (QApplication::activeModalWidget()) {
    offerProblemReport(logPath);
    return;
  }
  QMessageBox* box =
      createMessageBox(this, MessageKind::Warning, kd::tr("Kadrelino closed unexpectedly the last time."),
                       kd::tr("A report with the end of that session's log shows the developer where it "
                              "failed. You can read all of it before it goes, and nothing is sent unless you "
                              "send it."));
  box->setObjectName(QStringLiteral("crashQuestion"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* report = box->addButton(kd::tr("Report the Problem..."), QMessageBox::AcceptRole);
  report->setObjectName(QStringLiteral("reportProblem"));
  QPushButton* later = box->addButton(kd::tr("Not Now"), QMessageBox::RejectRole);
  later->setObjectName(QStringLiteral("notNow"));
  box->setDefaultButton(report);
  box->setEscapeButton(later);
  connect(box, &QMessageBox::buttonClicked, this, [this, report, logPath](QAbstractButton* button) {
    if (button != report) return;
    qInfo("crash: the user chose to report the last session's crash (%s)", qUtf8Printable(logPath));
    Q_EMIT problemReportRequested(logPath);
  });
  crashQuestion_ = box;
  box->open();
}

void MainWindow::offerFirstVideoTour() {
  QTimer::singleShot(kFirstVideoTourDelayMs, this, [this]() { Q_EMIT firstVideoTourDue(); });
}

}  // namespace kd
