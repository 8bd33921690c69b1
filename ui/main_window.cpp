/*
 * Builds the editor's main window, connects its parts and takes them down again. The constructor
 * makes the document and its services, then the viewer, actions, panels and menus, and restores
 * the saved layout last. From then on, signals from document, playback and proxies refresh the
 * title, the edit actions and the status bar. Dock sizes are handled through zero-delay timers,
 * after Qt has dealt with the event itself. closeEvent asks everything that may keep the window
 * open before it cancels exports; the destructor deletes the parts before the document they use.
 */
#include "ui/main_window.h"
#include "ui/main_window_constants.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include "ai/connection/ai_bridge.h"
#include "app/core/log.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "export/export_queue.h"
#include "media/media_import_queue.h"
#include "media/proxy_manager.h"
#include "media/thumbnail_cache.h"
#include "media/waveform_cache.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_panel.h"
#include "render/titles/title_template_store.h"
#include "model/document/project_document.h"
#include "model/io/autosave.h"
#include "model/io/session_lock.h"
#include "ui/action_keys.h"
#include "ui/history_dialog.h"
#include "ui/focused_key_guard.h"
#include "ui/kit/message_box.h"
#include "ui/kit/startup_phases.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"
#include "ui/kit/window_chrome.h"

namespace kd {

using window::kLayoutVersion;

namespace {

constexpr int kUserMessageMs = 6000;
constexpr int kPlaybackMessageMs = 8000;
// The time closeEvent gives cancelled exports to stop: half a minute.
constexpr int kExportWaitMs = 30000;
constexpr int kDefaultAutosaveMinutes = 3;

// Renaming one of these keys makes the value a user has already stored unreachable, and the window
// falls back to its default.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");
const QString kAutosaveMinutesKey = QStringLiteral("autosave/minutes");

}  // namespace

// The playback controller is given document_, so document_ has to be declared before playback_ in
// the class: C++ initialises members in the order of declaration, not in the order of this list.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      document_(new ProjectDocument(this)),
      thumbnailCache_(new ThumbnailCache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), this)),
      waveformCache_(new WaveformCache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), this)),
      proxyManager_(new ProxyManager(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), this)),
      playback_(new PlaybackController(document_, this)),
      importQueue_(new MediaImportQueue(this)) {
  setObjectName(QStringLiteral("mainWindow"));
  // The saved title templates, before anything that lists titles; the window owns the store.
  new TitleTemplateStore(TitleTemplateStore::defaultFolder(), this);
  markStartupPhase(QStringLiteral("caches and playback"));

  // Installed on the application and not on the window, so the filters also see events meant for
  // dialogs and other top-level windows.
  qApp->installEventFilter(new WheelGuard(this));
  qApp->installEventFilter(new FocusedKeyGuard(this));
  setWindowIcon(applicationIcon());
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  setDockNestingEnabled(true);
  setAcceptDrops(true);
  resize(1600, 960);

  viewerPanel_ = new ViewerPanel(document_, playback_, this);
  setCentralWidget(viewerPanel_);
  markStartupPhase(QStringLiteral("viewer"));

  // The actions come before the top bar, which looks up "file.export" for the Export button's
  // tooltip.
  createActions();
  markStartupPhase(QStringLiteral("actions"));

  createTopBar();
  createDocks();
  createTimelineCommands();
  createRenderPreview();
  addMotionActions();
  addLayoutActions();
  addColorActions();
  createTimelineToolRow();
  connectPanels();
  markStartupPhase(QStringLiteral("top bar and docks"));

  createMenus();
  loadShortcuts();
  markStartupPhase(QStringLiteral("menus and shortcuts"));
  createTutorial();

  createStatusBar();
  createAiConnection();

  connect(Log::instance(), &Log::userMessage, this,
          [this](const QString& text) { statusBar()->showMessage(text, kUserMessageMs); });
  connect(document_, &ProjectDocument::historyChanged, this, &MainWindow::updateEditActions);
  connect(document_, &ProjectDocument::selectionChanged, this, &MainWindow::updateEditActions);
  connect(document_, &ProjectDocument::compoundLevelChanged, this, &MainWindow::updateEditActions);
  connect(document_, &ProjectDocument::modifiedChanged, this, &MainWindow::refreshTitle);
  connect(document_, &ProjectDocument::saved, this, &MainWindow::refreshTitle);
  connect(document_, &ProjectDocument::projectReset, this, &MainWindow::refreshTitle);
  connect(document_, &ProjectDocument::sequenceChanged, this, &MainWindow::refreshTitle);
  connect(document_, &ProjectDocument::mediaChanged, this, &MainWindow::refreshTitle);
  connect(document_, &ProjectDocument::mediaChanged, this, &MainWindow::refreshPreviewStatus);
  connect(playback_, &PlaybackController::renderProblem, this,
          [this](const QString& text) { statusBar()->showMessage(text, kPlaybackMessageMs); });
  connect(playback_, &PlaybackController::audioStatus, this,
          [this](const QString& text) { statusBar()->showMessage(text, kPlaybackMessageMs); });
  // The text is kept in a member because refreshPreviewStatus takes no argument and also runs when
  // media or proxies change.
  connect(playback_, &PlaybackController::decodeBackendChanged, this, [this](const QString& backends) {
    decodeBackends_ = backends;
    refreshPreviewStatus();
  });
  connect(proxyManager_, &ProxyManager::activeChanged, this, &MainWindow::refreshPreviewStatus);
  connect(importQueue_, &MediaImportQueue::fileImported, this, &MainWindow::onFileImported);
  connect(importQueue_, &MediaImportQueue::batchFinished, this, &MainWindow::onImportBatchFinished);
  connect(&autosaveTimer_, &QTimer::timeout, this, &MainWindow::autosaveNow);

  // Runs after the docks are made, since restoreState finds them by object name and can only place
  // docks that exist.
  restoreLayout();

  // Later these three run on signals; calling them here gives the new window its first title,
  // status and action states.
  updateEditActions();
  refreshTitle();
  refreshPreviewStatus();
}

