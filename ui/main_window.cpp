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
#include "model/document/project_opening.h"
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
  const ProjectOpenReport report = recoverUntitledProject(*document_, [this](const RecoveryCandidate& c) {
    RecoveryDialog dialog(c, this);
    dialog.exec();
    return dialog.choice();
  });
  if (!report.recoveryError.isEmpty())
    showProblem(MessageKind::Warning, kd::tr("The recovered project could not be opened"), report.recoveryError,
                QStringLiteral("recoveryError"));
}

bool MainWindow::openProject(const QString& path) {
  OpenQuestions questions;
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
    QMessageBox* question = createMessageBox(
        this, MessageKind::Error, kd::tr("The project could not be opened"),
        error + QStringLiteral("\n\n") +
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
    return wantsCopy;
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
  updateSessionLock();
  if (report.unsavedChanges()) {
    autosaveNow();
    return true;
  }
  if (report.outcome == OpenOutcome::Opened) {
    if (!report.notes.isEmpty())
      showProblem(MessageKind::Warning, kd::tr("The project opened with warnings"),
                  report.notes.join(QLatin1Char('\n')), QStringLiteral("openWarnings"));
    if (!report.missingMedia.isEmpty())
      Log::user(kd::tr("Project media is missing: %1").arg(report.missingMedia.first()));
    return true;
  }
  if (!report.copyOffered)
    showProblem(MessageKind::Error, kd::tr("The project could not be opened"), report.error,
                QStringLiteral("projectOpenError"));
  else if (!report.copyError.isEmpty())
    showProblem(MessageKind::Error, kd::tr("The recovered project could not be opened"), report.copyError,
                QStringLiteral("recoveryError"));
  return false;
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
