// The docks around the viewer: which panel sits where, the view actions, the default layout, the
// remembered dock sizes and the viewer's focus mode.

#include <QAction>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/main_window.h"
#include "ui/kit/startup_phases.h"

namespace kd {
namespace {

constexpr int kLayoutVersion = 9;
constexpr int kDefaultTimelineHeight = 400;
constexpr int kMinimumInspectorWidth = 380;
constexpr int kMinimumLibraryWidth = 300;

// A panel whose own class is not in the program yet: its name and what it will hold, centred.
QWidget* makePlaceholderPanel(const QString& objectName, const QString& title, const QString& hint, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(objectName);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(12, 12, 12, 12);
  auto* heading = new QLabel(title, panel);
  heading->setObjectName(QStringLiteral("panelTitle"));
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  layout->addWidget(heading);
  auto* text = new QLabel(hint, panel);
  text->setProperty("role", QStringLiteral("muted"));
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addStretch(1);
  return panel;
}

bool isPlaced(const QDockWidget* dock) {
  return dock && dock->isVisibleTo(dock->parentWidget()) && !dock->isFloating();
}

}  // namespace

QDockWidget* MainWindow::makeDock(const QString& objectName, const QString& title, QWidget* panel,
                                  Qt::DockWidgetArea area) {
  auto* dock = new QDockWidget(title, this);
  dock->setObjectName(objectName);
  dock->setFeatures(QDockWidget::DockWidgetClosable);
  dock->setTitleBarWidget(new QWidget(dock));
  panel->setAutoFillBackground(true);
  dock->setWidget(panel);
  addDockWidget(area, dock);
  docks_.append(dock);
  return dock;
}

void MainWindow::createDocks() {
  setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
  setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
  setTabPosition(Qt::RightDockWidgetArea, QTabWidget::North);
  markStartupPhase(QStringLiteral("timeline"));

  // The library: the media bin's list of imported media until the library panel lands.
  auto* library = new QFrame(this);
  library->setObjectName(QStringLiteral("libraryPanel"));
  library->setProperty("page", QStringLiteral("media"));
  auto* libraryLayout = new QVBoxLayout(library);
  libraryLayout->setContentsMargins(8, 8, 8, 8);
  auto* libraryTitle = new QLabel(kd::tr("Media"), library);
  libraryTitle->setObjectName(QStringLiteral("panelTitle"));
  libraryLayout->addWidget(libraryTitle);
  auto* mediaList = new QListWidget(library);
  mediaList->setObjectName(QStringLiteral("mediaList"));
  libraryLayout->addWidget(mediaList, 1);
  auto* importHint = new QLabel(kd::tr("Drop video, audio and pictures here, or use File > Import Media."), library);
  importHint->setProperty("role", QStringLiteral("muted"));
  importHint->setWordWrap(true);
  libraryLayout->addWidget(importHint);
  auto refreshMedia = [this, mediaList]() {
    mediaList->clear();
    for (const MediaItem& item : document_->project().media) mediaList->addItem(item.name);
  };
  connect(document_, &ProjectDocument::mediaChanged, mediaList, refreshMedia);
  connect(document_, &ProjectDocument::projectReset, mediaList, refreshMedia);
  libraryPanel_ = library;
  markStartupPhase(QStringLiteral("effects"));
  markStartupPhase(QStringLiteral("transitions and titles"));
  markStartupPhase(QStringLiteral("stickers, sounds and templates"));

  createViewActions();

  QDockWidget* libraryDock = makeDock(QStringLiteral("dock.library"), kd::tr("Library"), library, Qt::LeftDockWidgetArea);
  QDockWidget* transcriptDock =
      makeDock(QStringLiteral("dock.transcript"), kd::tr("Transcript"),
               makePlaceholderPanel(QStringLiteral("transcriptPanel"), kd::tr("Transcript"),
                                    kd::tr("The words spoken in your clips, to cut by text."), this),
               Qt::LeftDockWidgetArea);
  tabifyDockWidget(libraryDock, transcriptDock);
  libraryDock->raise();
  markStartupPhase(QStringLiteral("library"));

  inspector_ = makePlaceholderPanel(QStringLiteral("inspectorPanel"), kd::tr("Inspector"),
                                    kd::tr("Select a clip on the timeline to see and change its settings."), this);
  QDockWidget* inspectorDock = makeDock(QStringLiteral("dock.inspector"), kd::tr("Inspector"), inspector_,
                                        Qt::RightDockWidgetArea);
  exportsDock_ = makeDock(QStringLiteral("dock.exports"), kd::tr("Export Queue"),
                          makePlaceholderPanel(QStringLiteral("exportQueuePanel"), kd::tr("Export Queue"),
                                               kd::tr("Exports you started run here one after another."), this),
                          Qt::RightDockWidgetArea);
  tabifyDockWidget(inspectorDock, exportsDock_);
  QDockWidget* assistDock =
      makeDock(QStringLiteral("dock.assist"), kd::tr("Assistant"),
               makePlaceholderPanel(QStringLiteral("assistPanel"), kd::tr("Assistant"),
                                    kd::tr("Suggestions for your timeline: silences, scene changes."), this),
               Qt::RightDockWidgetArea);
  tabifyDockWidget(exportsDock_, assistDock);
  QDockWidget* lastRight = assistDock;
  if (aiEnvSet()) {
    QDockWidget* aiDock = makeDock(QStringLiteral("dock.ai"), kd::tr("AI"),
                                   makePlaceholderPanel(QStringLiteral("aiChatPanel"), kd::tr("AI"),
                                                        kd::tr("Ask an AI model to edit the project."), this),
                                   Qt::RightDockWidgetArea);
    tabifyDockWidget(lastRight, aiDock);
    lastRight = aiDock;
  }
  QDockWidget* scopesDock = makeDock(QStringLiteral("dock.scopes"), kd::tr("Scopes"),
                                     makePlaceholderPanel(QStringLiteral("scopesPanel"), kd::tr("Scopes"),
                                                          kd::tr("Waveform, vectorscope and histogram of the picture."), this),
                                     Qt::RightDockWidgetArea);
  tabifyDockWidget(lastRight, scopesDock);
  QDockWidget* multicamDock = makeDock(QStringLiteral("dock.multicam"), kd::tr("Multicam"),
                                       makePlaceholderPanel(QStringLiteral("multicamPanel"), kd::tr("Multicam"),
                                                            kd::tr("The angles of a multicam clip, to cut between them."), this),
                                       Qt::RightDockWidgetArea);
  tabifyDockWidget(scopesDock, multicamDock);
  inspectorDock->raise();
  // Wide enough that the tab titles of the right area are never cut short.
  int titlesWidth = 0;
  const QFontMetrics metrics(font());
  for (const QDockWidget* dock : tabifiedDockWidgets(inspectorDock)) titlesWidth += metrics.horizontalAdvance(dock->windowTitle()) + 32;
  titlesWidth += metrics.horizontalAdvance(inspectorDock->windowTitle()) + 32;
  inspector_->setMinimumWidth(titlesWidth);
  markStartupPhase(QStringLiteral("inspector and panels"));

  timelinePanel_ = makePlaceholderPanel(QStringLiteral("timelinePanel"), kd::tr("Timeline"),
                                        kd::tr("Your clips in time: video tracks above, sound below."), this);
  makeDock(QStringLiteral("dock.timeline"), kd::tr("Timeline"), timelinePanel_, Qt::BottomDockWidgetArea);
}

void MainWindow::createViewActions() {
  struct Lane {
    const char* id;
    const char* lane;
    QString text;
  };
  const Lane lanes[] = {{"view.media", "media", kd::tr("&Media Library")},
                        {"view.titles", "titles", kd::tr("&Titles")},
                        {"view.transitions", "transitions", kd::tr("T&ransitions")},
                        {"view.effects", "effects", kd::tr("&Effects")},
                        {"view.elements", "elements", kd::tr("E&lements")},
                        {"view.sounds", "sounds", kd::tr("&Sounds")},
                        {"view.templates", "templates", kd::tr("Tem&plates")},
                        {"view.music", "music", kd::tr("M&usic")}};
  int digit = 1;
  for (const Lane& lane : lanes) {
    const QString name = QString::fromLatin1(lane.lane);
    addAction(QString::fromLatin1(lane.id), lane.text, QKeySequence(QStringLiteral("Ctrl+%1").arg(digit++)),
              [this, name]() { showLibraryPage(name); });
  }
  QAction* preview = addAction(QStringLiteral("view.effectPreview"), kd::tr("&Preview Effects on Click"));
  preview->setCheckable(true);
  preview->setChecked(QSettings().value(QStringLiteral("effects/clickPreview"), true).toBool());
  connect(preview, &QAction::toggled, this,
          [](bool on) { QSettings().setValue(QStringLiteral("effects/clickPreview"), on); });
  addAction(QStringLiteral("view.tallerTracks"), kd::tr("&Taller Tracks"), QKeySequence(QStringLiteral("Ctrl+Shift+Up")));
  addAction(QStringLiteral("view.shorterTracks"), kd::tr("&Shorter Tracks"),
            QKeySequence(QStringLiteral("Ctrl+Shift+Down")));
  QAction* focus = addAction(QStringLiteral("view.focusViewer"), kd::tr("&Focus Viewer"), QKeySequence(Qt::Key_F11),
                             [this]() { toggleFocusMode(); });
  focus->setCheckable(true);
}

void MainWindow::showLibraryPage(const QString& lane) {
  if (libraryPanel_) libraryPanel_->setProperty("page", lane);
  if (auto* dock = findChild<QDockWidget*>(QStringLiteral("dock.library"))) {
    dock->show();
    dock->raise();
  }
}

QString MainWindow::libraryPage() const {
  return libraryPanel_ ? libraryPanel_->property("page").toString() : QString();
}

bool MainWindow::isDockHidden(const QString& objectName) const {
  const auto* dock = findChild<QDockWidget*>(objectName);
  return !dock || !dock->isVisibleTo(this);
}

void MainWindow::applyDefaultDockLayout() {
  auto* library = findChild<QDockWidget*>(QStringLiteral("dock.library"));
  auto* inspector = findChild<QDockWidget*>(QStringLiteral("dock.inspector"));
  auto* timeline = findChild<QDockWidget*>(QStringLiteral("dock.timeline"));
  if (!library || !inspector || !timeline) return;
  library->raise();
  inspector->raise();
  resizeDocks({timeline}, {kDefaultTimelineHeight}, Qt::Vertical);
  resizeDocks({inspector}, {std::max(kMinimumInspectorWidth, inspector->minimumSizeHint().width())}, Qt::Horizontal);
  QTimer::singleShot(0, this, [this, library, inspector]() {
    // The viewer as wide as the picture needs at its height, 8 px to spare each side; the rest to the
    // library, which never gets less than 300 px.
    const Sequence& sequence = document_->sequence();
    const int viewerHeight = viewerPanel_->height();
    const int pictureWidth =
        sequence.height > 0 ? qRound((viewerHeight - 16) * double(sequence.width) / sequence.height) : 0;
    const int libraryWidth =
        std::max(kMinimumLibraryWidth, library->width() + viewerPanel_->width() - pictureWidth - 16);
    resizeDocks({library, inspector}, {libraryWidth, inspector->width()}, Qt::Horizontal);
    QTimer::singleShot(0, this, &MainWindow::recordDockSizes);
  });
}

void MainWindow::recordDockSizes() {
  if (focusMode_) return;
  const char* const names[] = {"dock.library", "dock.inspector", "dock.timeline"};
  for (int i = 0; i < 3; ++i) {
    const auto* dock = findChild<QDockWidget*>(QString::fromLatin1(names[i]));
    dockSizes_[size_t(i)] = isPlaced(dock) ? (i < 2 ? dock->width() : dock->height()) : 0;
  }
}

void MainWindow::reapplyDockSizes(int direction) {
  if (focusMode_) return;
  QList<QDockWidget*> wide;
  QList<int> widths;
  QList<QDockWidget*> tall;
  QList<int> heights;
  const char* const names[] = {"dock.library", "dock.inspector", "dock.timeline"};
  for (int i = 0; i < 3; ++i) {
    auto* dock = findChild<QDockWidget*>(QString::fromLatin1(names[i]));
    const int size = dockSizes_[size_t(i)];
    if (!isPlaced(dock) || size <= 0) continue;
    if (i < 2) {
      wide.append(dock);
      widths.append(size);
    } else {
      tall.append(dock);
      heights.append(size);
    }
  }
  if ((direction & 1) && !wide.isEmpty()) resizeDocks(wide, widths, Qt::Horizontal);
  if ((direction & 2) && !tall.isEmpty()) resizeDocks(tall, heights, Qt::Vertical);
}

void MainWindow::setFocusMode(bool on) {
  if (on == focusMode_) return;
  if (on) {
    stateBeforeFocus_ = saveState(kLayoutVersion);
    focusMode_ = true;
    for (QDockWidget* dock : findChildren<QDockWidget*>()) dock->hide();
  } else {
    restoreState(stateBeforeFocus_, kLayoutVersion);
    focusMode_ = false;
  }
  if (QAction* focus = action(QStringLiteral("view.focusViewer"))) {
    const QSignalBlocker blocker(focus);
    focus->setChecked(on);
  }
}

void MainWindow::toggleFocusMode() {
  setFocusMode(!focusMode_);
}

void MainWindow::resetPanelLayout() {
  setFocusMode(false);
  restoreState(defaultDockState_, kLayoutVersion);
  QTimer::singleShot(0, this, &MainWindow::applyDefaultDockLayout);
}

}  // namespace kd