MainWindow::~MainWindow() {
  // A follow-object job reports to this window: it is stopped and waited for first.
  cancelFollowJob();
  followJob_.reset();
  // An autosave being written reports to this window.
  waitForBackgroundAutosaves();
  // A window destroyed without being closed (tests, a failed start) still lets go of its project.
  if (holdsSessionLock_) releaseSessionLock(lockedProjectPath_);
  // The AI connection edits the document: it goes before anything else.
  delete aiBridge_;
  // Cleared so that nothing run by the deletions below finds a pointer to the deleted bridge.
  aiBridge_ = nullptr;
  // Panels keep pointers to the document: they go first, the document (made first) last.
  qDeleteAll(docks_);
  // qDeleteAll frees the docks but leaves their pointers in the container; clearing it keeps the
  // deletions below from meeting them.
  docks_.clear();
  // Taking the widget out hands its ownership to this code, so the viewer panel goes before
  // playback_, which it was given.
  delete takeCentralWidget();
  // The export queue waits for a running job to see its cancel flag before it goes.
  delete exportQueue_;
  // As children of the window these would be deleted in any case, but in the order of their
  // creation, with document_ ahead of playback_, which was built on it.
  delete importQueue_;
  delete playback_;
  delete proxyManager_;
  delete waveformCache_;
  delete thumbnailCache_;
}

