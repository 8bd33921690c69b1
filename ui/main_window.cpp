#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/log.h"
#include "app/translation.h"
#include "model/document/project_document.h"
#include "ui/history_dialog.h"
#include "ui/message_box.h"
#include "ui/startup_phases.h"

namespace kd {
namespace {

constexpr int kProblemReportDelayMs = 1000;
constexpr int kFirstVideoTourDelayMs = 1500;
constexpr int kUserMessageMs = 6000;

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

MainWindow::~MainWindow() = default;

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
  if (path.isEmpty()) return;
  // Reading project files arrives with the project model; until then the path is only checked, so a
  // mistyped path is still reported.
  if (!QFileInfo::exists(path)) {
    qWarning("project: %s named at start does not exist", qUtf8Printable(path));
    QMessageBox* box = createMessageBox(this, MessageKind::Error, kd::tr("The project could not be opened"),
                                        kd::tr("There is no file or folder %1.").arg(path));
    box->setObjectName(QStringLiteral("projectOpenError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    return;
  }
  qInfo("project: %s named at start; opening projects is not built yet", qUtf8Printable(path));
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