void MainWindow::createTopBar() {
  auto* topBar = new QFrame(this);
  topBar->setObjectName(QStringLiteral("topBar"));
  auto* grid = new QGridLayout(topBar);
  grid->setContentsMargins(10, 0, 0, 0);
  grid->setHorizontalSpacing(12);

  auto* left = new QWidget(topBar);
  auto* leftLayout = new QHBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(6);
  auto* logo = new QLabel(left);
  logo->setObjectName(QStringLiteral("logo"));
  logo->setPixmap(logoMarkPixmap(24));
  logo->setToolTip(kd::tr("Kadrelino"));
  leftLayout->addWidget(logo);
  menuBar_ = new QMenuBar(left);
  menuBar_->setObjectName(QStringLiteral("menuBar"));
  // The menu bar is part of this row, so it must not move into the system's own menu bar, as it
  // would on macOS.
  menuBar_->setNativeMenuBar(false);
  leftLayout->addWidget(menuBar_);
  leftLayout->addStretch(1);

  projectTitleLabel_ = new QLabel(topBar);
  projectTitleLabel_->setObjectName(QStringLiteral("projectTitle"));
  projectTitleLabel_->setAlignment(Qt::AlignCenter);
  projectTitleLabel_->setTextFormat(Qt::RichText);

  auto* right = new QWidget(topBar);
  auto* rightLayout = new QHBoxLayout(right);
  rightLayout->setContentsMargins(0, 4, 8, 4);
  rightLayout->addStretch(1);
  exportButton_ = new QPushButton(iconWithColor(IconId(16), theme()[AccentColor]), kd::tr("Export"), right);
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  exportButton_->setProperty("primary", true);
  exportButton_->setCursor(Qt::PointingHandCursor);
  // Looks the action up on each call, so the tooltip shows the shortcut as it is now. Without the
  // action it falls back to an empty key sequence. The connection to QAction::changed below runs
  // it again when the shortcut is changed later.
  auto refreshExportTip = [this]() {
    const QAction* exportAction = action(QStringLiteral("file.export"));
    exportButton_->setToolTip(toolTipWithKey(kd::tr("Export the sequence to a video file"),
                                             exportAction ? exportAction->shortcut() : QKeySequence()));
  };
  refreshExportTip();
  if (QAction* exportAction = action(QStringLiteral("file.export")))
    connect(exportAction, &QAction::changed, this, refreshExportTip);
  // Through the action, so whoever follows "file.export" (the tour) sees the button too.
  connect(exportButton_, &QPushButton::clicked, this, [this]() {
    if (QAction* exportAction = action(QStringLiteral("file.export")))
      exportAction->trigger();
    else
      queueExport();
  });
  rightLayout->addWidget(createFormatChip(right));
  rightLayout->addSpacing(6);
  rightLayout->addWidget(exportButton_);
  auto* chrome = new WindowChrome(this, topBar);
  rightLayout->addWidget(chrome->buttons(), 0, Qt::AlignTop);

  grid->addWidget(left, 0, 0);
  grid->addWidget(projectTitleLabel_, 0, 1);
  grid->addWidget(right, 0, 2);
  // The two outer columns stretch equally, which keeps the project title in the middle of the
  // window as long as neither side needs more than its share.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  // Puts the row where QMainWindow keeps its menu bar, above all docks.
  setMenuWidget(topBar);
}

void MainWindow::createStatusBar() {
  auto makeLabel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("role", QStringLiteral("muted"));
    return label;
  };
  countsLabel_ = makeLabel("statusCounts");
  saveStatusLabel_ = makeLabel("statusSave");
  previewLabel_ = makeLabel("statusPreview");
  previewLabel_->setToolTip(
      kd::tr("Which files the viewer plays. Proxies are smaller copies that play more smoothly (right-click a "
             "file in the library > Proxy); export always uses the originals."));
  aiStatusLabel_ = new QLabel(this);
  aiStatusLabel_->setObjectName(QStringLiteral("statusAi"));
  aiStatusLabel_->hide();
  // Permanent widgets stay visible while showMessage displays a text, so the timed messages set up
  // in the constructor do not cover them.
  statusBar()->addPermanentWidget(aiStatusLabel_);
  statusBar()->addPermanentWidget(previewLabel_);
  statusBar()->addPermanentWidget(saveStatusLabel_);
  statusBar()->addPermanentWidget(countsLabel_);
}

void MainWindow::restoreLayout() {
  QSettings settings;
  setAutosaveMinutes(settings.value(kAutosaveMinutesKey, kDefaultAutosaveMinutes).toInt());
  // restoreGeometry returns false on empty data, as on a first start. Then the 1600 x 960 set in
  // the constructor still holds and is fitted to the screen.
  if (!restoreGeometry(settings.value(kGeometryKey).toByteArray())) fitDefaultSizeToScreen();
  // Has to be taken before restoreState, while the docks still stand as they were created; it is
  // the state to go back to below.
  defaultDockState_ = saveState(kLayoutVersion);
  // restoreState refuses a state saved under another version number. Raising kLayoutVersion
  // therefore drops every stored layout and brings back the default one.
  const bool restored = restoreState(settings.value(kStateKey).toByteArray(), kLayoutVersion);
  defaultLayoutPending_ = !restored;
  if (!restored) return;
  bool anyMainDockShown = false;
  // A stored state with all three of these docks hidden is treated as unusable and replaced by the
  // default; a single visible one is enough to keep it.
  for (const char* name : {"dock.library", "dock.timeline", "dock.inspector"}) {
    const auto* dock = findChild<QDockWidget*>(QString::fromLatin1(name));
    // The window itself is not shown yet, so isVisible would be false for every dock. isVisibleTo
    // asks whether the dock would appear once the window does.
    if (dock && dock->isVisibleTo(this)) anyMainDockShown = true;
  }
  if (!anyMainDockShown) {
    restoreState(defaultDockState_, kLayoutVersion);
    defaultLayoutPending_ = true;
  }
}

void MainWindow::fitDefaultSizeToScreen() {
  // On a screen smaller than the built-in size, part of the window (the Export button, the inspector)
  // would lie out of reach; the window takes the screen's free area instead.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // With a free area of 1366 x 728, the default 1600 x 960 shrinks to exactly that; with 1920 x
  // 900 only the height changes, giving 1600 x 900. If both sides fit, size and position stay as
  // they are.
  if (width() <= available.width() && height() <= available.height()) return;
  resize(std::min(width(), available.width()), std::min(height(), available.height()));
  move(available.topLeft());
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The flag is cleared at once, so the default layout is applied for one show only; later shows
  // just record the sizes.
  if (defaultLayoutPending_) {
    defaultLayoutPending_ = false;
    QTimer::singleShot(0, this, &MainWindow::applyDefaultDockLayout);
  } else {
    QTimer::singleShot(0, this, &MainWindow::recordDockSizes);
  }
}

bool MainWindow::event(QEvent* event) {
  // The release may end the dragging of a dock's edge, so the sizes are read by the timer, after
  // QMainWindow::event below has handled it. In focus mode nothing is recorded, which keeps the
  // sizes of the normal layout.
  if (event->type() == QEvent::MouseButtonRelease && !focusMode_)
    QTimer::singleShot(0, this, &MainWindow::recordDockSizes);
  return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize old = event->oldSize();
  // A widget's first resize event carries an old size of -1 x -1, which leaves nothing to compare
  // with.
  if (old.width() < 0 || old.height() < 0 || focusMode_) return;
  const bool wider = event->size().width() > old.width();
  const bool taller = event->size().height() > old.height();
  // One bit for each direction of growth: 1 for wider, 2 for taller. From 1600 x 900 to 1920 x
  // 1080 gives 3, and a window made wider but lower gives 1. Pure shrinking gives 0 and leaves the
  // sizes alone.
  const int direction = (wider ? 1 : 0) | (taller ? 2 : 0);
  if (direction == 0) return;
  QTimer::singleShot(0, this, [this, direction]() { reapplyDockSizes(direction); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // An automatic edit's analysis runs in a local event loop under this window: stop it and close once
  // it has returned, so the window is never destroyed beneath it.
  if (autoEditRunning_) {
    if (autoEditCancel_) autoEditCancel_->exchange(true);
    closeAfterAutoEdit_ = true;
    event->ignore();
    return;
  }
  // A session shutdown or kill: everything was settled without asking.
  if (terminating_) {
    event->accept();
    return;
  }
  // A running take is finished first, so its file is complete whatever the questions below decide.
  closeRecorders();
  playback_->pause();
  if (exportQueue_->hasPendingWork()) {
    // The running one counts only when one runs: jobs may wait between two runs.
    const auto& jobs = exportQueue_->jobs();
    const qint64 running = std::any_of(jobs.begin(), jobs.end(),
                                       [](const ExportJob& job) { return job.state == ExportJobState::Exporting; })
                               ? 1
                               : 0;
    // any_of yields at most 1 for running jobs, so two queued and one running make 3. trN also
    // uses the number to choose between the singular and the plural text.
    const qint64 count = exportQueue_->queuedCount() + running;
    // Agreeing here cancels nothing yet. The exports are cancelled only after the questions about
    // uploads and saving, so a refusal there keeps the window open with the exports still going.
    if (!askUser(this, MessageKind::Warning, kd::tr("Exports are still running"),
                 kd::trN("%1 export is still running or queued. Quit and cancel it?",
                         "%1 exports are still running or queued. Quit and cancel them?", count)
                     .arg(count),
                 kd::tr("Quit and Cancel"), kd::tr("Keep Exporting"))) {
      event->ignore();
      return;
    }
  }
  if (!mayStopUploads()) {
    event->ignore();
    return;
  }
  if (!maybeSave()) {
    event->ignore();
    return;
  }
  // A follow-object job still running applies nothing once the window is closing.
  cancelFollowJob();
  exportQueue_->cancelAll();
  // cancelAll comes first, so this waits for jobs that have been told to stop, not for exports to
  // finish.
  exportQueue_->waitUntilIdle(kExportWaitMs);
  proxyManager_->cancelAll();
  if (holdsSessionLock_) {
    releaseSessionLock(lockedProjectPath_);
    // Tells the destructor that the lock is already released, so it does not release it again.
    holdsSessionLock_ = false;
  }
  // Reached only by a close that goes through; a refused close and the terminating path return
  // before it.
  saveWindowLayout();
  event->accept();
}

void MainWindow::saveWindowLayout() {
  QSettings settings;
  settings.setValue(kGeometryKey, saveGeometry());
  // Focus mode has its own arrangement of docks, so the state from before it is stored and the
  // next start opens with the normal layout.
  settings.setValue(kStateKey, focusMode_ ? stateBeforeFocus_ : saveState(kLayoutVersion));
}

void MainWindow::showHistoryDialog() {
  // A second request brings the open dialog to the front, so there is never more than one.
  if (historyDialog_) {
    historyDialog_->raise();
    historyDialog_->activateWindow();
    return;
  }
  const QAction* undo = action(QStringLiteral("edit.undo"));
  const QAction* redo = action(QStringLiteral("edit.redo"));
  // The icons come from the undo and redo actions; a missing action gives an empty icon.
  historyDialog_ =
      showNewHistoryDialog(this, document_, undo ? undo->icon() : QIcon(), redo ? redo->icon() : QIcon());
}

void MainWindow::showProblem(MessageKind kind, const QString& headline, const QString& detail,
                             const QString& name) {
  QMessageBox* box = createMessageBox(this, kind, headline, detail);
  box->setObjectName(name);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setStandardButtons(QMessageBox::Ok);
  // open returns at once and runs no event loop of its own, so the caller carries on while the box
  // is shown. WA_DeleteOnClose then frees the box, and nobody has to keep a pointer to it.
  box->open();
}

}  // namespace kd

#include "moc_main_window.cpp"
